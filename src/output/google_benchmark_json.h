// The runs in Google Benchmark's JSON format (--json-format google-benchmark),
// for the tools that read it, such as its compare.py: one benchmark per loop
// and one for MWIPS, an entry per repetition and, over repetitions, the mean,
// median and standard deviation. Times are per pass, so that lower is better
// as those tools assume; each rate is a user counter.
#pragma once

#include "json_writer.h"
#include "session_records.h"

#include <string>
#include <vector>

namespace whetstone {

// One benchmark over the runs: per run its time per pass and its rate, and
// over the runs their statistics (given with more than one run).
struct BenchmarkFamily {
    // "whetstone/N1_floating_point", "whetstone/MWIPS"; with threads
    // ".../threads:4", with each CPU ".../cpu:3", as that format names them.
    std::string name;
    int threads = 1;        // the threads whose total each figure is
    std::string rate_unit;  // the counter's name: "MFLOPS", "MOPS" or "MWIPS"
    std::vector<double> ns_per_pass;
    std::vector<double> rate;
    std::vector<double> passes;
    Statistics time_statistics;
    Statistics rate_statistics;
};

// The families of loops 1 to 8 and then MWIPS, their statistics left empty.
// Runs of `threads` threads (their totals) are named and counted so; with
// `cpus` (--each-cpu: run k ran on cpus[k]) each CPU's run is a set of
// benchmarks of its own, named by its CPU, rather than a repetition.
std::vector<BenchmarkFamily> benchmark_families(const std::vector<RunFigures>& runs,
                                                int threads = 1, const std::vector<int>& cpus = {});

// The document: "context" (date, host, executable, CPUs, their MHz, the
// build type) and "benchmarks".
std::string google_benchmark_json(const JsonContext& context, const std::string& executable,
                                  const std::vector<BenchmarkFamily>& families);

}  // namespace whetstone
