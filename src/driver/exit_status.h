// The program's exit statuses, one list for every command: the run with
// options, compare and the command line's own refusals. The run with no
// arguments ends 0, or 1 when its report could not be written.
#pragma once

namespace whetstone {

enum ExitStatus : int {
    exit_success = 0,
    // A file could not be read or written (a report, the JSON document, the
    // chart, a results file compare was given), or a failure nothing else
    // foresaw.
    exit_failed = 1,
    exit_usage = 2,         // the command line was refused
    exit_wrong_result = 3,  // a self-check failed; with --strict, also an estimate
    exit_slower = 4,        // compare --fail-if-slower: slower beyond the limit
    // compare --fail-if-slower could not judge: one group only, too few runs,
    // a missing value. Never the pass status, so that a CI job tells "not
    // slower" from "not judged".
    exit_not_judged = 5,
    // A cluster run whose ranks did not all answer within the job's deadline
    // (a host partitioned or lost): nothing is written.
    exit_ranks_silent = 6,
};

}  // namespace whetstone
