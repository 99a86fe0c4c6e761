# fish completion for whetstone: the options of a run, and after `compare`,
# `ab` or `history` the options and files of that command.

# Whether the words before the cursor name the command (compare or ab).
function __whetstone_in
    contains -- $argv[1] (commandline -opc)
end

set -l run 'not __whetstone_in compare; and not __whetstone_in ab; and not __whetstone_in history'
set -l in_history '__whetstone_in history'
set -l compare '__whetstone_in compare'
set -l ab '__whetstone_in ab'
set -l figures 'mwips mflops_gmean vax_mips mflops_1 mflops_2 mflops_3 cos_mops exp_mops fixpt_mops if_mops equal_mops'

complete -c whetstone -n $run -s h -l help -d 'Print the help and exit'
complete -c whetstone -n $run -s V -l version -d 'Show the version, the build and the machine'
complete -c whetstone -n $run -l repeat -x -a auto -d 'Runs after one calibration (1 to 1000), or auto'
complete -c whetstone -n $run -l max-repeat -x -d 'With --repeat auto, the most runs (5 to 1000)'
complete -c whetstone -n $run -l warmup -x -d 'Runs not reported, before the reported ones (0 to 100)'
complete -c whetstone -n $run -l target-ci -x -d 'With --repeat auto, the interval to stop at (per cent)'
complete -c whetstone -n $run -l seconds -x -d 'Target time of a run (0.5 to 3600)'
complete -c whetstone -n $run -l passes -x -d 'Use this pass count (x 100) instead of calibrating'
complete -c whetstone -n $run -l no-pause -d 'No closing pause of one second'
complete -c whetstone -n $run -l results -r -F -d 'Append the reports to FILE'
complete -c whetstone -n $run -l no-results -d 'Write no report'
complete -c whetstone -n $run -l json -r -F -d 'Write the runs to FILE as one JSON document'
complete -c whetstone -n $run -l json-format -x -a 'whetstone google-benchmark' -d 'The format of --json'
complete -c whetstone -n $run -l openmetrics -r -F -d 'Write the metrics to FILE (Prometheus text)'
complete -c whetstone -n $run -l google-benchmark -r -F -d 'Write the runs in Google Benchmark JSON to FILE'
complete -c whetstone -n $run -l csv -r -F -d 'Write the statistics table to FILE as CSV'
complete -c whetstone -n $run -l markdown -r -F -d 'Write the statistics table to FILE as Markdown'
complete -c whetstone -n $run -l color -x -a 'auto always never' -d 'The verdict in colour'
complete -c whetstone -n $run -s q -l quiet -d 'No console text'
complete -c whetstone -n $run -l threads -x -a all -d 'The loops on N threads at once'
complete -c whetstone -n $run -l each-cpu -d 'One thread on each usable CPU in turn'
complete -c whetstone -n $run -l label -x -d 'Your name for the run'
complete -c whetstone -n $run -l context -x -d 'A fact of your own, KEY=VALUE'
complete -c whetstone -n $run -l strict -d 'Exit 3 when the verdict is estimate'
complete -c whetstone -n $run -f -a compare -d 'Compare stored reports'
complete -c whetstone -n $run -f -a ab -d 'Run two builds in turn and judge them'
complete -c whetstone -n $run -f -a history -d "Each machine's runs in order, with their steps"

complete -c whetstone -n $compare -s h -l help -d 'Print the help and exit'
complete -c whetstone -n $compare -l baseline -x -d 'The report or group the ratios are taken to'
complete -c whetstone -n $compare -l csv -d 'Print the table of reports as CSV'
complete -c whetstone -n $compare -l figures -x -a "all $figures" -d 'The figures the table shows'
complete -c whetstone -n $compare -l plot -r -F -d 'Also draw the ratios in an SVG chart'
complete -c whetstone -n $compare -l markdown -d 'Print the table as Markdown'
complete -c whetstone -n $compare -l group-by -x -a 'file label machine' -d 'What makes a group of runs'
complete -c whetstone -n $compare -l threshold -x -d 'A smaller change is no clear difference (per cent)'
complete -c whetstone -n $compare -l fail-if-slower -x -d 'Exit 4 when a group is slower by more than PCT %'
complete -c whetstone -n $compare -l figure -x -a "$figures" -d 'The figure --fail-if-slower tests'
complete -c whetstone -n $compare -l junit -r -F -d 'Write the gate as JUnit XML to FILE'
complete -c whetstone -n $compare -l color -x -a 'auto always never' -d 'The verdicts in colour'
complete -c whetstone -n $compare -l paired -d 'Two groups paired by time, judged pair by pair'
complete -c whetstone -n $compare -l html -r -F -d 'Also write the comparison as one HTML page'
complete -c whetstone -n $compare -F

complete -c whetstone -n $ab -s h -l help -d 'Print the help and exit'
complete -c whetstone -n $ab -l rounds -x -d 'Rounds of one run of each side (2 to 1000)'
complete -c whetstone -n $ab -l seconds -x -d 'Target time of each run (0.5 to 3600)'
complete -c whetstone -n $ab -l cpu -x -d 'The CPU every run is pinned to'
complete -c whetstone -n $ab -l order -x -a 'alternate random' -d 'The order of the sides in a round'
complete -c whetstone -n $ab -l seed -x -d 'The seed of --order random'
complete -c whetstone -n $ab -l threshold -x -d 'A smaller change is no clear difference (per cent)'
complete -c whetstone -n $ab -l fail-if-slower -x -d 'Exit 4 when a side is slower by more than PCT %'
complete -c whetstone -n $ab -l json -r -F -d 'Write the session to FILE as JSON'
complete -c whetstone -n $ab -l html -r -F -d 'Also write the session as one HTML page'
complete -c whetstone -n $ab -l side-option -x -d 'Give ARG to the runs of SIDE alone, SIDE=ARG'
complete -c whetstone -n $ab -l markdown -d 'Print the tables as Markdown'
complete -c whetstone -n $ab -l csv -d 'Print a row per run as CSV'
complete -c whetstone -n $ab -l results -r -F -d 'Every run appends its report to FILE'
complete -c whetstone -n $ab -s q -l quiet -d 'No progress and no table'
complete -c whetstone -n $ab -F

complete -c whetstone -n $in_history -s h -l help -d 'Print the help and exit'
complete -c whetstone -n $in_history -l figure -x -a "$figures" -d 'The figure followed'
complete -c whetstone -n $in_history -l order-by -x -d "Order each series by the runs' --context KEY"
complete -c whetstone -n $in_history -l markdown -d 'Print the tables as Markdown'
complete -c whetstone -n $in_history -l csv -d 'Print one CSV table'
complete -c whetstone -n $in_history -l json -d 'Print the whole history as JSON'
complete -c whetstone -n $in_history -l html -r -F -d 'Also write the history as one HTML page'
complete -c whetstone -n $in_history -l fail-if-step-down -x -d 'Exit 4 when the latest level is lower by more than PCT %'
complete -c whetstone -n $in_history -F
