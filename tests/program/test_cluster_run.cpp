// Cluster runs as shipped by the MPI build: real MPI jobs on this machine,
// oversubscribed, through mpirun. The real program with 2 ranks and with 4
// from a host file; the program over stand-in loops where the environment
// makes one rank wrong, one slow, or one exit early. Every job runs under
// `timeout`, so that no test can hang.
#include "test_support.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <set>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

namespace {

struct Job {
    int status;
    double seconds;
    std::string out, err;
};

std::string own_host()
{
    char host[256] = {0};
    gethostname(host, sizeof host - 1);
    return host;
}

std::vector<std::string> lines_starting(const std::string& text, const std::string& start)
{
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(start, 0) == 0) lines.push_back(line);
        from = end + 1;
    }
    return lines;
}

class ClusterRun : public ScratchDirectory {
protected:
    // `program` under mpirun with `ranks` ranks (from a host file naming
    // localhost when `host_file`), ended by `timeout` after `limit` seconds.
    Job run_job(const std::string& program, int ranks, bool host_file, const std::string& arguments,
                const std::string& environment = "", int limit = 120)
    {
        std::string launcher = std::string(MPIEXEC) + " --allow-run-as-root --oversubscribe";
        if (host_file) {
            write_file("hosts", "localhost slots=" + std::to_string(ranks) + "\n");
            launcher += " --hostfile hosts";
        }
        for (const char* variable :
             {"WHETSTONE_TEST_WRONG_RANK", "WHETSTONE_TEST_SLOW_RANK", "WHETSTONE_TEST_EXIT_RANK"})
            launcher += std::string(" -x ") + variable;
        launcher += " -np " + std::to_string(ranks);
        return run_command(environment + " timeout -k 5 " + std::to_string(limit) + " " + launcher +
                           " '" + program + "' --mpi " + arguments);
    }

    Job run_command(const std::string& command)
    {
        const auto start = std::chrono::steady_clock::now();
        const int raw = std::system(("env " + command + " >out.txt 2>err.txt </dev/null").c_str());
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        Job job{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, took.count(), read_file("out.txt"),
                read_file("err.txt")};
        std::filesystem::remove("out.txt");
        std::filesystem::remove("err.txt");
        return job;
    }

    std::set<std::string> files()
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.insert(entry.path().filename().string());
        return names;
    }

    // What every job of healthy ranks shows: a line per rank, one report with
    // the ranks' note, one JSON document with every rank, no other file.
    void expect_healthy_job(const Job& job, int ranks, bool host_file)
    {
        SCOPED_TRACE(job.out + job.err);
        ASSERT_EQ(job.status, 0);
        const std::string host = own_host();
        EXPECT_NE(job.out.find("Ranks: " + std::to_string(ranks) + " on 1 host,"),
                  std::string::npos);
        for (int k = 0; k < ranks; ++k) {
            char start[64];
            std::snprintf(start, sizeof start, "%4d  %s ", k, host.c_str());
            EXPECT_EQ(lines_starting(job.out, start).size(), 1u) << start;
        }
        EXPECT_NE(job.out.find("Every rank's numeric results were as expected"), std::string::npos);

        std::set<std::string> expected_files = {"Whets.txt", "run.json"};
        if (host_file) expected_files.insert("hosts");
        EXPECT_EQ(files(), expected_files);

        const std::string report = read_file("Whets.txt");
        EXPECT_TRUE(only_crlf_line_breaks(report));
        EXPECT_EQ(lines_starting(report, " *****").size(), 1u) << report;
        const std::vector<std::string> notes = lines_starting(report, " Ranks: ");
        ASSERT_EQ(notes.size(), 1u) << report;
        EXPECT_NE(notes[0].find("; hosts " + host + " (" + std::to_string(ranks) + ")"),
                  std::string::npos);
        EXPECT_EQ(lines_starting(report, " Non-standard target time: 0.5 seconds").size(), 1u);
        EXPECT_EQ(lines_starting(report, " Numeric results were as expected").size(), 1u);

        const nlohmann::json document = nlohmann::json::parse(read_file("run.json"));
        EXPECT_EQ(document["settings"]["ranks"], ranks);
        const nlohmann::json& run = document["runs"][0];
        ASSERT_EQ(run["ranks"].size(), static_cast<size_t>(ranks));
        double total = 0;
        for (int k = 0; k < ranks; ++k) {
            const nlohmann::json& rank = run["ranks"][k];
            EXPECT_EQ(rank["rank"], k);
            EXPECT_EQ(rank["host"], host);
            EXPECT_EQ(rank["self_check"]["pass"], true);
            EXPECT_EQ(rank["loops"].size(), 8u);
            EXPECT_GT(rank["mwips"].get<double>(), 0);
            EXPECT_FALSE(rank["cpu_line"].get<std::string>().empty());
            total += rank["mwips"].get<double>();
        }
        EXPECT_NEAR(run["cluster"]["total_mwips"].get<double>(), total, 1e-6 * total);
        EXPECT_NEAR(run["mwips"].get<double>(), total, 1e-6 * total);
        EXPECT_EQ(run["cluster"]["differed_ranks"].size(), 0u);
    }
};

