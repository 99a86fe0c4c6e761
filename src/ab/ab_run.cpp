/*
 * Runs a comparison session from checked options to exit status. One AbSession carries an AbResult
 * that the steps fill in turn: set_up fixes the sides, CPU and orders, calibrate_sides finds each
 * side's pass count, run_rounds adds one run per side for each finished round, and
 * finish_ab_result turns the runs into pairs and comparisons. The order is binding: rounds need
 * the calibrated passes and wall times, and the writers need the finished analysis. An
 * interruption is not a Failure: the steps return none and run_ab asks for the signal itself.
 */
#include "ab_run.h"
#include "ab_writers.h"
#include "child_document.h"
#include "output/atomic_file.h"
#include "output/failure.h"
#include "output/json_writer.h"
#include "output/progress_line.h"
#include "platform/child_process.h"
#include "platform/platform.h"
#include "session/cpu_choice.h"
#include "stats/bootstrap.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

namespace whetstone {

const char* round_order_name(RoundOrder order)
{
    return order == RoundOrder::random ? "random" : "alternate";
}

std::string side_name(const AbSide& side)
{
    return std::string(1, side.letter);
}

// The name is cut at the first '=', so "--repeat=5" is matched as "--repeat"; without one, find
// gives npos and the whole text is compared. The match is exact: a value given as an argument of
// its own, such as "5", is not in the list.
bool set_by_ab(const std::string& child_option)
{
    static const char* const own[] = {
        "--json",       "--json-format", "--results",  "--no-results", "--repeat",
        "--max-repeat", "--target-ci",   "--passes",   "--seconds",    "--quiet",
        "-q",           "--no-pause",    "--each-cpu", "--threads",    "--mpi",
        "--slow",       "--help",        "-h",         "--version",    "-V"};
    const std::string name = child_option.substr(0, child_option.find('='));
    return std::find(std::begin(own), std::end(own), name) != std::end(own);
}

std::vector<std::vector<size_t>> round_orders(size_t sides, int rounds, RoundOrder order,
                                              std::uint64_t seed)
{
    std::vector<std::vector<size_t>> orders;
    // Seeded for both orders, but only the random one draws from it: the alternate order is the
    // same whatever the seed.
    std::mt19937_64 engine(seed);
    for (int r = 0; r < rounds; ++r) {
        std::vector<size_t> round(sides);
        for (size_t k = 0; k < sides; ++k) round[k] = k;
        if (order == RoundOrder::alternate) {
            // r counts from 0, so an odd r is an even round: with three sides, round 1 runs 0 1 2
            // and round 2 runs 2 1 0.
            if (r % 2 == 1) std::reverse(round.begin(), round.end());
        } else {
            // Fisher-Yates with the same draws on every standard library.
            for (size_t k = sides; k > 1; --k)
                std::swap(round[k - 1], round[uniform_index(engine, k)]);
        }
        orders.push_back(round);
    }
    return orders;
}

// With 2 s runs a calibration may take 10 * 2 + 60 = 80 s. A side whose calibration took 6 s then
// gets 5 * 6 + 10 = 40 s a round; one calibrated in 1 s gets 5 * 2 + 10 = 20 s.
double ab_child_time_limit(double seconds, double calibration_wall_seconds)
{
    if (calibration_wall_seconds < 0) return 10 * seconds + 60;
    return 5 * std::max(seconds, calibration_wall_seconds) + 10;
}

int default_ab_cpu(const std::vector<int>& usable)
{
    return usable.empty() ? -1 : usable.back();
}

// Derives everything from the sides' runs and rounds_done, and clears each list first, so a second
// call replaces the record instead of adding to it. It needs at least one side, since side 0 is
// the baseline of the ratios and comparisons.
void finish_ab_result(AbResult& result)
{
    result.kept_rounds.clear();
    result.dropped.clear();
    const size_t sides = result.sides.size();
    for (size_t r = 0; r < static_cast<size_t>(result.rounds_done); ++r) {
        // Collects the failure of every side in the round, not just the first, as "A: ...; C:
        // ...". An empty text afterwards means that all sides succeeded, which is the one
        // condition for keeping the round.
        std::string why;
        for (size_t s = 0; s < sides; ++s) {
            const AbSide& side = result.sides[s];
            if (r >= side.runs.size() || !side.runs[r].ok)
                why += (why.empty() ? "" : "; ") + side_name(side) + ": " +
                       (r < side.runs.size() ? side.runs[r].failure : "not run");
        }
        if (why.empty())
            result.kept_rounds.push_back(static_cast<int>(r) + 1);
        else
            result.dropped.push_back(AbDropped{static_cast<int>(r) + 1, why});
    }
    for (AbSide& side : result.sides) {
        // Counts the rounds' runs alone; the calibration is kept apart from them. A run whose
        // self-check failed is still ok here, so its round can stay in the pairs while
        // final_status reports the wrong result.
        side.failed_runs = side.failed_self_checks = side.estimates = 0;
        for (const AbRun& run : side.runs) {
            side.failed_runs += run.ok ? 0 : 1;
            side.failed_self_checks += run.ok && !run.self_check_passed ? 1 : 0;
            side.estimates += run.ok && !run.other_reasons.empty() ? 1 : 0;
        }
    }
    result.round_ratios.clear();
    for (size_t r = 0; r < static_cast<size_t>(result.rounds_done); ++r) {
        // NaN marks a ratio that does not exist: entry 0, the baseline itself, and a pair with a
        // failed run. Ratios are also made for dropped rounds: if C failed, B/A is still there.
        // 5100 MWIPS over a base of 5000 gives 1.02.
        std::vector<double> ratios(sides, std::nan(""));
        const AbRun& base = result.sides[0].runs[r];
        for (size_t s = 1; s < sides; ++s) {
            const AbRun& run = result.sides[s].runs[r];
            if (base.ok && run.ok)
                ratios[s] = run.figures[mwips_figure] / base.figures[mwips_figure];
        }
        result.round_ratios.push_back(ratios);
    }
    result.versus.clear();
    // The baseline and each other side are both gathered by walking kept_rounds, so position i
    // holds the same round in both lists. The paired analysis depends on that; skipping a round in
    // one list alone would pair runs of different rounds.
    std::vector<FigureSet> base;
    for (int round : result.kept_rounds)
        base.push_back(result.sides[0].runs[static_cast<size_t>(round - 1)].figures);
    for (size_t s = 1; s < sides; ++s) {
        std::vector<FigureSet> other;
        for (int round : result.kept_rounds)
            other.push_back(result.sides[s].runs[static_cast<size_t>(round - 1)].figures);
        AbVersus versus;
        versus.side = s;
        versus.analysis = compare_pairs(base, other, result.settings.threshold_pct);
        // Without --fail-if-slower the comparison stays ungated, and final_status and the writers
        // then leave its gate out.
        if (result.settings.fail_if_slower_pct) {
            versus.gated = true;
            versus.gate = paired_gate(versus.analysis, *result.settings.fail_if_slower_pct);
        }
        result.versus.push_back(versus);
    }
}

namespace {

const char command[] = "whetstone ab: ";

// For a command line that cannot be carried out: the usage status and a pointer to the help. What
// goes wrong with a valid command line goes through failed instead.
Failure refused(const std::string& text)
{
    return Failure{exit_usage, command + text + " (see whetstone ab --help)"};
}

Failure failed(const std::string& text)
{
    return Failure{exit_failed, command + text};
}

// The last line a child wrote, for the reason it failed.
std::string last_output_line(const std::string& output)
{
    // A file that cannot be opened reads as having no lines, so the result is empty and run_side
    // then gives the exit status alone.
    std::ifstream in(output);
    std::string line, last;
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    // Keeps a long line from swamping the round's report: at most 300 bytes and the three dots.
    if (last.size() > 300) last = last.substr(0, 300) + "...";
    return last;
}

// The session under way: its private folder and what the console shows.
struct AbSession {
    // A reference, not a copy: the options must outlive the session. run_ab receives them from its
    // caller and holds the session as a local, so they do.
    const AbOptions& options;
    AbResult result;
    // Empty until set_up has made the folder, and emptied again once run_ab has removed it by
    // hand. The destructor goes by this alone to know whether there is something to remove.
    std::string folder;
    std::ostream* console = nullptr;  // null: nothing (--quiet)
    ProgressLine progress_line;
    Progress progress;
    std::chrono::steady_clock::time_point start;

