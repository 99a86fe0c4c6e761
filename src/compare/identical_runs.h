// Runs read more than once: a file given twice, a glob that matches a link,
// a file copied into itself. The same run counted twice would make a
// difference look significant, so each run counts once.
#pragma once

#include "stored_report.h"

#include <string>
#include <vector>

namespace whetstone {

// Whether two reports are one run: the same date, the same eleven figures
// and the same machine (processor, operating system and host).
bool same_run(const StoredReport& a, const StoredReport& b);

struct RepeatedRuns {
    size_t dropped = 0;
    // The first run dropped and the one it repeats, as "file:line" or
    // "file, run N"; "" when none was dropped.
    std::string first_repeat, first_original;
};

// Keeps the first of each run in `reports`, in order, and says what it dropped.
RepeatedRuns drop_repeated_runs(std::vector<StoredReport>& reports);

}  // namespace whetstone