TEST_F(ClusterRun, TwoRanksOfTheRealProgram)
{
    const Job job = run_job(WHETSTONE_BINARY, 2, false, "--seconds 0.5 --json run.json");
    expect_healthy_job(job, 2, false);
}

TEST_F(ClusterRun, FourRanksFromAHostFileNamingLocalhost)
{
    const Job job = run_job(WHETSTONE_BINARY, 4, true, "--seconds 0.5 --json run.json");
    expect_healthy_job(job, 4, true);
}

TEST_F(ClusterRun, WithoutMpirunAClusterOfOne)
{
    const Job job =
        run_command("OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1 timeout -k 5 120 '" +
                    std::string(WHETSTONE_BINARY) + "' --mpi --seconds 0.5 --json run.json");
    expect_healthy_job(job, 1, false);
}

// The stand-in loops make rank 2's N5 wrong and rank 1 run at half speed:
// the console, the report and the JSON name exactly those, and the job ends
// with status 3.
TEST_F(ClusterRun, WrongAndSlowRanksAreNamedExactly)
{
    const Job job = run_job(WHETSTONE_STAND_IN, 4, true, "--seconds 0.5 --json run.json",
                            "WHETSTONE_TEST_WRONG_RANK=2 WHETSTONE_TEST_SLOW_RANK=1");
    SCOPED_TRACE(job.out + job.err);
    EXPECT_EQ(job.status, 3);
    const std::string host = own_host();
    for (int k = 0; k < 4; ++k) {
        char start[64];
        std::snprintf(start, sizeof start, "%4d  %s ", k, host.c_str());
        const std::vector<std::string> line = lines_starting(job.out, start);
        ASSERT_EQ(line.size(), 1u) << start;
        const bool slow = line[0].find("   slow") != std::string::npos;
        const bool differed = line[0].find("   results differed") != std::string::npos;
        EXPECT_EQ(slow, k == 1) << line[0];
        EXPECT_EQ(differed, k == 2) << line[0];
    }
    std::vector<std::string> named;
    for (const std::string& line : lines_starting(job.out, "Rank "))
        if (line.find(" on " + host + ": ") != std::string::npos) named.push_back(line);
    ASSERT_EQ(named.size(), 2u);
    const nlohmann::json run = nlohmann::json::parse(read_file("run.json"))["runs"][0];
    // The stand-in rank is slow in the repeat too. Four ranks share two CPUs,
    // so its flag may be an estimate (other ranks held its CPU): then it says so.
    EXPECT_EQ(run["cluster"]["repeated"], true);
    const std::string estimate =
        run["ranks"][1]["estimate"] == true ? " (estimate: other tasks were runnable)" : "";
    EXPECT_EQ(named[0].rfind("Rank 1 on " + host + ": ", 0), 0u);
    const std::string below = " MWIPS, 50.0% below the median, 50.0% in the repeat" + estimate;
    EXPECT_EQ(named[0].substr(named[0].size() - below.size()), below) << named[0];
    EXPECT_EQ(named[1], "Rank 2 on " + host + ": results differed");
    EXPECT_NE(
        job.out.find("Rank 2 on " + host + ": results differed\n  Test 5 Non-standard result was "),
        std::string::npos);

    const std::string report = read_file("Whets.txt");
    EXPECT_EQ(lines_starting(report, " Rank "),
              (std::vector<std::string>{" Rank 1 on " + host +
                                            ": slow, 50.0% below the median MWIPS, 50.0% in the "
                                            "repeat" +
                                            estimate,
                                        " Rank 2 on " + host + ": results differed"}));
    // The report's self-check is rank 0's, which was as expected.
    EXPECT_EQ(lines_starting(report, " Numeric results were as expected").size(), 1u);

    EXPECT_EQ(run["cluster"]["slow_ranks"], nlohmann::json::array({1}));
    EXPECT_EQ(run["cluster"]["differed_ranks"], nlohmann::json::array({2}));
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(run["ranks"][k]["slow"], k == 1);
        EXPECT_EQ(run["ranks"][k]["results_differed"], k == 2);
        EXPECT_EQ(run["ranks"][k]["self_check"]["pass"], k != 2);
    }
    EXPECT_EQ(run["ranks"][2]["self_check"]["non_standard"][0]["test"], 5);
}

