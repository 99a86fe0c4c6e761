// One real run of the benchmark as shipped, in a scratch directory: the
// console it prints and the report it appends.
#include "test_support.h"

#include <sched.h>

#include <regex>
#include <sstream>
#include <vector>

namespace {

// Runs the benchmark program through the shell and checks its console text and the report it adds
// to Whets.txt. Both tests redirect output to files in the fixture's fresh current directory, read
// them back and match them with fixed strings and regular expressions. The first walks a default
// run line by line, carrying figures from the console over to the report; the second searches a
// short threaded run for its key lines. Splitting text into lines and expanding CPU lists are done
// by two small helpers, and the allowances for emulation come from the support headers.
std::vector<std::string> lines_of(const std::string& text, const std::string& separator)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos;
         start = at + separator.size())
        lines.push_back(text.substr(start, at - start));
    // What follows the last separator is kept even when empty, so "a\nb\n" gives "a", "b" and "",
    // and an empty text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

// The CPUs a list such as "0,1" or "0-14,16" names, in its order.
std::vector<int> cpus_named(const std::string& list)
{
    std::vector<int> cpus;
    std::stringstream items(list);
    for (std::string item; std::getline(items, item, ',');) {
        const size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        // An item without a dash names a single CPU, so "16" gives first = last = 16, while "0-14"
        // gives 0 and 14, both ends included.
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int cpu = first; cpu <= last; ++cpu) cpus.push_back(cpu);
    }
    return cpus;
}

class EndToEnd : public ScratchDirectory {};

