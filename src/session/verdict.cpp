#include "verdict.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace whetstone {

namespace {

std::string text_of(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text_of(const char* format, ...)
{
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

}  // namespace

RunVerdict judge_run(const VerdictFacts& facts)
{
    RunVerdict verdict;
    std::vector<std::string>& reasons = verdict.reasons;
    if (!(facts.target_seconds >= verdict_minimum_seconds))
        reasons.push_back(text_of("%s%g s, under %g s", reason_target_time_start,
                                  facts.target_seconds, verdict_minimum_seconds));
    if (!facts.self_check_ok) reasons.push_back(reason_self_check_failed);
    if (facts.repeats >= 2 && !(facts.mwips_spread <= verdict_spread_limit)) {
        if (std::isnan(facts.mwips_spread))
            reasons.push_back(text_of("MWIPS spread not measurable over %d runs",
                                      static_cast<int>(facts.repeats)));
        else
            reasons.push_back(text_of("MWIPS spread %.1f %% over %d runs, more than %g %%",
                                      100 * facts.mwips_spread, static_cast<int>(facts.repeats),
                                      100 * verdict_spread_limit));
    }
    if (facts.mhz_before > 0 && facts.mhz_after > 0) {
        const double before = facts.mhz_before, after = facts.mhz_after;
        const double moved = std::fabs(after - before) / before;
        // Beside the two figures, how far each one's trials lay apart: the
        // estimate's own noise, against which the movement can be weighed.
        std::string trials;
        if (facts.mhz_before_lowest > 0 && facts.mhz_after_lowest > 0)
            trials = text_of("; their trials %.1f %% and %.1f %% apart",
                             100 * (before - facts.mhz_before_lowest) / before,
                             100 * (after - facts.mhz_after_lowest) / after);
        if (moved > verdict_clock_limit)
            reasons.push_back(text_of(
                "clock moved %.1f %% (%u MHz before, %u MHz after%s), more than %g %%", 100 * moved,
                static_cast<unsigned>(facts.mhz_before), static_cast<unsigned>(facts.mhz_after),
                trials.c_str(), 100 * verdict_clock_limit));
    }
    // A count that could not be read can't show the CPUs were free; where
    // the system keeps none (-2) the rule is not applied.
    if (facts.runnable_others == -1)
        reasons.push_back("the tasks runnable when the run began could not be read");
    else if (facts.runnable_others > 0)
        reasons.push_back(text_of("%d other task%s runnable on the CPUs used when the run began",
                                  static_cast<int>(facts.runnable_others),
                                  facts.runnable_others == 1 ? "" : "s"));
    if (facts.short_count > 0)
        reasons.push_back(text_of("rank%s %s had %s CPU%s for as little as %.0f %% of the run "
                                  "(under %g %%)",
                                  facts.short_count == 1 ? "" : "s", facts.short_ranks.c_str(),
                                  facts.short_count == 1 ? "its" : "their",
                                  facts.short_count == 1 ? "" : "s", 100 * facts.least_share,
                                  100 * cluster_share_limit));
    if (facts.waiting_count > 0)
        reasons.push_back(text_of("rank%s %s waited for %s CPU%s, up to %.0f %% of the run "
                                  "(more than %g %%)",
                                  facts.waiting_count == 1 ? "" : "s", facts.waiting_ranks.c_str(),
                                  facts.waiting_count == 1 ? "its" : "their",
                                  facts.waiting_count == 1 ? "" : "s", 100 * facts.most_waited,
                                  100 * cluster_wait_limit));
    if (!facts.unread_wait_ranks.empty())
        reasons.push_back("the wait for their CPUs of ranks " + facts.unread_wait_ranks +
                          " could not be read");
    verdict.valid = reasons.empty();

    std::vector<std::string>& notes = verdict.notes;
    if (facts.hypervisor)
        notes.push_back(facts.hypervisor_vendor.empty()
                            ? std::string("virtual machine: hypervisor bit set, no vendor given")
                            : "virtual machine: hypervisor " + facts.hypervisor_vendor);
    if (!facts.governor.empty() && facts.governor != "performance")
        notes.push_back("governor " + facts.governor + ", not performance");
    if (facts.boost == 1) notes.push_back("turbo/boost on");
    if (facts.smt_used_cpu >= 0 && facts.smt_sibling >= 0)
        notes.push_back(text_of("CPU %d shares its core with CPU %d (SMT)",
                                static_cast<int>(facts.smt_used_cpu),
                                static_cast<int>(facts.smt_sibling)));
    if (!facts.host_places.empty()) {
        notes.insert(notes.end(), facts.host_places.begin(), facts.host_places.end());
        return verdict;
    }
    const bool plural_list =
        facts.cpus_used.empty() || facts.cpus_used.find_first_of(",-") != std::string::npos;
    if (facts.cpus_used == cpus_not_pinned)
        notes.push_back(text_of("%d thread%s, not pinned", static_cast<int>(facts.threads),
                                facts.threads == 1 ? "" : "s"));
    else
        notes.push_back(text_of("%d thread%s on CPU%s %s", static_cast<int>(facts.threads),
                                facts.threads == 1 ? "" : "s", plural_list ? "s" : "",
                                facts.cpus_used.empty() ? "not known" : facts.cpus_used.c_str()));
    if (facts.affinity_count > 0)
        notes.push_back(text_of("affinity: %d CPU%s (%s)", static_cast<int>(facts.affinity_count),
                                facts.affinity_count == 1 ? "" : "s", facts.affinity.c_str()));
    return verdict;
}

int32_t others_on_used_cpus(int32_t runnable_tasks, int32_t own_tasks, int32_t online_cpus,
                            int32_t used_cpus)
{
    if (runnable_tasks < 0) return runnable_tasks;
    const int32_t others = runnable_tasks - own_tasks;
    const int32_t idle_cpus = online_cpus > used_cpus ? online_cpus - used_cpus : 0;
    return others > idle_cpus ? others - idle_cpus : 0;
}

}  // namespace whetstone
