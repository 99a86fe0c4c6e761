/*
 * Gathers what a verdict needs to know about a run and passes it to judge_run as one VerdictFacts.
 * The session's machine is described once, and then each run's conditions are filled just before
 * and just after it. The verdict functions read those stored records and measure nothing
 * themselves. Each starts from session_facts and adds the figures of a run, of a whole session or
 * of a cluster's ranks. The root directory for the kernel's files is shared by the whole file, so
 * it has to be set before the machine is described.
 */
#include "run_conditions.h"
#include "output/threads_table.h"
#include "sysinfo/clock.h"
#include "sysinfo/fingerprint.h"
#include "platform/own_cpu.h"
#include "platform/platform_calls.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <unordered_map>

namespace whetstone {

namespace {

// Only the pointer is kept, so a string given to set_conditions_root must outlive every later
// reading.
const char* conditions_root = machine_root;

// The facts every verdict of the session shares: the machine's notes.
VerdictFacts session_facts(const Session& session, double target, int threads)
{
    VerdictFacts facts;
    facts.target_seconds = target;
    const MachineFingerprint& machine = session.machine;
    facts.hypervisor = machine.hypervisor;
    facts.hypervisor_vendor = machine.hypervisor_vendor;
    facts.governor = machine.governor;
    facts.boost = machine.boost;
    facts.smt_used_cpu = session.smt_used_cpu;
    facts.smt_sibling = session.smt_sibling;
    facts.threads = threads;
    facts.cpus_used = session.cpus_used;
    facts.affinity_count = machine.usable_cpu_count;
    facts.affinity = machine.affinity;
    return facts;
}

void set_clock_facts(VerdictFacts& facts, const RunConditions& c)
{
    facts.mhz_before = c.mhz_before;
    facts.mhz_after = c.mhz_after;
    facts.mhz_before_lowest = c.mhz_before_lowest;
    facts.mhz_after_lowest = c.mhz_after_lowest;
    // Each share as high as the CPU time's step allows: only a loss beyond
    // it makes the clock's figure a figure of the share.
    const auto at_most = [](const OwnCpuShare& share) {
        // A share of 0.97 with a grain of 0.02 becomes 0.99. The sum is not capped, so it can pass
        // 1, and a share that could not be read stays empty rather than turning into a number.
        return share.share ? std::optional<double>(*share.share + share.share_grain) : std::nullopt;
    };
    facts.clock_share_before = at_most(c.clock_share_before);
    facts.clock_share_after = at_most(c.clock_share_after);
}

// The clock, with what its measurement got of its CPU.
uint32_t measure_clock(uint32_t& lowest, OwnCpuShare& share)
{
    // The two readings enclose the clock measurement and nothing else, so the share tells how much
    // of the CPU that measurement itself had. Other work placed between them would be counted in
    // it.
    OwnCpuReading before, after;
    platform().read_own_cpu(before);
    const uint32_t mhz = measure_effective_mhz(&lowest);
    platform().read_own_cpu(after);
    share = own_cpu_share(before, after);
    return mhz;
}

// Everything known of one run: its own figures and conditions, each of its
// threads' shares, and the machine's notes.
VerdictFacts facts_of_run(const Session& session, size_t run, double target, int threads,
                          bool self_check_ok, const ThreadedRun* threaded)
{
    VerdictFacts facts = session_facts(session, target, threads);
    facts.self_check_ok = self_check_ok;
    // A run index beyond the recorded runs or conditions is not an error: the facts concerned keep
    // their defaults.
    if (run < session.runs.size()) facts.measured_seconds = session.runs[run].total_seconds;
    if (run < session.conditions.size()) {
        const RunConditions& c = session.conditions[run];
        set_clock_facts(facts, c);
        facts.runnable_others = c.runnable_others;
        ShareFacts own;
        own.run = c.share;
        // Nine entries: index 0 is the whole run, which conditions_after_run also copies to
        // `share`, and 1 to 8 are the loops.
        std::copy(c.loop_share, c.loop_share + 9, own.loops);
        facts.shares.push_back(own);
    }
    // The threads' shares follow the run's own in the same list. Each carries a name in `who`,
    // while the run's own entry leaves it unset.
    if (threaded) {
        for (const ThreadRun& thread : threaded->threads) {
            ShareFacts each;
            each.who =
                "thread " + std::to_string(thread.index) + " on CPU " + std::to_string(thread.cpu);
            each.run = thread.share;
            std::copy(thread.loop_share, thread.loop_share + 9, each.loops);
            facts.shares.push_back(each);
        }
    }
    return facts;
}

std::string joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

// Takes effect for the readings that follow; a machine already described is not read again.
void set_conditions_root(const char* root)
{
    conditions_root = root;
}

void describe_session_machine(Session& session, const std::vector<int>& pinned)
{
    describe_machine(session.machine, conditions_root);
    prepare_own_cpu_reading(conditions_root);
    // Cleared first, so that a session described a second time without a pinned pair does not keep
    // the earlier one. -1 means that no pair was found.
    session.smt_used_cpu = session.smt_sibling = -1;
    if (pinned.empty()) {
        session.cpus_used = cpus_not_pinned;
        return;
    }
    const int count = static_cast<int>(pinned.size());
    char list[fingerprint_text_size];
    format_cpu_list(pinned.data(), count, list, sizeof list);
    session.cpus_used = list;
    const std::vector<int32_t> used(pinned.begin(), pinned.end());
    int32_t used_cpu = -1, sibling = -1;
    // The pair is stored only when the search succeeds, so both fields are set together or both
    // stay -1.
    if (smt_sibling_of_used(used.data(), count, used_cpu, sibling, conditions_root)) {
        session.smt_used_cpu = used_cpu;
        session.smt_sibling = sibling;
    }
}

void conditions_before_run(RunConditions& conditions, int threads)
{
    // The tasks are counted first and the clock is measured last, which keeps the clock's figure
    // as close as possible to the start of the run.
    conditions.runnable_tasks = runnable_tasks_now(conditions_root);
    conditions.runnable_others = others_on_used_cpus(conditions.runnable_tasks, 1,
                                                     online_cpu_count(conditions_root), threads);
    conditions.mhz_before =
        measure_clock(conditions.mhz_before_lowest, conditions.clock_share_before);
}

void conditions_after_run(RunConditions& conditions)
{
    // The loop shares are taken before the clock is measured again, since that measurement works
    // the CPU and makes share readings of its own.
    current_loop_shares(conditions.loop_share);
    conditions.share = conditions.loop_share[0];
    conditions.mhz_after = measure_clock(conditions.mhz_after_lowest, conditions.clock_share_after);
}

int64_t own_wait_now()
{
    return own_run_queue_wait_ns(conditions_root);
}

// Readings of 1000000000 and 1500000000 ns around a 10 second run give 0.05. The -2 test comes
// first, so a system without the figure is not reported as a failed reading. A counter that went
// backwards gives -1, and so does a time that is zero, negative or not a number, because the test
// is written as !(seconds > 0).
double waited_share(int64_t before, int64_t after, double seconds)
{
    if (before == -2 || after == -2) return -2;
    if (before < 0 || after < before || !(seconds > 0)) return -1;
    return 1e-9 * static_cast<double>(after - before) / seconds;
}

RunVerdict run_verdict(const Session& session, size_t run, double target, int threads,
                       bool self_check_ok, const ThreadedRun* threaded)
{
    return judge_run(facts_of_run(session, run, target, threads, self_check_ok, threaded));
}

RunVerdict session_verdict(const Session& session, double target, int threads, bool all_checks_ok,
                           int repeats, double mwips_spread,
                           const std::vector<ThreadedRun>& threaded, const std::string& unsettled,
                           int first_counted_run)
{
    const size_t runs = session.runs.size();
    // Threaded parts are matched to runs by position, which holds only when there is one for each
    // run; with any other number none is used.
    const auto threaded_of = [&](size_t k) {
        return threaded.size() == runs ? &threaded[k] : nullptr;
    };
    // A single run is judged with its own facts and the session's together, so its reasons appear
    // directly instead of under a "run 1 an estimate" line.
    if (runs == 1) {
        VerdictFacts facts =
            facts_of_run(session, 0, target, threads, all_checks_ok, threaded_of(0));
        facts.repeats = repeats;
        facts.mwips_spread = mwips_spread;
        facts.unsettled = unsettled;
        return judge_run(facts);
    }
    VerdictFacts facts = session_facts(session, target, threads);
    facts.self_check_ok = all_checks_ok;
    facts.repeats = repeats;
    facts.mwips_spread = mwips_spread;
    facts.unsettled = unsettled;
    // Each run judged alone, by what it got: the session names those that
    // were estimates rather than condemning every run for one of them. The
    // target time and the self-check are the session's own reasons.
    for (size_t k = 0; k < runs; ++k) {
        // Passing true for the self-check and switching off the target time leaves this judgement
        // to the run's own conditions. Otherwise one failed check would mark every run as an
        // estimate.
        VerdictFacts own = facts_of_run(session, k, target, threads, true, threaded_of(k));
        own.target_judged = false;
        const RunVerdict alone = judge_run(own);
        if (alone.valid) continue;
        // Runs are counted from 0 here and named from 1, so k = 2 reads "run 3". In a session that
        // goes through the CPUs one by one, the CPU's number is the name.
        const std::string name = k < session.each_cpu.cpus.size()
                                     ? "CPU " + std::to_string(session.each_cpu.cpus[k].cpu)
                                     : "run " + std::to_string(k + 1);
        const std::string text = name + " an estimate: " + joined(alone.reasons);
        // With first_counted_run at 2, runs 1 and 2 go to the left-out list and run 3 is the first
        // that can count as an estimate.
        if (static_cast<int>(k) < first_counted_run)
            facts.left_out_runs.push_back(text);
        else
            facts.estimate_runs.push_back(text);
    }
    // The session takes the highest count of its runs. Once a -1 is met it stays, whatever the
    // later runs hold.
    for (const RunConditions& c : session.conditions) {
        if (c.runnable_others == -1 || facts.runnable_others == -1)
            facts.runnable_others = -1;  // unknown for one run: unknown for the session
        else if (c.runnable_others > facts.runnable_others)
            facts.runnable_others = c.runnable_others;
    }
    return judge_run(facts);
}

RunVerdict cluster_verdict(const Session& session, double target, const ClusterRun& run)
{
    VerdictFacts facts = session_facts(session, target, static_cast<int>(run.ranks.size()));
    facts.self_check_ok = run.failed_ranks == 0;
    // Each rank by its own share of its CPU where it is known, else by its
    // wait for it.
    std::vector<int> short_of_cpu, waiting, unread;
    for (const RankRun& rank : run.ranks) {
        // A negative share means unknown. A known one settles the matter, and the continue keeps
        // that rank's wait from being considered as well. A rank exactly at the limit is not
        // short.
        if (rank.cpu_share >= 0) {
            if (rank.cpu_share < cluster_share_limit) {
                short_of_cpu.push_back(rank.rank);
                facts.least_share = std::min(facts.least_share, rank.cpu_share);
            }
            continue;
        }
        // Only -1, a reading that failed, is listed as unread; -2 marks a system that keeps no
        // such figure and is not.
        if (rank.waited == -1) unread.push_back(rank.rank);
        if (rank.waited > cluster_wait_limit) {
            waiting.push_back(rank.rank);
            facts.most_waited = std::max(facts.most_waited, rank.waited);
        }
    }
    facts.short_count = static_cast<int32_t>(short_of_cpu.size());
    facts.short_ranks = cpu_list_text(short_of_cpu);
    facts.waiting_count = static_cast<int32_t>(waiting.size());
    facts.waiting_ranks = cpu_list_text(waiting);
    if (!unread.empty()) facts.unread_wait_ranks = cpu_list_text(unread);
    // Each host's ranks, CPUs and affinities, in the order of its first rank.
    std::unordered_map<int, size_t> index;
    // Grouped by node number, not by host name. The map gives a node's position in this vector,
    // which keeps the order the map itself would lose. The pointers refer to run.ranks, which is
    // not changed here.
    std::vector<std::vector<const RankRun*>> hosts;
    for (const RankRun& rank : run.ranks) {
        auto found = index.find(rank.node);
        if (found == index.end()) {
            found = index.emplace(rank.node, hosts.size()).first;
            hosts.emplace_back();
        }
        hosts[found->second].push_back(&rank);
    }
    // A few hosts are described; a large job's others counted.
    const size_t described = 8;
    for (size_t h = 0; h < std::min(hosts.size(), described); ++h) {
        // A group is created only when a rank is about to join it, so front() below always has an
        // element.
        const auto& ranks = hosts[h];
        std::vector<int> cpus;
        std::set<std::string> affinities;
        for (const RankRun* rank : ranks) {
            cpus.push_back(rank->cpu);
            affinities.insert(rank->affinity);
        }
        // std::unique removes only neighbouring duplicates, so the sort has to come first. Several
        // ranks on one CPU then count as one CPU, while the rank count still includes each of
        // them.
        std::sort(cpus.begin(), cpus.end());
        cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
        std::string affinity;
        size_t listed = 0;
        for (const std::string& one : affinities) {
            // The first three distinct affinities are written out; the fourth pass adds the
            // remainder and stops. Five of them read "a, b, c and 2 more".
            if (listed++ == 3) {
                affinity += " and " + std::to_string(affinities.size() - 3) + " more";
                break;
            }
            affinity += (affinity.empty() ? "" : ", ") + one;
        }
        facts.host_places.push_back(
            "host " + ranks.front()->host + ": " + std::to_string(ranks.size()) + " rank" +
            (ranks.size() == 1 ? "" : "s") + " on CPU" + (cpus.size() == 1 ? " " : "s ") +
            cpu_list_text(cpus) + ", affinity " + affinity);
    }
    if (hosts.size() > described)
        facts.host_places.push_back(std::to_string(hosts.size() - described) + " more hosts");
    return judge_run(facts);
}

}  // namespace whetstone