TEST_F(EndToEnd, RealRunPrintsTheTableAndAppendsAWellFormedReport)
{
    // These 16 bytes must still open the file after the run, which shows that the report was
    // appended and did not overwrite it.
    write_file("Whets.txt", "earlier report\r\n");
    const std::string command = whetstone_program() + " >console.txt 2>errors.txt </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(read_file("errors.txt"), "");

    const std::vector<std::string> console = lines_of(read_file("console.txt"), "\n");
    // The cursor into the console lines: each check moves it on by one, so the checks must stay in
    // the order of the printed lines.
    size_t i = 0;
    EXPECT_EQ(console[i++], "");
    EXPECT_EQ(console[i++], " Double Precision C/C++ Whetstone Benchmark Optimised ");
    EXPECT_EQ(console[i++], "");
    EXPECT_EQ(console[i++], "Calibrate");
    // The number of calibration lines varies with the machine, so they are consumed by pattern and
    // only their count is bounded.
    const std::regex attempt(R"( {6,}\d+\.\d\d Seconds +\d+   Passes \(x 100\))");
    int attempts = 0;
    while (i < console.size() && std::regex_match(console[i], attempt)) ++i, ++attempts;
    EXPECT_GE(attempts, 1);
    EXPECT_LE(attempts, 10);
    EXPECT_EQ(console[i++], "");
    std::smatch match;
    ASSERT_TRUE(
        std::regex_match(console[i++], match, std::regex(R"(Use (\d+)  passes \(x 100\))")));
    // Read before `match` is used again for the MWIPS line. The figure counts hundreds of passes.
    const double passes = std::stod(match[1]);
    EXPECT_EQ(console[i++], "");
    EXPECT_EQ(console[i++], " Double Precision C/C++ Whetstone Benchmark Optimised");
    EXPECT_EQ(console[i++], "");
    EXPECT_EQ(console[i++], "");
    EXPECT_EQ(console[i++],
              "Loop content                  Result              MFLOPS      MOPS   Seconds");
    EXPECT_EQ(console[i++], "");
    // Each entry is the first 47 columns of its line: 22 for the name, 20 for the signed result
    // and 5 blanks.
    const char* loops[8] = {
        "N1 floating point     -1.12398255667391900     ",
        "N2 floating point     -1.12187079889284400     ",
        "N3 if then else        1.00000000000000000     ",
        "N4 fixed point        12.00000000000000000     ",
        "N5 sin,cos etc.        0.49902937281515140     ",
        "N6 floating point      0.99999987890802820     ",
        "N7 assignments         3.00000000000000000     ",
        "N8 exp,sqrt etc.       0.75100163018457870     ",
    };
    double total_seconds = 0;
    for (const char* start : loops) {
        const std::string& line = console[i++];
        EXPECT_EQ(line.size(), 75u) << line;
        // `start[1]` is the digit after the N. Under emulation the first 23 columns, up to the
        // sign, must still match exactly, and the 19 after them are compared as a number.
        if (start[1] == '5' && running_emulated()) {
            EXPECT_EQ(line.substr(0, 23), std::string(start, 23));
            EXPECT_TRUE(n5_close_enough(std::stod(line.substr(23, 19)), 0.49902937281515140))
                << "EMULATED: " << line;
        } else {
            EXPECT_EQ(line.substr(0, 47), start);
        }
        // The last nine of the 75 columns hold the loop's seconds.
        total_seconds += std::stod(line.substr(66));
    }
    EXPECT_EQ(console[i++], "");
    ASSERT_TRUE(std::regex_match(console[i++], match,
                                 std::regex(R"(MWIPS {12} {20,}(\d+\.\d{3}) +(\d+\.\d{3}))")));
    const double mwips = std::stod(match[1]), seconds = std::stod(match[2]);
    // The sum is built from printed, rounded figures, so it can differ slightly from the printed
    // total.
    EXPECT_NEAR(seconds, total_seconds, 0.01);
    EXPECT_GT(seconds, 5.0);  // scaled to about ten seconds
    // Recomputes the rating from the passes: 5000 (x 100) in 10 seconds gives 500000 / 100 = 5000
    // MWIPS, here accepted within 0.2 percent, or 10.
    EXPECT_NEAR(mwips, passes * 100 / (seconds * 10), mwips * 0.002);

    const std::string report = read_file("Whets.txt");
    // Fatal on a mismatch, because the `substr(16)` below would throw on a shorter file.
    ASSERT_EQ(report.substr(0, 16), "earlier report\r\n");
    EXPECT_TRUE(only_crlf_line_breaks(report));
    const std::vector<std::string> lines = lines_of(report.substr(16), "\r\n");
    ASSERT_EQ(lines.size(), 15u);  // the last is what follows the final line break
    EXPECT_EQ(lines[0], " ********************************************************");
    EXPECT_EQ(lines[1], "");
    EXPECT_TRUE(std::regex_match(
        lines[2],
        std::regex(R"( Whetstone Double Precision Benchmark Optimised via C/C\+\+ )"
                   R"((Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d \d{4})")))
        << lines[2];
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4],
              " MFLOPS    Vax  MWIPS MFLOPS MFLOPS MFLOPS    Cos    Exp  Fixpt     If  Equal");
    EXPECT_EQ(lines[5],
              "  Gmean   MIPS            1      2      3    MOPS   MOPS   MOPS   MOPS   MOPS");
    EXPECT_TRUE(std::regex_match(lines[6], std::regex(R"(( {0,6}\d+(\.\d+)?){11})"))) << lines[6];
    // Eleven figures of seven columns each.
    EXPECT_EQ(lines[6].size(), 77u);
    char figure[16];
    // Fewer decimals the larger the figure (an emulator's MWIPS may be below 10).
    std::snprintf(figure, sizeof figure,
                  mwips > 100  ? "%7.0f"
                  : mwips > 10 ? "%7.1f"
                  : mwips > 1  ? "%7.2f"
                               : "%7.3f",
                  mwips);
    // MWIPS is the third column, so it starts at 14. The console's figure, formatted again, must
    // equal it: 85.31 becomes "   85.3".
    EXPECT_EQ(lines[6].substr(14, 7), figure);
    EXPECT_EQ(lines[7], "");
    EXPECT_TRUE(is_own_results_self_check(lines[8]));
    EXPECT_EQ(lines[9], "");
    // Searching backwards from position 0 can match only there, so this tests the prefix.
    EXPECT_EQ(lines[10].rfind(" Linux Version ", 0), 0u) << lines[10];
#if defined(__aarch64__)
    // The implementer's name, HWCAP and MIDR; the clock with its source, or 0 MHz.
    EXPECT_TRUE(std::regex_match(
        lines[11],
        std::regex(R"( CPU [A-Za-z0-9 ]+, Features Code [0-9A-F]{8}, Model Code [0-9A-F]{8}, )"
                   R"((0 MHz|[1-9]\d* MHz \((cpufreq maximum|timed additions)\)))")))
        << lines[11];
#else
    // The name field is twelve characters wide and may not start with a blank; unlike the branch
    // above, a clock of 0 MHz fails.
    EXPECT_TRUE(std::regex_match(
        lines[11],
        std::regex(
            R"( CPU \S.{11}, Features Code [0-9A-F]{8}, Model Code [0-9A-F]{8}, [1-9]\d* MHz)")))
        << lines[11];
