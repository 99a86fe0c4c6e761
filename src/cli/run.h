// The benchmark run as the options ask: the core's steps, in the core's
// order, with one calibration and any number of reported runs.
#pragma once

#include "options.h"
#include "../driver/driver.h"

#include <vector>

// Every reported run of an invocation, in order.
struct Session {
    std::vector<RunFigures> runs;
};

// Returns the exit status.
int run_with_options(const Options& options);

// The notes a report made with these options carries after its header line.
std::vector<std::string> report_notes_for(const Options& options);