// A rank that exits at its reported run, without a word to the others, ends
// the job with an error well before the time limit; no report is written.
TEST_F(ClusterRun, ARankThatExitsEarlyEndsTheJob)
{
    const int limit = 60;
    const Job job = run_job(WHETSTONE_STAND_IN, 4, true, "--seconds 0.5 --json run.json",
                            "WHETSTONE_TEST_EXIT_RANK=1", limit);
    SCOPED_TRACE(job.out + job.err);
    EXPECT_NE(job.status, 0);
    EXPECT_NE(job.status, 124);  // timeout's: the job hung
    EXPECT_NE(job.status, 137);
    EXPECT_LT(job.seconds, limit - 5);
    EXPECT_FALSE(job.err.empty());
    EXPECT_EQ(files(), (std::set<std::string>{"hosts", "Whets.txt"}));
    EXPECT_EQ(read_file("Whets.txt"), "");
}

// Rank 0 cannot open its results file: the program's one line says so, and
// every rank ends in order with status 1 (no MPI_Abort), before any runs.
TEST_F(ClusterRun, ARank0ThatCannotWriteEndsTheJob)
{
    const Job job = run_job(WHETSTONE_STAND_IN, 2, false,
                            "--seconds 0.5 --results no-such-directory/Whets.txt", "", 60);
    SCOPED_TRACE(job.out + job.err);
    EXPECT_EQ(job.status, 1);
    EXPECT_EQ(
        lines_starting(job.err, "whetstone: "),
        std::vector<std::string>{"whetstone: cannot open results file no-such-directory/Whets.txt: "
                                 "No such file or directory"});
    EXPECT_EQ(job.err.find("MPI_ABORT"), std::string::npos);
    EXPECT_EQ(job.err.find("ORTE_ERROR_LOG"), std::string::npos);
    EXPECT_EQ(job.out.find("Calibrate"), std::string::npos);
    EXPECT_TRUE(files().empty());
}

// A signal that ends the job: to mpirun (which ends every rank with
// SIGTERM) or to one rank, sent once rank 0 watches for it. mpirun's status
// tells which, the job ends promptly, no report is written, and rank 0 says
// it was ended; an interrupted mpirun forwards that line only at times (it
// stops reading the ranks' output as it ends them), so there it is not
// required.
TEST_F(ClusterRun, ASignalEndsTheJobAndRank0SaysSo)
{
    struct Case {
        const char* signal;
        const char* target;  // mpirun, or the rank's number
        int status;
        const char* rank0_saw;  // null: the line may be lost
    };
    const Case cases[] = {{"INT", "mpirun", 1, nullptr}, {"KILL", "1", 137, "SIGTERM"},
                          {"TERM", "1", 143, "SIGTERM"}, {"INT", "1", 130, "SIGTERM"},
                          {"TERM", "0", 143, "SIGTERM"}, {"INT", "0", 130, "SIGINT"}};
    const std::string launcher = std::string(MPIEXEC) + " --allow-run-as-root --oversubscribe";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.signal) + " to " + c.target);
        // The ranks are mpirun's children; rank 0 watches for SIGTERM once
        // bit 14 of its caught signals is set.
        const std::string script =
            launcher + " -np 2 '" + WHETSTONE_BINARY +
            "' --mpi --seconds 20 --json run.json & m=$!\n"
            "rank_pid() { for p in $(pgrep -P $m); do tr '\\0' '\\n' </proc/$p/environ | "
            "grep -qx OMPI_COMM_WORLD_RANK=$1 && echo $p; done; }\n"
            "for i in $(seq 300); do r=$(rank_pid 0); [ -n \"$r\" ] && "
            "[ $(( 0x$(sed -n 's/^SigCgt:\\t//p' /proc/$r/status) & 0x4000 )) != 0 ] && break; "
            "sleep 0.1; done\n"
            "t=" +
            std::string(c.target) +
            "; [ $t = mpirun ] && p=$m || p=$(rank_pid $t)\n"
            "date +%s.%N >sent; kill -" +
            c.signal + " $p; wait $m\n";
        write_file("job.sh", script);
        const Job job = run_command("timeout -k 5 90 sh job.sh");
        SCOPED_TRACE(job.out + job.err);
        EXPECT_EQ(job.status, c.status);
        const double ended =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
                .count() -
            std::stod(read_file("sent"));
        EXPECT_LT(ended, 15);
        if (c.rank0_saw) {
            EXPECT_NE(job.err.find("whetstone: rank 0 on " + own_host() + " ended by " +
                                   c.rank0_saw +
                                   " before the job's end; no report or JSON is written\n"),
                      std::string::npos);
        }
        EXPECT_EQ(read_file("Whets.txt"), "");
        EXPECT_FALSE(std::filesystem::exists("run.json"));
        std::filesystem::remove("Whets.txt");
        std::filesystem::remove("sent");
    }
}