    explicit AbSession(const AbOptions& o) : options(o) {}
    // Removes the folder on every return from run_ab, the early ones after a failed calibration or
    // round included. Ending by a signal does not come through here, so that path removes it
    // itself.
    ~AbSession()
    {
        if (!folder.empty()) remove_private_folder(folder);
    }
    void say(const std::string& text)
    {
        // Flushed at once, because the next child may run for seconds before more text follows.
        if (console) {
            *console << text;
            console->flush();
        }
    }
};

double seconds_since(const std::chrono::steady_clock::time_point& start)
{
    // The steady clock does not jump when the system's time is set, so the wall times, and the
    // limits derived from them, hold.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One run of one side, a child of its own: round 0 is the calibration.
AbRun run_side(AbSession& session, size_t s, int round, int position)
{
    const AbSide& side = session.result.sides[s];
    const AbOptions& options = session.options;
    // Every run gets files of its own in the private folder: A-calibration.json and
    // A-calibration.out, then B-3.json and B-3.out for side B in round 3. No run can read a
    // document left by an earlier one.
    const std::string stem =
        session.folder + "/" + side.letter +
        (round == 0 ? std::string("-calibration") : "-" + std::to_string(round));
    const std::string document = stem + ".json";
    const std::string output = stem + ".out";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", options.seconds);
    std::vector<std::string> arguments = {side.path, "--seconds", seconds, "--no-pause",
                                          "--quiet", "--json",    document};
    // The calibration is left to find a pass count by itself; each round then repeats that count,
    // so all of a side's rounds do the same amount of work.
    if (round > 0) {
        arguments.push_back("--passes");
        arguments.push_back(std::to_string(side.passes));
    }
    // Only the rounds append to the results file. A calibration is told to write none, so the file
    // holds no run that is outside the comparison.
    if (round > 0 && !options.results_file.empty()) {
        arguments.push_back("--results");
        arguments.push_back(options.results_file);
    } else {
        arguments.push_back("--no-results");
    }
    // Options for all sides come first and the side's own after them. Neither can hold an option
    // from set_by_ab's list, as set_up has refused those.
    for (const std::string& option : options.child_options) arguments.push_back(option);
    for (const std::string& option : side.own_options) arguments.push_back(option);

    AbRun run;
    run.round = round;
    run.position = position;
    // The calibration's wall time was measured below in an earlier call and stored by
    // calibrate_sides, so a side must be calibrated before its first round. Passing -1 selects the
    // calibration's own limit.
    const double limit = ab_child_time_limit(
        options.seconds, round == 0 ? -1 : session.result.sides[s].calibration.wall_seconds);
    const auto started = std::chrono::steady_clock::now();
    const ChildEnd end = run_child(arguments, session.result.settings.cpu, output, limit);
    run.wall_seconds = seconds_since(started);
    run.exit_status = end.exit_status;
    run.signal_number = end.signal_number;
    // The order of these checks decides the reason given. A child that overran was itself ended by
    // a signal, so the time limit is tested before the signal, and the exit status counts only
    // when neither applies.
    if (!end.started) {
        run.failure = "could not be started: " + end.error;
        return run;
    }
    if (end.timed_out) {
        char text[160];
        std::snprintf(text, sizeof text, "still running after its time limit of %g s: ended by %s",
                      limit, end.killed ? "SIGTERM, then SIGKILL" : "SIGTERM");
        run.failure = text;
        return run;
    }
    if (end.signal_number != 0) {
        run.failure = "ended by signal " + std::to_string(end.signal_number);
        return run;
    }
    // Status 3 is a run whose self-check failed: its document is whole.
    if (end.exit_status != 0 && end.exit_status != exit_wrong_result) {
        const std::string said = last_output_line(output);
        run.failure =
            "exit status " + std::to_string(end.exit_status) + (said.empty() ? "" : ": " + said);
        return run;
    }
    ChildBuild build;
    // An empty text from the reader means that the document was read. The run is ok from here on,
    // unless the pass count below takes that back.
    run.failure = read_child_document(document, run, build);
    run.ok = run.failure.empty();
    // A round is comparable only if the child did the passes it was told to do. Given 400, a run
    // that reports 380, or one that chose 400 by itself, is a failed run.
    if (run.ok && round > 0 && (!run.passes_given || run.passes != side.passes)) {
        run.ok = false;
        run.failure = "it did not run the pass count it was given";
    }
    // The build's description is taken once, from the calibration, and written into the session's
    // side; the rounds' runs read it again but do not store it.
    if (run.ok && round == 0) {
        AbSide& calibrated = session.result.sides[s];
        calibrated.version = build.version;
        calibrated.compiler = build.compiler;
        calibrated.flags = build.flags;
        calibrated.target = build.target;
    }
    return run;
}

// Calibrates the sides one after another, in the order given. Returning none means either that all
// are done or that a signal came, so run_ab asks for the signal again before it starts the rounds.
Fallible calibrate_sides(AbSession& session)
{
    AbResult& result = session.result;
    for (size_t s = 0; s < result.sides.size(); ++s) {
        AbSide& side = result.sides[s];
        session.progress.step = Progress::Step::side_calibration;
        session.progress.side = side_name(side) + " (" + side.program + ")";
        session.progress_line.show(session.progress);
        side.calibration = run_side(session, s, 0, 1);
        // Asked before the run is judged: a calibration cut short by the signal would otherwise be
        // reported as a side that could not be calibrated.
        if (interruption_signal()) return std::nullopt;
        if (!side.calibration.ok)
            return failed(side_name(side) + " (" + side.program +
                          ") could not be calibrated: " + side.calibration.failure);
        // run_side reads this count for every round, so it has to be set before run_rounds starts.
        side.passes = side.calibration.passes;
        char line[400];
        std::string own;
        for (const std::string& option : side.own_options) own += " " + option;
        std::snprintf(line, sizeof line, "%s  %s%s%s: %d passes (x 100), calibrated to %g s\n",
                      side_name(side).c_str(), side.program.c_str(), own.empty() ? "" : " with",
                      own.c_str(), side.passes, session.options.seconds);
        session.say(line);
    }
    return std::nullopt;
}

// Every round, until the last or a signal; a run that refused its command
// line (status 2: every later one would too, an older build without --passes
// perhaps) ends the session.
Fallible run_rounds(AbSession& session)
{
    AbResult& result = session.result;
    const size_t sides = result.sides.size();
    const int total_runs = result.settings.rounds * static_cast<int>(sides);
    const auto rounds_start = std::chrono::steady_clock::now();
    int runs_done = 0;
    for (int r = 1; r <= result.settings.rounds && !interruption_signal(); ++r) {
        const std::vector<size_t>& order = result.orders[static_cast<size_t>(r - 1)];
        // Filled by side, not by place in the order: in a round run as B A, the first child goes
        // to runs[1]. The place is kept in the run's position, counted from 1.
        std::vector<AbRun> runs(sides);
        bool stopped = false;
        for (size_t k = 0; k < order.size(); ++k) {
            const size_t s = order[k];
            session.progress.step = Progress::Step::round;
            session.progress.number = r;
            session.progress.total = result.settings.rounds;
            session.progress.side = side_name(result.sides[s]);
            // Before the first run the guess is 1.3 times the asked seconds: 20 runs of 2 s give
            // 52 s. Later it is the mean so far times the runs left: 5 of 20 done in 12 s give 12
            // / 5 * 15 = 36 s.
            session.progress.seconds_left =
                runs_done == 0
                    ? session.options.seconds * 1.3 * total_runs
                    : std::chrono::duration<double>(std::chrono::steady_clock::now() - rounds_start)
                              .count() /
                          runs_done * (total_runs - runs_done);
            session.progress_line.show(session.progress);
            runs[s] = run_side(session, s, r, static_cast<int>(k) + 1);
            ++runs_done;
            if (runs[s].exit_status == exit_usage)
                return failed(side_name(result.sides[s]) + " (" + result.sides[s].program +
                              ") refused the options of its runs (a build without --passes?): " +
                              runs[s].failure);
            // A round in which a signal arrived is dropped whole, even if the signal came during
            // its last run; what the other sides had measured in it is not recorded.
            if (interruption_signal()) {
                stopped = true;
                break;
            }
        }
        if (stopped) break;
        // Added only once the whole round is over, together with rounds_done. So each side has
        // exactly rounds_done runs, and index r means the same round for all of them.
        for (size_t s = 0; s < sides; ++s) result.sides[s].runs.push_back(runs[s]);
        result.rounds_done = r;
        // The round's line: each side's MWIPS in the order run, and each
        // ratio to the first side.
        std::string line = "round " + std::to_string(r) + ":";
        for (size_t s : order) {
            const AbRun& run = runs[s];
            char part[120];
            if (run.ok)
                std::snprintf(part, sizeof part, "  %s %.1f", side_name(result.sides[s]).c_str(),
                              run.figures[mwips_figure]);
            else
                std::snprintf(part, sizeof part, "  %s failed", side_name(result.sides[s]).c_str());
            line += part;
        }
        for (size_t s = 1; s < sides; ++s) {
            // A ratio needs both runs; a side that failed is named in the line above and explained
            // in the lines below.
            if (!runs[0].ok || !runs[s].ok) continue;
            char part[80];
            std::snprintf(part, sizeof part, "  %s/A %.4f", side_name(result.sides[s]).c_str(),
                          runs[s].figures[mwips_figure] / runs[0].figures[mwips_figure]);
            line += part;
        }
        for (size_t s = 0; s < sides; ++s)
            if (!runs[s].ok)
                line += "\n  " + side_name(result.sides[s]) + " failed: " + runs[s].failure;
        session.say(line + "\n");
    }
    return std::nullopt;
}

// Each --side-option SIDE=ARG to its side: SIDE a side's letter (either
// case), ARG one argument, never one that ab sets itself.
Fallible give_side_options(const std::vector<std::string>& given, std::vector<AbSide>& sides)
{
    for (const std::string& text : given) {
        // Split at the first '=', so ARG may hold further ones: "b=--x=1" gives side B the
        // argument "--x=1". Repeating a side appends to its options in the order given.
        const size_t equals = text.find('=');
        const std::string letter = text.substr(0, equals);
        const std::string option = equals == std::string::npos ? "" : text.substr(equals + 1);
        const char upper =
            letter.size() == 1
                ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])))
                : '\0';
        // The letter becomes an index: 'A' is 0 and 'B' is 1. Anything before 'A', and a SIDE that
        // is not one character, becomes sides.size(), which the range check below refuses together
        // with letters past the last side.
        const size_t s = upper >= 'A' ? static_cast<size_t>(upper - 'A') : sides.size();
        if (equals == std::string::npos || option.empty())
            return refused("--side-option " + text + " is not SIDE=ARG");
        if (s >= sides.size())
            return refused("--side-option " + text + ": there is no side " + letter);
        if (set_by_ab(option))
            return refused("--side-option " + text + ": " + option +
                           " is an option ab sets itself for every run");
        sides[s].own_options.push_back(option);
    }
    return std::nullopt;
}

