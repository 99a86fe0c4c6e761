// The command line: what each option sets, and bad input refused with one
// line that names the option and exit status 2.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Parsed {
    int status;
    Options options;
    std::string out, err;
};

Parsed parse(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), "whetstone");
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    Parsed parsed;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    parsed.status = parse_options(static_cast<int>(argv.size()), argv.data(), parsed.options);
    parsed.err = testing::internal::GetCapturedStderr();
    parsed.out = testing::internal::GetCapturedStdout();
    return parsed;
}

TEST(Options, ValuesReachTheRecord)
{
    Parsed p =
        parse({"--repeat", "5", "--seconds", "2.5", "--results", "lab.txt", "--json", "r.json"});
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.repeat, 5);
    EXPECT_EQ(p.options.seconds, 2.5);
    EXPECT_EQ(p.options.results_file, "lab.txt");
    EXPECT_FALSE(p.options.no_results);
    EXPECT_EQ(p.options.json_file, "r.json");
    EXPECT_EQ(p.out + p.err, "");

    p = parse({"--no-results", "--seconds=0.5", "--repeat=1000"});
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_TRUE(p.options.no_results);
    EXPECT_EQ(p.options.seconds, 0.5);
    EXPECT_EQ(p.options.repeat, 1000);
    EXPECT_EQ(p.options.json_file, "");

    p = parse({"--seconds", "3600"});
    EXPECT_EQ(p.status, -1) << p.err;
    EXPECT_EQ(p.options.seconds, 3600);
    EXPECT_EQ(p.options.repeat, 1);
    EXPECT_EQ(p.options.results_file, "Whets.txt");
}

TEST(Options, BadInputIsOneLineNamingTheOptionAndStatusTwo)
{
    const struct {
        std::vector<std::string> arguments;
        const char* named;  // what the message must name
    } cases[] = {
        {{"--repeat", "0"}, "--repeat"},
        {{"--repeat", "-1"}, "--repeat"},
        {{"--repeat", "1e9"}, "--repeat"},
        {{"--repeat", "abc"}, "--repeat"},
        {{"--repeat", "1001"}, "--repeat"},
        {{"--repeat", "2.5"}, "--repeat"},
        {{"--repeat", "99999999999999999999"}, "--repeat"},
        {{"--repeat"}, "--repeat needs a value"},
        {{"--repeat", "2", "--repeat", "3"}, "--repeat is given more than once"},
        {{"--seconds", "2", "--json"}, "--json needs a value"},
        {{"--seconds", "0"}, "--seconds"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--seconds", "inf"}, "--seconds"},
        {{"--seconds", "-inf"}, "--seconds"},
        {{"--seconds", "0.49"}, "--seconds"},
        {{"--seconds", "3600.5"}, "--seconds"},
        {{"--seconds", "10s"}, "--seconds"},
        {{"--seconds", ""}, "--seconds"},
        {{"--results", ""}, "--results"},
        {{"--json", ""}, "--json"},
        {{"--results", "a.txt", "--no-results"}, "--no-results"},
        {{"--json", "same.txt", "--results", "same.txt"}, "same.txt"},
        {{"--json", "Whets.txt"}, "--json"},  // the default results file
        {{"--bogus"}, "--bogus"},
        {{"stray"}, "stray"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments) + " -> " + p.err);
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(std::count(p.err.begin(), p.err.end(), '\n'), 1);
        EXPECT_EQ(p.err.rfind("whetstone: ", 0), 0u);
        EXPECT_NE(p.err.find(c.named), std::string::npos);
    }
}

TEST(Options, SameFileThroughAnotherSpellingIsRefused)
{
    const std::string here = std::filesystem::current_path().string();
    const Parsed p = parse({"--json", "./out/../w.txt", "--results", here + "/w.txt"});
    EXPECT_EQ(p.status, 2) << p.err;
    // With --no-results the JSON may take any name.
    EXPECT_EQ(parse({"--json", "Whets.txt", "--no-results"}).status, -1);
}

TEST(Options, HelpShowsEveryOptionAndAnExample)
{
    const Parsed p = parse({"--help"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.err, "");
    for (const char* option :
         {"--repeat N", "--seconds S", "--results FILE", "--no-results", "--json FILE", "--version",
          "--help", "Examples:", "whetstone --repeat 5 --seconds 2"})
        EXPECT_NE(p.out.find(option), std::string::npos) << option;
}

TEST(Options, VersionGivesVersionCompilerFlagsAndTarget)
{
    const Parsed p = parse({"--version"});
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.out, version_text());
    EXPECT_EQ(p.out.rfind("whetstone 1.", 0), 0u) << p.out;
    for (const char* field : {"\ncompiler: ", "\nflags: ", "\ntarget: "})
        EXPECT_NE(p.out.find(field), std::string::npos) << p.out;
    EXPECT_NE(p.out.find("-ffp-contract=off"), std::string::npos) << p.out;
}

}  // namespace
