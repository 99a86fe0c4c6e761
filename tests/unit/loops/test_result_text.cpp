// The "%24.17f" text of results and expected answers: 16 significant digits
// formed in double precision, then zeros.
#include "loops/loops.h"
#include "test_support.h"

#include <cmath>
#include <limits>

using namespace whetstone;

namespace {

// Returns the text that format_result_text writes for one value, after checking that it ends
// inside the buffer.
std::string result_text(double value)
{
    char out[result_text_size];
    // The '#' filling leaves no stray zero byte in the array, so a terminator found there was
    // written by the call below.
    std::memset(out, '#', sizeof out);
    format_result_text(value, out);
    EXPECT_LT(std::strlen(out), static_cast<size_t>(result_text_size));
    return out;
}

// Each value is held as its bit pattern, so the double tested is exact and owes nothing to how a
// decimal literal is read.
struct TextCase {
    uint64_t bits;
    const char* text;
};

// The sixteen digits count from the first nonzero one: 1.12398255667391900 has fifteen after the
// point and two filling zeros, while 0.49902937281515140 has sixteen and one zero.
TEST(ResultText, ExpectedAnswersOfBothSets)
{
    const TextCase cases[] = {
        // double-precision answers
        {0xBFF1FBD5222305EF, "    -1.12398255667391900"},
        {0xBFF1F32ECB795085, "    -1.12187079889284400"},
        {0x3FF0000000000000, "     1.00000000000000000"},
        {0x4028000000000000, "    12.00000000000000000"},
        {0x3FDFF018E4FF0181, "     0.49902937281515140"},
        {0x3FEFFFFFBEFD3F02, "     0.99999987890802820"},
        {0x4008000000000000, "     3.00000000000000000"},
        {0x3FE80834921C559F, "     0.75100163018457870"},
        // single-precision answers
        {0xBFF1FEFA1FFFFFFF, "    -1.12475025653839100"},
        {0xBFF1F6C620000000, "    -1.12274754047393800"},
        {0x3FDFF0611FFFFFFF, "     0.49904659390449520"},
        {0x3FEFFFFFC0000000, "     0.99999988079071040"},
        {0x3FE8091500000000, "     0.75110864639282230"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(result_text(from_bits(c.bits)), c.text) << std::hex << c.bits;
}

TEST(ResultText, LoopResultsOneStepFromTheirAnswersReadAsTheAnswers)
{
    // The loops give N2 and N6 one double step from the stored answers; a
    // correctly rounded 17-decimal conversion would tell them apart.
    EXPECT_EQ(result_text(ulp_step(from_bits(0xBFF1F32ECB795085), 1)), "    -1.12187079889284400");
    // Near 1.12 a double step is about 2.2e-16 and the sixteenth digit is worth 1e-15, so both
    // neighbours can share the text of the answer.
    EXPECT_EQ(result_text(ulp_step(from_bits(0xBFF1F32ECB795085), -1)), "    -1.12187079889284400");
    EXPECT_EQ(result_text(ulp_step(from_bits(0x3FEFFFFFBEFD3F02), -1)), "     0.99999987890802820");
}

TEST(ResultText, NeighboursThatReachTheSixteenthDigitDiffer)
{
    // The exact value is 0.99999999999999988898, which correct rounding to sixteen digits would
    // end in 9. The expected 8 pins the digits as double arithmetic forms them.
    EXPECT_EQ(result_text(ulp_step(1.0, -1)), "     0.99999999999999980");
    EXPECT_EQ(result_text(ulp_step(from_bits(0x3FDFF018E4FF0181), 1)), "     0.49902937281515150");
    EXPECT_EQ(result_text(ulp_step(from_bits(0x3FEFFFFFBEFD3F02), 1)), "     0.99999987890802840");
    EXPECT_EQ(result_text(ulp_step(from_bits(0x3FE80834921C559F), -1)), "     0.75100163018457860");
    EXPECT_EQ(result_text(ulp_step(from_bits(0x3FE80834921C559F), 1)), "     0.75100163018457880");
}

TEST(ResultText, ZerosSignsAndDigitBoundaries)
{
    // Negative zero keeps its sign, and the value just below 0.1 carries over to read as 0.1.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "     0.00000000000000000"},
        {-0.0, "    -0.00000000000000000"},
        {0.5, "     0.50000000000000000"},
        {-3.0, "    -3.00000000000000000"},
        {9.999999999999998, "     9.99999999999999800"},
        {10.0, "    10.00000000000000000"},
        {0.1, "     0.10000000000000000"},
        {0.09999999999999999, "     0.10000000000000000"},
        {0.01234, "     0.01234000000000000"},
        {1e-20, "     0.00000000000000000"},
        {12345.678, " 12345.67800000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(result_text(c.value), c.text) << c.value;
}

TEST(ResultText, TextsThatWouldNotFitTakeTheExponentForm)
{
    // The widest texts that still fit: 29 characters.
    EXPECT_EQ(result_text(99999999999.99998), "99999999999.99998000000000000");
    // The sign takes a column, so a negative value has room for ten digits before the point where
    // a positive one has eleven.
    EXPECT_EQ(result_text(-9999999999.999998), "-9999999999.99999800000000000");
    // One step further they would not: written in 24 columns in exponent form.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1e11, "   1.000000000000000e+11"},
        {-1e10, "  -1.000000000000000e+10"},
        {-1.7976931348623157e308, " -1.797693134862316e+308"},
        {std::numeric_limits<double>::infinity(), "                     inf"},
        {-std::numeric_limits<double>::infinity(), "                    -inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(result_text(c.value), c.text) << c.value;
    // Searching for the word at column 21 accepts a NaN printed with or without a sign, still
    // ending at column 24.
    EXPECT_EQ(result_text(std::nan("")).find("nan"), 21u);
}

}  // namespace