// The same version, compiler, flags and target, but an executable changed
// elsewhere (one letter of a text): rank 0 names the ranks whose file's
// SHA-256 differs, and every rank ends in order before anything runs.
TEST_F(ClusterRun, ARankOfAChangedExecutableIsRefused)
{
    std::string image = read_file(WHETSTONE_BINARY);
    const size_t text = image.find("Numeric results were as expected");
    ASSERT_NE(text, std::string::npos);
    image[text] = 'n';
    write_file("changed", image);
    std::filesystem::permissions("changed", std::filesystem::perms::owner_all);
    const std::string launcher = std::string(MPIEXEC) + " --allow-run-as-root --oversubscribe";
    const std::string original = std::string("'") + WHETSTONE_BINARY + "' --mpi --seconds 0.5";
    const Job job = run_command("timeout -k 5 60 " + launcher + " -np 1 " + original +
                                " : -np 2 ./changed --mpi --seconds 0.5 : -np 1 " + original);
    SCOPED_TRACE(job.out + job.err);
    EXPECT_EQ(job.status, 1);
    const std::string host = own_host();
    const std::vector<std::string> said = lines_starting(job.err, "whetstone: ");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("whetstone: ranks 1 on " + host + " (", 0), 0u);
    EXPECT_NE(said[0].find(", 2 on " + host + " ("), std::string::npos);
    EXPECT_EQ(said[0].find(" 3 on "), std::string::npos);
    EXPECT_NE(said[0].find(" run another executable than rank 0 on " + host +
                           ": the SHA-256 of the file differs from rank 0's "),
              std::string::npos);
    EXPECT_EQ(job.err.find("MPI_ABORT"), std::string::npos);
    EXPECT_EQ(job.out.find("Calibrate"), std::string::npos);
    EXPECT_EQ(files(), std::set<std::string>{"changed"});
}

