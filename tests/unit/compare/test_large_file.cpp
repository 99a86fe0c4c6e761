// A results file of 100 MB, made here in a scratch directory: read line by
// line in bounded memory, every report found, the text between them skipped
// as one piece.
#include "compare_support.h"
#include "test_support.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <fstream>

using namespace whetstone;

namespace {

long peak_kilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class LargeFile : public ScratchDirectory {};

TEST_F(LargeFile, HundredMegabytesReadInBoundedMemory)
{
    const std::string report = crlf(ReportText().text());
    const size_t megabyte = 1 << 20;
    size_t reports_written = 0;
    {
        std::ofstream out("Whets.txt", std::ios::binary);
        // 41 MB of reports, then 40 MB of lines that are no report, one line
        // of 20 MB with no line break, and a last report.
        std::string block;
        while (block.size() + report.size() <= megabyte) block += report;
        for (int i = 0; i < 41; ++i) out << block;
        reports_written = 41 * (block.size() / report.size());
        std::string junk;
        while (junk.size() < megabyte)
            junk += "0123456789 not a report line, but the notes of some lab\r\n";
        for (int i = 0; i < 40; ++i) out << junk;
        const std::string long_line(megabyte, 'z');
        for (int i = 0; i < 20; ++i) out << long_line;
        out << "\r\n" << report;
        ASSERT_TRUE(out.good());
    }
    ASSERT_GE(std::filesystem::file_size("Whets.txt"), 100 * megabyte);

    const long before = peak_kilobytes();
    size_t reports = 0;
    double mwips_sum = 0;
    std::vector<ReadWarning> warnings;
    const Fallible failure = read_results_file(
        "Whets.txt",
        [&](StoredReport&& stored) {
            ++reports;
            mwips_sum += stored.figures[mwips_figure];
        },
        [&](const ReadWarning& warning) { warnings.push_back(warning); });
    const long grown = peak_kilobytes() - before;
    std::printf("%zu reports and %zu warning(s) from %ju bytes; peak memory grew by %ld KB\n",
                reports, warnings.size(),
                static_cast<uintmax_t>(std::filesystem::file_size("Whets.txt")), grown);

    EXPECT_FALSE(failure) << failure->message;
    EXPECT_EQ(reports, reports_written + 1);
    EXPECT_EQ(mwips_sum, 3672.0 * (reports_written + 1));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].line, static_cast<long>(reports_written * 14 + 1));
    EXPECT_LT(grown, 16 * 1024) << "peak memory grew by " << grown << " KB";
}

}  // namespace
