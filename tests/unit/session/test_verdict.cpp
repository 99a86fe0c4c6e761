// The verdict of a run: each reason exactly when its cause is present, each
// note exactly when it is true, and a clock that slows between the two
// measurements around a run.
#include "driver/driver.h"
#include "fakes/fake_loops.h"
#include "fakes/fake_platform.h"
#include "session/verdict.h"
#include "output/verdict_text.h"
#include "sysinfo/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace whetstone;

namespace {

using Strings = std::vector<std::string>;

// The five causes of an estimate, each with the text it must give.
struct Cause {
    std::function<void(VerdictFacts&)> apply;
    std::string reason;
};

const std::vector<Cause>& causes()
{
    static const std::vector<Cause> all = {
        {[](VerdictFacts& f) { f.target_seconds = 0.5; }, "target time 0.5 s, under 10 s"},
        {[](VerdictFacts& f) { f.self_check_ok = false; }, "self-check failed"},
        {[](VerdictFacts& f) {
             f.repeats = 5;
             f.mwips_spread = 0.042;
         },
         "MWIPS spread 4.2 % over 5 runs, more than 3 %"},
        {[](VerdictFacts& f) {
             f.mhz_before = 3000;
             f.mhz_after = 2700;
         },
         "clock moved 10.0 % (3000 MHz before, 2700 MHz after), more than 5 %"},
        {[](VerdictFacts& f) { f.runnable_others = 2; },
         "2 other tasks runnable on the CPUs used when the run began"},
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
        {[](VerdictFacts& f) { f.repeats = 3, f.mwips_spread = 0.03; }, nullptr},
        {[](VerdictFacts& f) { f.repeats = 3, f.mwips_spread = 0.0301; },
         "MWIPS spread 3.0 % over 3 runs, more than 3 %"},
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
        {[](VerdictFacts& f) { f.runnable_others = -1; },  // unknown: no proof of free CPUs
         "the tasks runnable when the run began could not be read"},
        {[](VerdictFacts& f) { f.runnable_others = 1; },
         "1 other task runnable on the CPUs used when the run began"},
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

}  // namespace