// Two hosts simulated on this machine: mpirun's launch agent starts each
// host's daemon in a UTS namespace of its own named as the host file says, so
// the ranks group, pin and report by those names. Both share this machine's
// CPUs, so their figures are shared too; only the names and places are
// checked. Needs root (unshare --uts); not run otherwise, except under CI.
TEST_F(ClusterRun, TwoSimulatedHostsGroupAndPinTheirOwnRanks)
{
    if (std::system("unshare --uts true >/dev/null 2>&1") != 0) {
        if (const char* ci = std::getenv("CI"); ci && std::string(ci) == "true")
            FAIL() << "unshare --uts cannot run here";
        GTEST_SKIP() << "NOT RUN: unshare --uts cannot run here (root is needed)";
    }
    write_file(
        "agent.sh",
        "#!/bin/sh\n"
        "host=$1\n"
        "shift\n"
        "exec unshare --uts sh -c 'hostname \"$0\" && exec sh -c \"$1\"' \"$host\" \"$*\"\n");
    std::filesystem::permissions("agent.sh", std::filesystem::perms::owner_all);
    write_file("hosts", "whet-node1 slots=2\nwhet-node2 slots=2\n");
    const std::string launcher = std::string(MPIEXEC) +
                                 " --allow-run-as-root --mca plm_rsh_agent \"$PWD/agent.sh\" "
                                 "--hostfile hosts -np 4 '" +
                                 WHETSTONE_BINARY + "' --mpi --seconds 0.5 --json run.json";
    const Job job = run_command("timeout -k 5 120 " + launcher);
    SCOPED_TRACE(job.out + job.err);
    ASSERT_EQ(job.status, 0);
    EXPECT_NE(job.out.find("Ranks: 4 on 2 hosts,"), std::string::npos);
    const char* hosts[] = {"whet-node1", "whet-node1", "whet-node2", "whet-node2"};
    const nlohmann::json run = nlohmann::json::parse(read_file("run.json"))["runs"][0];
    ASSERT_EQ(run["ranks"].size(), 4u);
    for (int k = 0; k < 4; ++k) {
        char start[64];
        std::snprintf(start, sizeof start, "%4d  %-28s  %d ", k, hosts[k], k % 2);
        EXPECT_EQ(lines_starting(job.out, start).size(), 1u) << start;
        EXPECT_EQ(run["ranks"][k]["host"], hosts[k]);
        // Each host's ranks take its CPUs in turn from the first.
        EXPECT_EQ(run["ranks"][k]["cpu"], k % 2);
    }
    const std::vector<std::string> notes = lines_starting(read_file("Whets.txt"), " Ranks: ");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("; hosts whet-node1 (2), whet-node2 (2)"), std::string::npos)
        << notes[0];
    EXPECT_EQ(job.out.find("share a CPU"), std::string::npos);
}