// Every program named resolved, the CPU chosen, the outputs checked: the
// session's settings, or why it cannot start.
Fallible set_up(AbSession& session, AtomicFile& json_file, AtomicFile& html_file)
{
    const AbOptions& options = session.options;
    AbResult& result = session.result;
    AbSettings& settings = result.settings;
    settings.rounds = options.rounds;
    settings.seconds = options.seconds;
    settings.order = options.order;
    settings.threshold_pct = options.threshold_pct;
    settings.fail_if_slower_pct = options.fail_if_slower_pct;
    settings.child_options = options.child_options;
    settings.results_file = options.results_file;
    // Refused before any program is looked up or run.
    for (const std::string& option : options.child_options)
        if (set_by_ab(option))
            return refused(option + " after -- is an option ab sets itself for every run");
    // Letters follow the order on the command line, so the first program is A. The rest of the
    // code relies on that: side 0 is the baseline, and the tables print "/A" for it.
    char letter = 'A';
    for (const std::string& program : options.programs) {
        AbSide side;
        side.letter = letter++;
        side.program = program;
        std::string why;
        if (!executable_path(program, side.path, why))
            return refused(program + " is not a program that can be run: " + why);
        result.sides.push_back(side);
    }
    if (const Fallible problem = give_side_options(options.side_options, result.sides))
        return problem;
    const std::vector<int> usable = usable_cpu_list();
    // An explicit CPU must be in the list of usable ones; a negative value asks for the default.
    // If the list is empty, an explicit CPU is refused as well, and the default fails with a
    // message of its own.
    if (options.cpu >= 0) {
        if (std::find(usable.begin(), usable.end(), options.cpu) == usable.end())
            return refused("--cpu " + std::to_string(options.cpu) +
                           " is not a CPU this process may use");
        settings.cpu = options.cpu;
    } else {
        settings.cpu = default_ab_cpu(usable);
        settings.cpu_chosen = true;
        if (settings.cpu < 0)
            return failed("the system does not tell which CPUs this process may use; choose "
                          "one with --cpu");
    }
    // A seed taken from the clock is kept in the settings, so the session's record shows which one
    // produced a random order and --seed can repeat it.
    settings.seed =
        options.seed_given ? options.seed : static_cast<std::uint64_t>(std::time(nullptr));
    if (options.order == RoundOrder::alternate && !options.seed_given) settings.seed = 0;
    // Drawn in full before the first run: this needs the final number of sides and the seed, and
    // run_rounds then only looks the orders up.
    result.orders =
        round_orders(result.sides.size(), settings.rounds, settings.order, settings.seed);
    if (!options.json_file.empty()) {
        // Prepared before any child runs, so an output that cannot be written stops the session
        // now and not after all its rounds. The inner brackets build a std::string first, as two
        // character arrays cannot be added.
        if (const Fallible problem = json_file.prepare(options.json_file))
            return explained(command + ("cannot write " + options.json_file + ": "), *problem);
    }
    if (is_standard_output_name(options.json_file) && is_standard_output_name(options.html_file))
        return refused("--json and --html cannot both write to standard output");
    if (!options.html_file.empty()) {
        if (const Fallible problem = html_file.prepare(options.html_file))
            return explained(command + ("cannot write " + options.html_file + ": "), *problem);
    }
    std::string why;
    // Left to the end, so that none of the refusals above leaves a folder to clean up.
    if (!make_private_folder("whetstone-ab-", session.folder, why))
        return failed("cannot make a private folder for the runs' documents: " + why);
    return std::nullopt;
}

