// The facts a run's verdict rests on, gathered around the reported runs and
// never inside their timed intervals: the machine once, the work waiting to
// run as each run begins, and the effective clock just before and after it.
#pragma once

#include "verdict.h"
#include "output/session_records.h"

#include <string>
#include <vector>

namespace whetstone {

// The kernel's files are read under this root: the machine's own unless a
// test names a directory of its own.
void set_conditions_root(const char* root);

// Once per session, before the first run: the machine's fingerprint and the
// CPUs the runs use (`pinned`, empty when the single thread is not pinned).
void describe_session_machine(Session& session, const std::vector<int>& pinned);

// Just before a reported run on `threads` threads: the runnable tasks and the
// clock, with the share of the CPU its measurement had. Just after it: the
// clock again, and what the run's thread got of its CPU in each loop.
void conditions_before_run(RunConditions& conditions, int threads);
void conditions_after_run(RunConditions& conditions);

// The calling thread's wait for its CPU so far (own_run_queue_wait_ns), read
// just before and just after a run; and the share of the run's `seconds` it
// waited between the two: -1 when either could not be read, -2 where the
// system keeps no such figure.
int64_t own_wait_now();
double waited_share(int64_t before, int64_t after, double seconds);

// The verdict of one run (its self-check, target time, its share of its CPU
// and the clock), and of the whole session: every run's reasons, and over
// `repeats` of two or more the spread of MWIPS. `threads` is the most threads
// run at once; `all_checks_ok` includes each thread's self-check.
// Each run and each thread is judged by what it got of its CPU; `threaded`,
// when given, is the run's threaded part. A session of several runs names
// those that were estimates and why, beside its own reasons; `threaded` then
// holds one threaded part per run, or none; `unsettled`, why --repeat auto
// stopped before its runs settled. Runs before `first_counted_run` (from 0),
// which --repeat auto left out of its interval, are named in a note only.
RunVerdict run_verdict(const Session& session, size_t run, double target_seconds, int threads,
                       bool self_check_ok, const ThreadedRun* threaded = nullptr);
// The verdict of a cluster run's reported run as rank 0 sees it: its target
// time, every rank's self-check, and each rank's own wait for its CPU (the
// share of its CPU it got); with several hosts, each host's CPUs.
RunVerdict cluster_verdict(const Session& session, double target_seconds, const ClusterRun& run);
RunVerdict session_verdict(const Session& session, double target_seconds, int threads,
                           bool all_checks_ok, int repeats, double mwips_spread,
                           const std::vector<ThreadedRun>& threaded = {},
                           const std::string& unsettled = "", int first_counted_run = 0);

}  // namespace whetstone