// CPU hogs pinned to one CPU, each `taskset -c CPU sh -c 'while :; do :; done'`,
// ended with SIGKILL by their own process ids however the test ends.
class CpuHogs {
public:
    CpuHogs(int cpu, int count)
    {
        const std::string list = std::to_string(cpu);
        for (int k = 0; k < count; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                const int null = open("/dev/null", O_RDWR);
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
                execlp("taskset", "taskset", "-c", list.c_str(), "sh", "-c", "while :; do :; done",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~CpuHogs()
    {
        for (pid_t pid : pids_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // Whether every hog runs, pinned to `cpu` alone (its allowed CPUs read
    // back from the kernel), within a second or so of its start.
    bool placed(int cpu) const
    {
        for (int attempt = 0; attempt < 50; ++attempt) {
            int placed = 0;
            for (pid_t pid : pids_) {
                std::ifstream status("/proc/" + std::to_string(pid) + "/status");
                std::string line, name;
                bool shell = false, pinned = false;
                while (std::getline(status, line)) {
                    if (line.rfind("Name:", 0) == 0) shell = line.find("sh") != std::string::npos;
                    if (line.rfind("Cpus_allowed_list:", 0) == 0)
                        pinned =
                            line.substr(line.find_first_not_of(" \t", 18)) == std::to_string(cpu);
                }
                if (shell && pinned) placed += 1;
            }
            if (placed == static_cast<int>(pids_.size()) && placed > 0) return true;
            usleep(20000);
        }
        return false;
    }

private:
    std::vector<pid_t> pids_;
};

// A real slowdown is still caught: three CPU hogs on rank 1's CPU leave it at
// most a quarter of that CPU, in the reported run and in the repeat alike,
// and rank 1 must be flagged slow, as an estimate (other tasks were
// runnable), while rank 0 is not. On a shared machine other work can take
// rank 0's CPU as much as the hogs take rank 1's; the ranks' own waits (the
// JSON's `waited`) tell whether the hogs slowed rank 1 beyond rank 0 (its
// share of time on its CPU under 0.6 of rank 0's in every run). A job where
// they did not says nothing and is tried again, three jobs at most; when none
// showed it, or the hogs cannot be placed, the test is NOT RUN. Linux shares
// the CPUs between sessions (autogroups) before it shares them between the
// tasks of a session, so the test takes a session of its own for itself, its
// hogs and its job, and as root raises that session's weight (nice -15): the
// other sessions' work then takes little from either rank.
TEST_F(ClusterRun, ARankSharingItsCpuWithHogsIsStillFlagged)
{
    if (setsid() != -1) std::ofstream("/proc/self/autogroup") << "-15\n";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    if (cpus.size() < 2) GTEST_SKIP() << "NOT RUN: fewer than 2 CPUs to run 2 ranks on";
    if (std::system("taskset -c 0 true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "NOT RUN: taskset cannot run here";
    // Rank 1 pins itself to the second CPU it may use.
    const int hog_cpu = cpus[1];
    const CpuHogs hogs(hog_cpu, 3);
    if (!hogs.placed(hog_cpu))
        GTEST_SKIP() << "NOT RUN: the hogs could not be pinned to CPU " << hog_cpu;

    const auto on_cpu = [](const nlohmann::json& waited) {
        return waited.is_number() ? 1 - waited.get<double>() : -1.0;
    };
    std::string seen;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const Job job =
            run_job(WHETSTONE_BINARY, 2, false, "--seconds 0.5 --json run.json", "", 300);
        SCOPED_TRACE(job.out + job.err);
        ASSERT_EQ(job.status, 0);
        const nlohmann::json run = nlohmann::json::parse(read_file("run.json"))["runs"][0];
        const nlohmann::json& rank0 = run["ranks"][0];
        const nlohmann::json& rank1 = run["ranks"][1];
        if (rank1["cpu"] != hog_cpu)
            GTEST_SKIP() << "NOT RUN: rank 1 ran on CPU " << rank1["cpu"] << ", not on the hogs' "
                         << hog_cpu;
        // The ranks' time on their CPUs in each run, and whether the hogs
        // left rank 1 clearly less than rank 0 in each.
        bool singled_out = on_cpu(rank0["waited"]) > 0 && on_cpu(rank1["waited"]) >= 0 &&
                           on_cpu(rank1["waited"]) < 0.6 * on_cpu(rank0["waited"]);
        if (run["cluster"]["repeated"] == true)
            singled_out =
                singled_out && on_cpu(rank0["repeat"]["waited"]) > 0 &&
                on_cpu(rank1["repeat"]["waited"]) >= 0 &&
                on_cpu(rank1["repeat"]["waited"]) < 0.6 * on_cpu(rank0["repeat"]["waited"]);
        seen += "job " + std::to_string(attempt) + ": rank 0 waited " + rank0["waited"].dump() +
                ", rank 1 waited " + rank1["waited"].dump() + "; ";
        std::filesystem::remove("Whets.txt");
        if (!singled_out) continue;

        EXPECT_EQ(run["cluster"]["repeated"], true);
        EXPECT_EQ(run["cluster"]["slow_ranks"], nlohmann::json::array({1}));
        EXPECT_EQ(rank1["slow"], true);
        EXPECT_EQ(rank1["estimate"], true);
        EXPECT_GT(rank1["repeat"]["below_median"].get<double>(), 0.1);
        EXPECT_EQ(rank0["slow"], false);
        const std::string line = "Rank 1 on " + own_host() + ": ";
        const std::vector<std::string> named = lines_starting(job.out, line);
        ASSERT_EQ(named.size(), 1u);
        EXPECT_NE(named[0].find(" in the repeat (estimate: other tasks were runnable)"),
                  std::string::npos)
            << named[0];
        return;
    }
    GTEST_SKIP() << "NOT RUN: other work on this machine slowed rank 0 as much as the hogs "
                    "slowed rank 1 in every job ("
                 << seen << ")";
}

// A rank of another build (another version) beside rank 0: the job ends
// with rank 0's message naming that rank and its host, before anything runs
// or any file is made.
TEST_F(ClusterRun, ARankOfAnotherBuildIsRefused)
{
    const std::string launcher = std::string(MPIEXEC) + " --allow-run-as-root --oversubscribe";
    const Job job = run_command("timeout -k 5 60 " + launcher + " -np 1 '" + WHETSTONE_BINARY +
                                "' --mpi --seconds 0.5 : -np 1 '" + WHETSTONE_OTHER_BUILD +
                                "' --mpi --seconds 0.5");
    SCOPED_TRACE(job.out + job.err);
    EXPECT_NE(job.status, 0);
    EXPECT_NE(job.status, 124);
    EXPECT_NE(job.err.find("whetstone: rank 1 on " + own_host() +
                           " runs another build than rank 0 on " + own_host()),
              std::string::npos);
    EXPECT_NE(job.err.find("-other"), std::string::npos);
    EXPECT_EQ(job.err.find("MPI_ABORT"), std::string::npos);
    EXPECT_EQ(job.out.find("Calibrate"), std::string::npos);
    EXPECT_TRUE(files().empty());
}

}  // namespace