#endif
    EXPECT_TRUE(std::regex_match(lines[12], std::regex(R"( Memory [1-9]\d* KB, Free \d+ KB)")))
        << lines[12];
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(lines[14], "");
}

// A short real threaded run on every CPU this process may use: the threads
// are really pinned and started, each really runs the loops, and each one's
// results pass the self-check.
TEST_F(EndToEnd, ThreadsOnEveryUsableCpuEachPassTheSelfCheck)
{
    // The child started through the shell inherits this affinity mask, so "all" should mean the
    // same CPUs to it.
    cpu_set_t mask;
    ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
    std::vector<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask)) usable.push_back(cpu);
    const int count = static_cast<int>(usable.size());
    const std::string command =
        whetstone_program() + " --threads all --seconds 0.5 >console.txt 2>errors.txt </dev/null";
    // Accepts status 3 as well under emulation, where the self-check may name test 5.
    ASSERT_TRUE(run_ended_well(std::system(command.c_str())));
    EXPECT_EQ(read_file("errors.txt"), "");
    const std::string console = read_file("console.txt");
    // The list may name a run of CPUs by its ends ("0-14"): the CPUs it names
    // are every usable one, in order.
    std::smatch named;
    ASSERT_TRUE(std::regex_search(
        console, named,
        std::regex("\nThreads: " + std::to_string(count) + " on CPUs ([0-9,-]+), [0-9]+ passes")))
        << console;
    EXPECT_EQ(cpus_named(named[1]), usable) << named[1];
    const std::regex thread_line(R"(Thread (\d+), CPU (\d+) +(\d+\.\d{3}) +(\d+\.\d{3}))");
    int threads = 0;
    for (auto it = std::sregex_iterator(console.begin(), console.end(), thread_line);
         it != std::sregex_iterator(); ++it) {
        ++threads;
        // Threads must be listed from 1 upwards without a gap.
        EXPECT_EQ(std::stoi((*it)[1]), threads);
        EXPECT_GT(std::stod((*it)[3]), 0.0);
    }
    EXPECT_EQ(threads, count);
    // Under an emulator N5 may differ in its last digits, in every thread
    // alike: then test 5 alone may be named, each time within the stated digits.
    const std::regex test_line(R"( ?Test \d+ Non-standard result was[^\r\n]*)");
    int differing = 0;
    for (const std::string& text : {console, read_file("Whets.txt")}) {
        for (auto it = std::sregex_iterator(text.begin(), text.end(), test_line);
             it != std::sregex_iterator(); ++it) {
            ++differing;
            std::string line = it->str();
            // The self-check helper expects the report's leading blank, which the pattern leaves
            // optional.
            if (line[0] != ' ') line = " " + line;
            EXPECT_TRUE(is_own_results_self_check(line)) << line;
        }
    }
    // On real hardware the success message is required whatever was counted; only an emulated run
    // with differing lines is excused.
    if (differing == 0 || !running_emulated()) {
        EXPECT_NE(console.find("\nEvery thread's numeric results were as expected\n"),
                  std::string::npos);
    } else {
        std::printf("EMULATED: %d self-check lines name test 5 within %d decimals\n", differing,
                    n5_emulated_decimals);
    }

    const std::string report = read_file("Whets.txt");
    // The three lines must follow one another directly and end with a blank line. The CPU list is
    // the console's own text, and holding only digits, commas and dashes it needs no escaping in
    // the pattern.
    EXPECT_TRUE(std::regex_search(
        report,
        std::regex("\r\n Non-standard target time: 0.5 seconds per run, not 10\r\n"
                   " Threads: " +
                   std::to_string(count) + " on CPUs " + named[1].str() +
                   R"(; total \d+\.\d MWIPS, single-thread \d+\.\d MWIPS, scaling \d\.\d{3}\r\n)"
                   R"( Verdict: estimate: target time 0\.5 s, under 10 s[^\r\n]*\r\n\r\n)")))
        << report;
    if (differing == 0 || !running_emulated()) {
        EXPECT_NE(report.find("\r\n\r\n Numeric results were as expected\r\n\r\n"),
                  std::string::npos);
        EXPECT_EQ(report.find("results differed"), std::string::npos);
    }
}

}  // namespace
