// The verdict of a run with options: "valid", or "estimate" with every reason
// that makes it one, and the notes that leave it alone but are stated when
// true. A pure function over facts gathered by the session around the run.
#pragma once

#include "driver/driver.h"
#include "output/session_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace whetstone {

// A run shorter than the standard run's target time is an estimate.
const double verdict_minimum_seconds = default_target_seconds;
// The start of that reason ("target time 2 s, under 10 s"), and the reason of
// a failed self-check, as the runs' documents hold them and ab reads them.
const char reason_target_time_start[] = "target time ";
const char reason_self_check_failed[] = "self-check failed";

// What one thread of a run got of its CPU: the run's own thread (`who`
// empty) or a thread of --threads ("thread 2 on CPU 5").
struct ShareFacts {
    std::string who;
    OwnCpuShare run;  // over its loops together
    OwnCpuShare loops[9];
};

// What the session knows about one reported run (or the runs of a repeat).
// The defaults are those of a standard run on a quiet machine.
struct VerdictFacts {
    // Reasons for an estimate.
    double target_seconds = default_target_seconds;
    bool target_judged = true;  // false: the target's length is the session's to judge
    bool self_check_ok = true;
    int32_t repeats = 1;      // the spread counts only with 2 or more
    double mwips_spread = 0;  // not a number when it cannot be told: over the limit
    uint32_t mhz_before = 0;  // the measured clock just before and after; 0 when not measured
    uint32_t mhz_after = 0;
    uint32_t mhz_before_lowest = 0;  // the lowest trial of each; 0 when not known
    uint32_t mhz_after_lowest = 0;
    // The share of the CPU each clock measurement had; unknown: not weighed.
    std::optional<double> clock_share_before;
    std::optional<double> clock_share_after;
    double measured_seconds = -1;    // the timed run's own seconds; negative when not known
    std::vector<ShareFacts> shares;  // each thread of the run, judged by its own share
    // Of --repeat auto: why it stopped unsettled; empty when it settled.
    std::string unsettled;
    // Of the session: the runs that were estimates, each with its reasons.
    std::vector<std::string> estimate_runs;
    std::vector<std::string> left_out_runs;  // of those, the ones the session's figure leaves out

    // A cluster run: the ranks that waited for their CPU longer than
    // cluster_wait_limit of their reported run ("4-7"; empty: none), their
    // count, the longest share any waited, and the ranks whose wait could not be read.
    std::string short_ranks;  // had their CPU for less than cluster_share_limit of their run
    int32_t short_count = 0;
    double least_share = 1;
    std::string waiting_ranks;  // of the ranks whose share is unknown
    int32_t waiting_count = 0;
    double most_waited = 0;
    std::string unread_wait_ranks;

    // Notes.
    int32_t runnable_others = 0;  // other tasks runnable across the system as the run began,
                                  // beyond the CPUs left idle; -1 could not be read, -2 not kept
    bool hypervisor = false;
    std::string hypervisor_vendor;  // empty when the hypervisor gives none
    std::string governor;           // empty when the system shows none
    int32_t boost = -1;             // 1 on, 0 off, -1 unknown
    int32_t smt_used_cpu = -1;      // a used CPU that shares its core with smt_sibling; -1 none
    int32_t smt_sibling = -1;
    int32_t threads = 1;
    std::string cpus_used;       // "0-1", or cpus_not_pinned
    int32_t affinity_count = 0;  // the process's CPUs; 0 when unknown
    std::string affinity;        // "0-3"
    // A cluster run: one note per host on its ranks' CPUs, instead of the
    // notes of one process's threads and affinity.
    std::vector<std::string> host_places;
};

// The reasons come in the order of VerdictFacts.
RunVerdict judge_run(const VerdictFacts& facts);

// Why a thread lost its CPU, as a reason's text: "had its CPU 49.0 % of its
// 10.2 s: waited for other tasks on its CPU 5.1 s"; empty when it had its
// CPU `limit` of its time or more, or when no time was measured.
std::string share_shortfall(const OwnCpuShare& share, double limit);

// Other tasks that must share the used CPUs, from a count of runnable tasks
// across the system: those beyond our own and beyond the CPUs we leave idle.
// -1 when the count is unknown (-1).
int32_t others_on_used_cpus(int32_t runnable_tasks, int32_t own_tasks, int32_t online_cpus,
                            int32_t used_cpus);

}  // namespace whetstone
