// Helpers shared by the unit tests.
#pragma once

#include "emulation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#if defined(__i386__) || defined(__x86_64__)
// The x87 control word: precision control in bits 8 and 9 (10 binary is 53
// bits, 11 is 64), rounding control in bits 10 and 11, exception masks below.
inline uint16_t x87_control_word()
{
    uint16_t control;
    asm volatile("fnstcw %0" : "=m"(control));
    return control;
}

inline void set_x87_control_word(uint16_t control)
{
    asm volatile("fldcw %0" : : "m"(control));
}

// What the C runtimes start with: 64-bit precision, to nearest, all masked.
const uint16_t x87_runtime_start = 0x037F;
// What the run needs where double arithmetic is on the x87: 53-bit precision.
const uint16_t x87_double_precision = 0x027F;
#endif

// The self-check line of the loops' own results: that they were as expected,
// or under emulation (emulation.h) that test 5 alone differs, and only in the
// digits beyond those checked there.
inline ::testing::AssertionResult is_own_results_self_check(const std::string& line)
{
    if (line == " Numeric results were as expected") return ::testing::AssertionSuccess();
    static const std::regex test_5(
        R"( Test 5 Non-standard result was +(\d\.\d{17}) instead of +0\.49902937281515140)");
    std::smatch match;
    if (running_emulated() && std::regex_match(line, match, test_5) &&
        n5_close_enough(std::stod(match[1]), 0.49902937281515140))
        return ::testing::AssertionSuccess() << "EMULATED: " << line;
    return ::testing::AssertionFailure()
           << "self-check [" << line << "]" << (running_emulated() ? " (EMULATED)" : "");
}

#if !defined(_WIN32)
// Whether a real run with options, as std::system reports it, ended well. A
// self-check that names a test ends such a run with status 3; under an
// emulator whose x87 sine and cosine are inexact, test 5 may be named (the
// tests hold its line to is_own_results_self_check), so there 3 is accepted
// too. Anywhere else only 0.
inline bool exit_status_well(int status)
{
    return status == 0 || (running_emulated() && status == 3);
}
inline bool run_ended_well(int raw)
{
    return exit_status_well(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
}
#endif

inline double from_bits(uint64_t bits)
{
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The double-precision answers of tests 1 to 8 after one pass, as bit
// patterns written here rather than taken from the program: results that
// pass every self-check line.
const uint64_t answer_set_2[9] = {0,
                                  0xBFF1FBD5222305EF,
                                  0xBFF1F32ECB795085,
                                  0x3FF0000000000000,
                                  0x4028000000000000,
                                  0x3FDFF018E4FF0181,
                                  0x3FEFFFFFBEFD3F02,
                                  0x4008000000000000,
                                  0x3FE80834921C559F};

inline uint64_t to_bits(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The neighbouring double `steps` units in the last place away from `value`.
inline double ulp_step(double value, int steps)
{
    return from_bits(to_bits(value) + static_cast<int64_t>(steps));
}

// Every CR is followed by LF and every LF follows a CR: line breaks written once, as CR LF.
inline bool only_crlf_line_breaks(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) return false;
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return false;
    }
    return true;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Each test runs in a fresh, empty current directory of its own, where the
// program finds (or creates) its results file.
class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = std::filesystem::current_path();
        std::random_device random;
        directory_ =
            std::filesystem::temp_directory_path() /
            ("whetstone-test-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(directory_);
        std::filesystem::current_path(directory_);
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    std::filesystem::path previous_;
    std::filesystem::path directory_;
};

#ifdef WHETSTONE_BINARY
// The shipped program as a shell command word. A cross build's tests run
// under its emulator, but the shell they start the program from is the
// machine's own, which cannot run it directly: the emulator is named first.
inline std::string whetstone_program()
{
#ifdef WHETSTONE_EMULATOR
    return std::string("'") + WHETSTONE_EMULATOR + "' '" + WHETSTONE_BINARY + "'";
#else
    return std::string("'") + WHETSTONE_BINARY + "'";
#endif
}
#endif
