// A real session of several runs interrupted by a signal: the runs done keep
// their reports, their JSON document (marked as interrupted) and their
// statistics, and the program ends with the signal's status.
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

class InterruptedRepeat : public ScratchDirectory {
protected:
    // Starts the program with `arguments`, its output in out.txt and err.txt.
    pid_t start(const std::string& arguments)
    {
        const std::string command =
            "exec " + whetstone_program() + " " + arguments + " >out.txt 2>err.txt </dev/null";
        const pid_t child = fork();
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return child;
    }

    // Waits until the results file holds `reports` reports; false after a minute.
    bool wait_for_reports(size_t reports)
    {
        for (int k = 0; k < 6000; ++k) {
            if (count_of(read_file("r.txt"), "Precision Benchmark") >= reports) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Six runs of half a second, sent `signals` 50 ms apart once `reports`
    // reports are in the results file; the last one is sent again every 50 ms
    // until the program ends, since a signal sent while the same one is still
    // pending is merged with it (under an emulator that is often). The wait
    // status of the program.
    // `settle` after the reports are in, the next run is under way: a signal
    // sent the moment a report is saved may otherwise come before the next
    // run begins, and the program ends between runs.
    int interrupted(size_t reports, std::initializer_list<int> signals,
                    std::chrono::milliseconds settle = std::chrono::milliseconds(0))
    {
        const pid_t child = start("--repeat 6 --seconds 0.5 --results r.txt --json run.json");
        EXPECT_GT(child, 0);
        EXPECT_TRUE(wait_for_reports(reports)) << read_file("err.txt");
        std::this_thread::sleep_for(settle);
        int status = 0;
        pid_t ended = 0;
        for (int signal_number : signals) {
            kill(child, signal_number);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (int k = 0; k < 1200 && (ended = waitpid(child, &status, WNOHANG)) == 0; ++k) {
            if (signals.size() > 1) kill(child, *(signals.end() - 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (ended == 0) ended = waitpid(child, &status, 0);
        EXPECT_EQ(ended, child);
        return status;
    }
};

TEST_F(InterruptedRepeat, SigintAfterThreeRunsKeepsThemAndEndsWithItsStatus)
{
    write_file("run.json", "old");
    const int status = interrupted(3, {SIGINT});
    ASSERT_TRUE(WIFSIGNALED(status)) << status << read_file("err.txt");
    EXPECT_EQ(WTERMSIG(status), SIGINT);

    EXPECT_EQ(count_of(read_file("r.txt"), "Precision Benchmark"), 3u);
    const nlohmann::json doc = nlohmann::json::parse(read_file("run.json"));
    EXPECT_EQ(doc["interrupted"], true);
    EXPECT_EQ(doc["runs_done"], 3);
    EXPECT_EQ(doc["runs_asked"], 6);
    EXPECT_EQ(doc["runs"].size(), 3u);
    EXPECT_TRUE(doc.contains("statistics"));
    EXPECT_NE(read_file("out.txt").find("Statistics of 3 runs"), std::string::npos)
        << read_file("out.txt");
    EXPECT_EQ(read_file("err.txt"), "whetstone: interrupted after 3 of 6 runs\n");
}

// SIGTERM after a single run: its JSON, but no statistics of one run.
TEST_F(InterruptedRepeat, SigtermAfterOneRunWritesItWithoutStatistics)
{
    const int status = interrupted(1, {SIGTERM});
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    const nlohmann::json doc = nlohmann::json::parse(read_file("run.json"));
    EXPECT_EQ(doc["runs_done"], 1);
    EXPECT_FALSE(doc.contains("statistics"));
    EXPECT_EQ(read_file("out.txt").find("Statistics of"), std::string::npos);
}

// A second Ctrl-C ends the program at once, in the middle of a run: nothing
// more is written.
TEST_F(InterruptedRepeat, SecondSigintEndsAtOnce)
{
    write_file("run.json", "old");
    // Each run takes at least half a second of loops after its clock is
    // measured: 150 ms after the first report, the second run is under way.
    const int status = interrupted(1, {SIGINT, SIGINT}, std::chrono::milliseconds(150));
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_EQ(read_file("run.json"), "old");
    EXPECT_EQ(read_file("err.txt"), "");
}

}  // namespace
