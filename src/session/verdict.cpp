/*
 * Turns the facts gathered about a run into two lists of sentences: reasons, each of which makes
 * the run an estimate, and notes, which leave the verdict alone. judge_run walks the facts in a
 * fixed order and settles validity once the last reason is in, before the notes that follow. For
 * CPU time it relies on share_shortfall, which returns an empty string when nothing is amiss and
 * otherwise a sentence whose tail, the likely causes, comes from causes_of. others_on_used_cpus
 * stands apart and only does arithmetic on task and CPU counts. Nothing here keeps state between
 * calls.
 */
#include "verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace whetstone {

namespace {

// The attribute makes the compiler check the arguments against the format. It sits on a
// declaration of its own because GCC does not accept it after the declarator of a definition.
std::string text_of(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string text_of(const char* format, ...)
{
    // vsnprintf cuts the text at 255 characters and always ends it with a zero, so a long argument
    // shortens the sentence rather than overrunning the buffer.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

// The causes the system names, each at least a tenth of the time lost, and
// what none explains.
std::string causes_of(const OwnCpuShare& share, double lost)
{
    // The first cause is led in by ": " and later ones by "; ", so the result can be appended
    // directly to a sentence, and adds nothing when no cause qualifies.
    std::string causes;
    // The wait is counted when the thread next runs, which may fall after
    // a reading of the clock in a thread that seldom runs: no cause is told
    // as longer than the time lost.
    const auto add = [&](const std::optional<double>& seconds, const char* what) {
        // Two floors apply: with 2 s lost a cause needs 0.2 s, while with 0.02 s lost the fixed
        // 0.005 s decides. An empty optional, a counter that was not read, is passed over.
        if (seconds && *seconds >= 0.005 && *seconds >= 0.1 * lost)
            causes += text_of("%s%s %.2g s", causes.empty() ? ": " : "; ", what,
                              std::min(*seconds, lost));
    };
    // Linux counts a thread held by its group's quota as waiting too: the
    // quota's time is not told twice.
    const double throttled = share.throttled_seconds.value_or(0);
    // Stays empty when the wait is unknown, so that add says nothing about it. With 3 s waited and
    // 1 s throttled, 2 s go to other tasks; the floor at 0 covers a quota time larger than the
    // wait.
    std::optional<double> others;
    if (share.waited_seconds) others = std::max(0.0, *share.waited_seconds - throttled);
    add(others, "waited for other tasks on its CPU");
    add(share.steal_seconds, "the hypervisor took");
    add(share.throttled_seconds, "held by a CPU quota");
    // Sums the full amounts, including causes too small to be named above, so that these do not
    // reappear as unexplained time.
    const double explained = others.value_or(0) + share.steal_seconds.value_or(0) + throttled;
    // With 5 s lost and 3 s explained the rest is 2 s, over a quarter of the loss, and is told.
    // When the counters exceed the loss the rest is negative and fails the test. Steal time alone
    // is not enough to tell it: without the wait or the quota, the rest could just as well be
    // waiting.
    const double rest = lost - explained;
    // What the wait, steal and quota leave unexplained the thread spent
    // neither running nor runnable: stopped (SIGSTOP, a debugger) or asleep.
    if ((share.waited_seconds || share.throttled_seconds) && rest >= 0.25 * lost && rest >= 0.01)
        causes +=
            text_of("%sstopped or not runnable for %.2g s", causes.empty() ? ": " : "; ", rest);
    return causes;
}

}  // namespace

std::string share_shortfall(const OwnCpuShare& share, double limit)
{
    // Written as a negation so that a NaN time is treated like zero: nothing measured, nothing to
    // report.
    if (!(share.seconds > 0)) return "";
    // An unknown share counts as a shortfall whatever the limit, so judge_run makes it a reason.
    if (!share.share) return "could not read its share of its CPU";
    // Below the limit only beyond what the CPU time's step can explain.
    if (*share.share + share.share_grain >= limit) return "";
    // For 10.2 s at a share of 0.49 this gives about 5.2 s, the amount against which causes_of
    // weighs each cause.
    const double lost = share.seconds * (1 - *share.share);
    // One decimal, or two where one would round it up to the limit.
    const double percent = 100 * *share.share;
    // With a limit of 0.99, a share of 0.9896 would print as 99.0 %, seeming to meet the limit it
    // failed; two decimals give 98.96 %.
    const bool finer = std::round(percent * 10) / 10 >= 100 * limit;
    return text_of(finer ? "had its CPU %.2f %% of its %.3g s"
                         : "had its CPU %.1f %% of its %.3g s",
                   percent, share.seconds) +
           causes_of(share, lost);
}

RunVerdict judge_run(const VerdictFacts& facts)
{
    RunVerdict verdict;
    std::vector<std::string>& reasons = verdict.reasons;
    // The negated comparison also catches a NaN target.
    if (facts.target_judged && !(facts.target_seconds >= verdict_minimum_seconds))
        reasons.push_back(text_of("%s%g s, under %g s", reason_target_time_start,
                                  facts.target_seconds, verdict_minimum_seconds));
    const double target = facts.target_seconds;
    if (facts.measured_seconds >= 0 && facts.measured_seconds < verdict_short_run_limit * target)
        reasons.push_back(text_of("the timed run lasted %.2f s of its %g s target (its "
                                  "calibration was disturbed)",
                                  facts.measured_seconds, target));
    if (!facts.self_check_ok) reasons.push_back(reason_self_check_failed);
    // Each thread is judged first over its whole run, then loop by loop, with separate limits for
    // the two.
    for (const ShareFacts& thread : facts.shares) {
        const std::string who = thread.who.empty() ? "the run" : thread.who;
        const std::string whole = share_shortfall(thread.run, verdict_share_limit);
        // Once the whole run falls short its loops are skipped, so one disturbance does not fill
        // the list with up to eight more reasons.
        if (!whole.empty()) {
            reasons.push_back(who + " " + whole);
            continue;
        }
        // A run that had its CPU overall may still have lost it in one loop,
        // whose figure that makes wrong.
        for (int n = 1; n <= 8; ++n) {
            // Loops are numbered from 1, so element 0 is not read. A loop shorter than
            // verdict_loop_seconds is not judged at all, not even for an unreadable share.
            if (thread.loops[n].seconds < verdict_loop_seconds) continue;
            const std::string loop = share_shortfall(thread.loops[n], verdict_loop_share_limit);
            if (!loop.empty())
                reasons.push_back(text_of("%s%sloop N%d ", thread.who.c_str(),
                                          thread.who.empty() ? "" : ": ", n) +
                                  loop);
        }
    }
    // A NaN spread fails the comparison and so gets in here, where it needs its own wording
    // because there is no percentage to print.
    if (facts.repeats >= 2 && !(facts.mwips_spread <= verdict_spread_limit)) {
        if (std::isnan(facts.mwips_spread))
            reasons.push_back(text_of("MWIPS spread not measurable over %d runs",
                                      static_cast<int>(facts.repeats)));
        else
            reasons.push_back(text_of("MWIPS spread %.1f %% over %d runs (1.4826 x MAD / median), "
                                      "more than %g %%",
                                      100 * facts.mwips_spread, static_cast<int>(facts.repeats),
                                      100 * verdict_spread_limit));
    }
    if (!facts.unsettled.empty())
        reasons.push_back("--repeat auto did not settle: " + facts.unsettled);
    std::vector<std::string>& notes = verdict.notes;
    // Zero means not measured, so both readings are needed; this also keeps the divisions below
    // from dividing by zero.
    if (facts.mhz_before > 0 && facts.mhz_after > 0) {
        const double before = facts.mhz_before, after = facts.mhz_after;
        const double moved = std::fabs(after - before) / before;
        // Beside the two figures, how far each one's trials lay apart: the
        // estimate's own noise, against which the movement is weighed.
        std::string trials;
        // Stays 0 when either lowest trial is unknown, so a movement over the limit cannot then be
        // excused as noise.
        double noise = 0;
        if (facts.mhz_before_lowest > 0 && facts.mhz_after_lowest > 0) {
            const double apart_before = (before - facts.mhz_before_lowest) / before;
            const double apart_after = (after - facts.mhz_after_lowest) / after;
            // The noisier reading decides. From 3000 MHz with a lowest trial of 2940 the trials
            // lie 2 % apart; if the other reading's lie 1 % apart, a movement of up to 2 % counts
            // as noise.
            noise = std::max(apart_before, apart_after);
            trials = text_of("; their trials %.1f %% and %.1f %% apart", 100 * apart_before,
                             100 * apart_after);
        }
        // A chain of additions that did not have its CPU measured its share,
        // not the clock.
        const double clock_share =
            std::min(facts.clock_share_before.value_or(1), facts.clock_share_after.value_or(1));
        const std::string figures =
            text_of("%u MHz before, %u MHz after%s", static_cast<unsigned>(facts.mhz_before),
                    static_cast<unsigned>(facts.mhz_after), trials.c_str());
        // The order of the tests matters: a lost share is checked first, because the readings then
        // prove nothing about the clock, and gives a note even if they agree. Next, movement over
        // the limit but within the noise is a note, and only movement beyond both is a reason. An
        // unknown share counts as 1 and does not trigger the first case.
        if (clock_share < verdict_loop_share_limit)
            notes.push_back(text_of("the clock measurement had its CPU %.1f %% of its time: "
                                    "its figures (",
                                    100 * clock_share) +
                            figures + ") measured the lost share, not the clock");
        else if (moved > verdict_clock_limit && moved <= noise)
            notes.push_back(text_of("clock estimate changed %.1f %% (", 100 * moved) + figures +
                            "), within its trials' own noise");
        else if (moved > verdict_clock_limit)
            reasons.push_back(text_of("clock moved %.1f %% (", 100 * moved) + figures +
                              text_of("), more than %g %%", 100 * verdict_clock_limit));
    }
    for (const std::string& run : facts.estimate_runs) reasons.push_back(run);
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
    // Every reason must be added above this line; one pushed later would be listed while the run
    // still counted as valid.
    verdict.valid = reasons.empty();

    for (const std::string& run : facts.left_out_runs)
        notes.push_back(run + " (left out of the interval)");
    // Tasks runnable elsewhere on the machine say nothing of this run's
    // CPU: its own share above does; the count is told, no more.
    if (facts.runnable_others == -1)
        notes.push_back("the tasks runnable when the run began could not be read");
    else if (facts.runnable_others > 0)
        notes.push_back(text_of("%d other task%s runnable across the system when the run began",
                                static_cast<int>(facts.runnable_others),
                                facts.runnable_others == 1 ? "" : "s"));
    if (facts.hypervisor)
        notes.push_back(facts.hypervisor_vendor.empty()
                            ? std::string("virtual machine: hypervisor bit set, no vendor given")
                            : "virtual machine: hypervisor " + facts.hypervisor_vendor);
    if (!facts.governor.empty() && facts.governor != "performance")
        notes.push_back("governor " + facts.governor + ", not performance");
    // Off (0) and unknown (-1) both go unmentioned.
    if (facts.boost == 1) notes.push_back("turbo/boost on");
    if (facts.smt_used_cpu >= 0 && facts.smt_sibling >= 0)
        notes.push_back(text_of("CPU %d shares its core with CPU %d (SMT)",
                                static_cast<int>(facts.smt_used_cpu),
                                static_cast<int>(facts.smt_sibling)));
    // Returns early, since the thread and affinity notes below describe a single process; notes
    // that apply to cluster runs too must be added above.
    if (!facts.host_places.empty()) {
        notes.insert(notes.end(), facts.host_places.begin(), facts.host_places.end());
        return verdict;
    }
    // A comma or dash means several CPUs: "0-1" gives "CPUs 0-1" and "3" gives "CPU 3". An empty
    // list takes the plural to read "CPUs not known".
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

// With 12 runnable tasks, 4 of them ours, and 4 of 8 CPUs used, 8 others face 4 idle CPUs, so 4
// must share ours. With 16 CPUs online, 12 are idle and the result is 0.
int32_t others_on_used_cpus(int32_t runnable_tasks, int32_t own_tasks, int32_t online_cpus,
                            int32_t used_cpus)
{
    // Negative codes pass through unchanged; as runnable_others, -1 gets a note in judge_run and
    // -2 gets none.
    if (runnable_tasks < 0) return runnable_tasks;
    const int32_t others = runnable_tasks - own_tasks;
    const int32_t idle_cpus = online_cpus > used_cpus ? online_cpus - used_cpus : 0;
    // Also yields 0 when the count is below our own tasks and the difference is negative, so a
    // negative result can only be a passed-on code.
    return others > idle_cpus ? others - idle_cpus : 0;
}

}  // namespace whetstone
