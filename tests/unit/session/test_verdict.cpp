// The verdict of a run: each reason exactly when its cause is present, each
// note exactly when it is true, and a clock that slows between the two
// measurements around a run.
#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_platform.h"
#include "platform/machine.h"
#include "platform/own_cpu.h"
#include "session/verdict.h"
#include "output/verdict_text.h"
#include "sysinfo/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace whetstone;

namespace {

using Strings = std::vector<std::string>;

// What a thread got of its CPU: `seconds` elapsed, its share, and the
// seconds it waited, had stolen and was throttled (negative: unknown).
OwnCpuShare got(double seconds, double share, double waited = 0, double steal = 0,
                double throttled = -1)
{
    OwnCpuShare result;
    result.seconds = seconds;
    result.share = share;
    const auto known = [](double value) {
        return value >= 0 ? std::optional<double>(value) : std::nullopt;
    };
    result.waited_seconds = known(waited);
    result.steal_seconds = known(steal);
    result.throttled_seconds = known(throttled);
    return result;
}

// The run's own thread, with what it got over its loops together.
void run_got(VerdictFacts& facts, const OwnCpuShare& share)
{
    ShareFacts own;
    own.run = share;
    facts.shares.push_back(own);
}

// The causes of an estimate, each with the text it must give.
struct Cause {
    std::function<void(VerdictFacts&)> apply;
    std::string reason;
};

const std::vector<Cause>& causes()
{
    static const std::vector<Cause> all = {
        {[](VerdictFacts& f) { f.target_seconds = 0.5; }, "target time 0.5 s, under 10 s"},
        {[](VerdictFacts& f) { f.self_check_ok = false; }, "self-check failed"},
        {[](VerdictFacts& f) { run_got(f, got(10.4, 0.49, 5.1)); },
         "the run had its CPU 49.0 % of its 10.4 s: waited for other tasks on its CPU 5.1 s"},
        {[](VerdictFacts& f) {
             f.repeats = 5;
             f.mwips_spread = 0.042;
         },
         "MWIPS spread 4.2 % over 5 runs (1.4826 x MAD / median), more than 1.5 %"},
        {[](VerdictFacts& f) {
             f.mhz_before = 3000;
             f.mhz_after = 2700;
         },
         "clock moved 10.0 % (3000 MHz before, 2700 MHz after), more than 5 %"},
        {[](VerdictFacts& f) { f.estimate_runs = {"run 3 an estimate: self-check failed"}; },
         "run 3 an estimate: self-check failed"},
    };
    return all;
}

// Every combination of the causes: the reasons are those present, in order,
// and the run is valid only with none.
TEST(Verdict, EachReasonAppearsExactlyWhenItsCauseIsPresent)
{
    const size_t count = causes().size();
    for (unsigned present = 0; present < (1u << count); ++present) {
        VerdictFacts facts;
        facts.cpus_used = "0";
        Strings expected;
        for (size_t k = 0; k < count; ++k) {
            if ((present >> k & 1) == 0) continue;
            causes()[k].apply(facts);
            expected.push_back(causes()[k].reason);
        }
        const RunVerdict verdict = judge_run(facts);
        EXPECT_EQ(verdict.reasons, expected) << "causes " << present;
        EXPECT_EQ(verdict.valid, present == 0);
        EXPECT_STREQ(verdict_word(verdict), present == 0 ? "valid" : "estimate");
        // Reasons never add notes: the threads note stays the only one.
        EXPECT_EQ(verdict.notes, (Strings{"1 thread on CPU 0"}));
    }
}

// The edges of each rule: a single reason or none.
TEST(Verdict, TheEdgesOfEachRule)
{
    const struct {
        std::function<void(VerdictFacts&)> apply;
        const char* reason;  // null: valid
    } cases[] = {
        {[](VerdictFacts& f) { f.target_seconds = 10; }, nullptr},
        {[](VerdictFacts& f) { f.target_seconds = 60; }, nullptr},
        {[](VerdictFacts& f) { f.target_seconds = 9.75; }, "target time 9.75 s, under 10 s"},
        {[](VerdictFacts& f) { f.repeats = 3, f.mwips_spread = 0.015; }, nullptr},
        {[](VerdictFacts& f) { f.repeats = 3, f.mwips_spread = 0.0151; },
         "MWIPS spread 1.5 % over 3 runs (1.4826 x MAD / median), more than 1.5 %"},
        // A run measured at 90 % of its target or more is its target's length.
        {[](VerdictFacts& f) { f.measured_seconds = 9.0; }, nullptr},
        {[](VerdictFacts& f) { f.measured_seconds = 5.75; },
         "the timed run lasted 5.75 s of its 10 s target (its calibration was disturbed)"},
        {[](VerdictFacts& f) { f.measured_seconds = 8.99; },
         "the timed run lasted 8.99 s of its 10 s target (its calibration was disturbed)"},
        {[](VerdictFacts& f) { f.target_seconds = 20, f.measured_seconds = 17.9; },
         "the timed run lasted 17.90 s of its 20 s target (its calibration was disturbed)"},
        {[](VerdictFacts& f) { f.measured_seconds = 30; }, nullptr},  // longer is no fault
        // The share: 99 % of its time or more is having the CPU.
        {[](VerdictFacts& f) { run_got(f, got(10, 0.99)); }, nullptr},
        {[](VerdictFacts& f) { run_got(f, got(10, 1.003)); }, nullptr},  // the clocks' grain
        {[](VerdictFacts& f) { run_got(f, got(10, 0.9899, -1)); },
         "the run had its CPU 98.99 % of its 10 s"},  // never shown as the limit itself
        {[](VerdictFacts& f) { run_got(f, got(10, 0.9849, -1)); },
         "the run had its CPU 98.5 % of its 10 s"},
        {[](VerdictFacts& f) { run_got(f, got(0, 0)); }, nullptr},  // nothing measured
        // Under the limit only beyond the CPU time's step (Windows' 15.6 ms).
        {[](VerdictFacts& f) {
             OwnCpuShare coarse = got(4, 0.985, -1, -1, -1);
             coarse.share_grain = 0.0078;
             run_got(f, coarse);
         },
         nullptr},
        {[](VerdictFacts& f) {
             OwnCpuShare coarse = got(4, 0.985, -1, -1, -1);
             coarse.share_grain = 0.004;
             run_got(f, coarse);
         },
         "the run had its CPU 98.5 % of its 4 s"},
        {[](VerdictFacts& f) {
             OwnCpuShare unread = got(10, 0);
             unread.share.reset();
             run_got(f, unread);
         },
         "the run could not read its share of its CPU"},
        // Stopped: neither running nor waiting for the CPU.
        {[](VerdictFacts& f) { run_got(f, got(10.1, 0.7, 0.01, 0)); },
         "the run had its CPU 70.0 % of its 10.1 s: stopped or not runnable for 3 s"},
        // A quota, whose time the wait also counts; and a quota beside other work.
        {[](VerdictFacts& f) { run_got(f, got(20, 0.5, 9.9, 0, 9.8)); },
         "the run had its CPU 50.0 % of its 20 s: held by a CPU quota 9.8 s"},
        {[](VerdictFacts& f) { run_got(f, got(20, 0.5, 9.9, 0, 5)); },
         "the run had its CPU 50.0 % of its 20 s: waited for other tasks on its CPU 4.9 s; "
         "held by a CPU quota 5 s"},
        {[](VerdictFacts& f) { run_got(f, got(10, 0.8, 0, 2)); },
         "the run had its CPU 80.0 % of its 10 s: the hypervisor took 2 s"},
        // Where no cause is known (Windows), the share alone.
        {[](VerdictFacts& f) { run_got(f, got(10, 0.8, -1, -1, -1)); },
         "the run had its CPU 80.0 % of its 10 s"},
        // One loop that lost its CPU in a run that had it overall; a loop
        // too short for the clocks' grain is not judged alone.
        {[](VerdictFacts& f) {
             ShareFacts own;
             own.run = got(10, 0.995);
             own.loops[3] = got(1.2, 0.6, 0.48);
             own.loops[4] = got(0.49, 0.1, 0.44);
             own.loops[5] = got(1.2, 0.98);  // a loop is held to 98 %
             f.shares.push_back(own);
         },
         "loop N3 had its CPU 60.0 % of its 1.2 s: waited for other tasks on its CPU 0.48 s"},
        // Each thread by its own share.
        {[](VerdictFacts& f) {
             run_got(f, got(10, 1));
             ShareFacts thread;
             thread.who = "thread 2 on CPU 5";
             thread.run = got(10, 0.5, 5);
             f.shares.push_back(thread);
         },
         "thread 2 on CPU 5 had its CPU 50.0 % of its 10 s: waited for other tasks on its CPU 5 s"},
        {[](VerdictFacts& f) { f.repeats = 1, f.mwips_spread = 0.5; },
         nullptr},  // one run has no spread
        {[](VerdictFacts& f) { f.repeats = 2, f.mwips_spread = std::nan(""); },
         "MWIPS spread not measurable over 2 runs"},
        {[](VerdictFacts& f) { f.mhz_before = 1000, f.mhz_after = 950; }, nullptr},  // exactly 5 %
        {[](VerdictFacts& f) { f.mhz_before = 1000, f.mhz_after = 1050; }, nullptr},
        {[](VerdictFacts& f) { f.mhz_before = 1000, f.mhz_after = 949; },
         "clock moved 5.1 % (1000 MHz before, 949 MHz after), more than 5 %"},
        {[](VerdictFacts& f) { f.mhz_before = 1000, f.mhz_after = 1060; },
         "clock moved 6.0 % (1000 MHz before, 1060 MHz after), more than 5 %"},  // a rise counts too
        // The estimate's own noise beside it: the lowest of each one's trials.
        {[](VerdictFacts& f) {
             f.mhz_before = 1754, f.mhz_after = 2843;
             f.mhz_before_lowest = 1700, f.mhz_after_lowest = 2800;
         },
         "clock moved 62.1 % (1754 MHz before, 2843 MHz after; their trials 3.1 % and 1.5 % "
         "apart), more than 5 %"},
        {[](VerdictFacts& f) { f.mhz_before = 0, f.mhz_after = 900; }, nullptr},  // not measured
        {[](VerdictFacts& f) { f.mhz_before = 900, f.mhz_after = 0; }, nullptr},
        // The clock's change where its measurement lost the CPU, or within
        // its trials' noise, is no reason (it is a note).
        {[](VerdictFacts& f) {
             f.mhz_before = 2480, f.mhz_after = 820;
             f.clock_share_after = 0.4;
         },
         nullptr},
        {[](VerdictFacts& f) {
             f.mhz_before = 2480, f.mhz_after = 1640;
             f.mhz_before_lowest = 2470, f.mhz_after_lowest = 900;
         },
         nullptr},
        {[](VerdictFacts& f) {
             f.mhz_before = 2480, f.mhz_after = 1640;
             f.clock_share_before = 0.99, f.clock_share_after = 0.98;
         },
         "clock moved 33.9 % (2480 MHz before, 1640 MHz after), more than 5 %"},
        // Tasks runnable across the system are a note, known or not.
        {[](VerdictFacts& f) { f.runnable_others = -1; }, nullptr},
        {[](VerdictFacts& f) { f.runnable_others = 13; }, nullptr},
    };
    for (const auto& c : cases) {
        VerdictFacts facts;
        c.apply(facts);
        const RunVerdict verdict = judge_run(facts);
        EXPECT_EQ(verdict.reasons, c.reason ? Strings{c.reason} : Strings{});
        EXPECT_EQ(verdict.valid, c.reason == nullptr);
    }
}

// Each note exactly when it is true; the threads and CPUs always.
TEST(Verdict, EachNoteExactlyWhenTrue)
{
    const struct {
        std::function<void(VerdictFacts&)> apply;
        const char* note;  // null: only the threads note
    } cases[] = {
        {[](VerdictFacts& f) { f.hypervisor = true, f.hypervisor_vendor = "KVMKVMKVM"; },
         "virtual machine: hypervisor KVMKVMKVM"},
        {[](VerdictFacts& f) { f.hypervisor = true; },
         "virtual machine: hypervisor bit set, no vendor given"},
        {[](VerdictFacts& f) { f.hypervisor_vendor = "KVMKVMKVM"; },
         nullptr},  // no bit, no machine
        {[](VerdictFacts& f) { f.governor = "powersave"; }, "governor powersave, not performance"},
        {[](VerdictFacts& f) { f.governor = "performance"; }, nullptr},
        {[](VerdictFacts& f) { f.governor = ""; }, nullptr},
        {[](VerdictFacts& f) { f.boost = 1; }, "turbo/boost on"},
        {[](VerdictFacts& f) { f.boost = 0; }, nullptr},
        {[](VerdictFacts& f) { f.boost = -1; }, nullptr},
        {[](VerdictFacts& f) { f.smt_used_cpu = 0, f.smt_sibling = 2; },
         "CPU 0 shares its core with CPU 2 (SMT)"},
        {[](VerdictFacts& f) { f.smt_used_cpu = 0; }, nullptr},
        {[](VerdictFacts& f) {
             f.mhz_before = 2480, f.mhz_after = 820;
             f.clock_share_after = 0.4;
         },
         "the clock measurement had its CPU 40.0 % of its time: its figures (2480 MHz before, "
         "820 MHz after) measured the lost share, not the clock"},
        // Half its CPU on both sides: no change, but no clock either.
        {[](VerdictFacts& f) {
             f.mhz_before = 1757, f.mhz_after = 1762;
             f.clock_share_before = 0.498, f.clock_share_after = 0.5;
         },
         "the clock measurement had its CPU 49.8 % of its time: its figures (1757 MHz before, "
         "1762 MHz after) measured the lost share, not the clock"},
        {[](VerdictFacts& f) {
             f.mhz_before = 2480, f.mhz_after = 1640;
             f.mhz_before_lowest = 2470, f.mhz_after_lowest = 900;
         },
         "clock estimate changed 33.9 % (2480 MHz before, 1640 MHz after; their trials 0.4 % and "
         "45.1 % apart), within its trials' own noise"},
        // A run --repeat auto left out of its interval is told, not a reason.
        {[](VerdictFacts& f) {
             f.left_out_runs = {"run 1 an estimate: the run had its CPU 79.5 % of its 13.2 s"};
         },
         "run 1 an estimate: the run had its CPU 79.5 % of its 13.2 s (left out of the interval)"},
        {[](VerdictFacts& f) { f.runnable_others = 13; },
         "13 other tasks runnable across the system when the run began"},
        {[](VerdictFacts& f) { f.runnable_others = -1; },
         "the tasks runnable when the run began could not be read"},
        {[](VerdictFacts& f) { f.affinity_count = 2, f.affinity = "0-1"; },
         "affinity: 2 CPUs (0-1)"},
        {[](VerdictFacts& f) { f.affinity_count = 1, f.affinity = "3"; }, "affinity: 1 CPU (3)"},
    };
    for (const auto& c : cases) {
        VerdictFacts facts;
        facts.cpus_used = "0";
        c.apply(facts);
        const RunVerdict verdict = judge_run(facts);
        Strings expected;
        if (c.note && std::string(c.note).rfind("affinity", 0) != 0) expected.push_back(c.note);
        expected.push_back("1 thread on CPU 0");
        if (c.note && std::string(c.note).rfind("affinity", 0) == 0) expected.push_back(c.note);
        EXPECT_EQ(verdict.notes, expected);
        EXPECT_TRUE(verdict.valid);  // notes never change the verdict
    }
}

TEST(Verdict, EveryNoteTogetherInOrder)
{
    VerdictFacts facts;
    facts.hypervisor = true;
    facts.hypervisor_vendor = "Microsoft Hv";
    facts.governor = "schedutil";
    facts.boost = 1;
    facts.smt_used_cpu = 1;
    facts.smt_sibling = 5;
    facts.threads = 4;
    facts.cpus_used = "0-3";
    facts.affinity_count = 8;
    facts.affinity = "0-7";
    EXPECT_EQ(
        judge_run(facts).notes,
        (Strings{"virtual machine: hypervisor Microsoft Hv", "governor schedutil, not performance",
                 "turbo/boost on", "CPU 1 shares its core with CPU 5 (SMT)",
                 "4 threads on CPUs 0-3", "affinity: 8 CPUs (0-7)"}));
    facts.cpus_used.clear();
    EXPECT_EQ(judge_run(facts).notes[4], "4 threads on CPUs not known");
    facts.threads = 1;
    facts.cpus_used = cpus_not_pinned;
    EXPECT_EQ(judge_run(facts).notes[4], "1 thread, not pinned");
}

TEST(Verdict, OtherTasksOnTheUsedCpus)
{
    const struct {
        int32_t runnable, own, online, used, others;
    } cases[] = {
        {1, 1, 2, 1, 0},    // only ourselves
        {2, 1, 2, 1, 0},    // one other, on the CPU we leave idle
        {3, 1, 2, 1, 1},    // two others, one CPU idle
        {3, 1, 2, 2, 2},    // every CPU used
        {0, 1, 2, 1, 0},    // a count that missed ourselves
        {-1, 1, 2, 1, -1},  // unknown
        {5, 1, 0, 1, 4},    // online count unknown: no idle CPU assumed
    };
    for (const auto& c : cases)
        EXPECT_EQ(others_on_used_cpus(c.runnable, c.own, c.online, c.used), c.others)
            << c.runnable << " " << c.own << " " << c.online << " " << c.used;
}

// A machine whose clock falls between the measurement before the run and
// the one after it: the chain of additions takes longer per count of the
// performance counter.
TEST(MeasuredClockAroundARun, AClockThatSlowsMidRunMakesAnEstimate)
{
    const struct {
        int64_t before_frequency, after_frequency;
        const char* reason;
    } cases[] = {
        {1000000, 1000000, nullptr},
        {1000000, 960000, nullptr},  // 4 %
        {1000000, 940000, "clock moved 6.0 % (1000 MHz before, 940 MHz after), more than 5 %"},
        {2000000, 1000000, "clock moved 50.0 % (2000 MHz before, 1000 MHz after), more than 5 %"},
    };
    for (const auto& c : cases) {
        reset_fake_platform();
        fake.counter_step = 1;
        fake.frequency = c.before_frequency;
        VerdictFacts facts;
        facts.mhz_before = measure_effective_mhz();
        fake.frequency = c.after_frequency;  // the clock slows during the run
        facts.mhz_after = measure_effective_mhz();
        const RunVerdict verdict = judge_run(facts);
        EXPECT_EQ(verdict.reasons, c.reason ? Strings{c.reason} : Strings{});
    }
}

// The machine's own reading of this thread (GetThreadTimes on Windows, the
// thread's CPU clock on Linux), not the fake's: while the thread spins for
// 0.3 s it has its CPU, as far as a loaded machine and the CPU time's step
// allow, and the time never runs ahead of the clock beyond that step.
TEST(OwnCpu, TheMachinesReadingOfASpinningThread)
{
    prepare_own_cpu_reading(machine_root);
    OwnCpuReading before, after;
    read_own_cpu(before);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    double sum = 0;
    while (std::chrono::steady_clock::now() < end) sum += 1;
    read_own_cpu(after);
    EXPECT_GT(sum, 0);
    ASSERT_TRUE(before.cpu_ns && after.cpu_ns && before.wall_ns && after.wall_ns);
    EXPECT_GT(before.cpu_grain_ns, 0);
    const OwnCpuShare share = own_cpu_share(before, after);
    EXPECT_GE(share.seconds, 0.3);
    ASSERT_TRUE(share.share);
    EXPECT_GT(*share.share, 0.2);
    EXPECT_LE(*share.share, 1.01 + share.share_grain);
}

}  // namespace