// The status of the session's end, by the rule of run_ab.
int final_status(const AbResult& result)
{
    if (result.kept_rounds.empty()) return exit_failed;
    // All sides are gathered before one status is picked. Returning at the first finding would let
    // B's unjudged gate hide that C was found slower.
    bool wrong = false, slower = false, not_judged = false;
    for (const AbSide& side : result.sides) wrong = wrong || side.failed_self_checks > 0;
    for (const AbVersus& versus : result.versus) {
        if (!versus.gated) continue;
        slower = slower || versus.gate.outcome == GateOutcome::fail;
        not_judged = not_judged || versus.gate.outcome == GateOutcome::not_judged;
    }
    if (wrong) return exit_wrong_result;
    if (slower) return exit_slower;
    if (not_judged) return exit_not_judged;
    return exit_success;
}

}  // namespace

// Each step that fails returns through report_failure at once, up to the end of the rounds. After
// that the results exist, so a failed output only sets the status and the other outputs are still
// written.
int run_ab(const AbOptions& options)
{
    // A reader of the table that goes away (| head) must not end the session
    // with a child still running and its folder left behind.
    prepare_console();
    AbSession session(options);
    AtomicFile json_file, html_file;
    if (const Fallible problem = set_up(session, json_file, html_file))
        return report_failure(*problem);
    AbResult& result = session.result;
    // A table, Markdown or CSV on standard output; the progress on standard
    // error when standard output carries an output.
    const bool document_on_stdout =
        is_standard_output_name(options.json_file) || is_standard_output_name(options.html_file);
    const bool table_on_stdout = !options.markdown && !options.csv && !document_on_stdout;
    // Progress shares standard output with the table only when the plain table goes there.
    // Markdown, CSV, JSON or HTML on standard output must not have progress lines mixed in.
    session.console = options.quiet ? nullptr : table_on_stdout ? &std::cout : &std::cerr;
    result.date = iso_8601_local(std::time(nullptr));
    char line[300];
    std::snprintf(
        line, sizeof line,
        "whetstone ab: %zu programs, %d rounds of %g s runs, %s order, pinned to CPU %d%s\n",
        result.sides.size(), result.settings.rounds, result.settings.seconds,
        round_order_name(result.settings.order), result.settings.cpu,
        result.settings.cpu_chosen ? " (chosen: the last this process may use; --cpu N to choose)"
                                   : "");
    session.say(line);
    // A hangup too: the terminal gone, the children are ended and the
    // private folder removed before the session ends as the signal does.
    watch_interruptions(true);
    session.start = std::chrono::steady_clock::now();
    session.progress_line.start(!options.quiet);
    if (const Fallible problem = calibrate_sides(session)) {
        session.progress_line.end();
        return report_failure(*problem);
    }
    // calibrate_sides also returns none when interrupted, and sides may then still lack a pass
    // count, so the rounds must not start.
    if (!interruption_signal()) {
        if (const Fallible problem = run_rounds(session)) {
            session.progress_line.end();
            return report_failure(*problem);
        }
    }
    session.progress_line.end();
    result.seconds_waited = seconds_since(session.start);
    result.interrupted = interruption_signal() != 0;
    // Done for an interrupted session too: the rounds completed before the signal are analysed and
    // written like those of a full one.
    finish_ab_result(result);

    int status = exit_success;
    std::ostringstream table;
    if (options.markdown)
        write_ab_markdown(table, result);
    else if (options.csv)
        write_ab_csv(table, result);
    else
        write_ab_table(table, result);
    std::ostream& out = table_on_stdout || options.markdown || options.csv ? std::cout : std::cerr;
    // --quiet drops only the default table; Markdown and CSV were asked for and are still printed.
    if (!options.quiet || options.markdown || options.csv) out << table.str();
    out.flush();
    // Tested after the flush, because a write error may not show while the text is still in the
    // stream's buffer.
    if (!out) status = report_failure(failed("cannot write the table to standard output"));
    if (!options.json_file.empty()) {
        std::ostringstream document;
        write_ab_json(document, result);
        if (const Fallible problem = json_file.commit(document.str()))
            status = report_failure(
                explained(command + ("cannot write " + options.json_file + ": "), *problem));
    }
    if (!options.html_file.empty()) {
        std::ostringstream page;
        write_ab_html(page, result);
        if (const Fallible problem = html_file.commit(page.str()))
            status = report_failure(
                explained(command + ("cannot write " + options.html_file + ": "), *problem));
    }
    for (const AbVersus& versus : result.versus)
        if (versus.gated)
            std::fprintf(stderr, "whetstone ab: %s: %s\n",
                         side_name(result.sides[versus.side]).c_str(), versus.gate.reason.c_str());
    if (result.interrupted) {
        std::fprintf(stderr, "whetstone ab: interrupted after %d of %d rounds\n",
                     result.rounds_done, result.settings.rounds);
        // Ending by the signal does not unwind the stack, so the session's destructor would not
        // run: the folder is removed here. Clearing the name keeps the destructor from removing it
        // a second time should control come back.
        remove_private_folder(session.folder);
        session.folder.clear();
        end_by_signal(interruption_signal());
    }
    if (result.kept_rounds.empty())
        return report_failure(failed("no round kept every side: nothing to compare"));
    // An output that could not be written outranks the verdicts: with a lost JSON file, a side
    // found slower does not change the status.
    return status != exit_success ? status : final_status(result);
}

}  // namespace whetstone
