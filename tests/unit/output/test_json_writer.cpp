// The JSON document's dates: ISO 8601 with an offset a reader takes.
#include "output/json_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

using namespace whetstone;

namespace {

#if !defined(_WIN32)
// The local time of `zone` (a TZ value) at a fixed moment, as the document
// writes it.
std::string date_in(const char* zone)
{
    const char* before = std::getenv("TZ");
    const std::string kept = before ? before : "";
    setenv("TZ", zone, 1);
    tzset();
    const std::string text = iso_8601_local(1798761600);  // 2027-01-01T00:00:00Z
    if (before)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    return text;
}
#endif

TEST(JsonDate, OffsetsAReaderTakes)
{
#if defined(_WIN32)
    GTEST_SKIP() << "TZ rules of POSIX";
#else
    EXPECT_EQ(date_in("UTC"), "2027-01-01T00:00:00+00:00");
    EXPECT_EQ(date_in("UTC-5:30"), "2027-01-01T05:30:00+05:30");
    EXPECT_EQ(date_in("UTC+8"), "2026-12-31T16:00:00-08:00");
    // An offset of a day or more is no ISO 8601 offset: the moment in UTC.
    for (const char* zone : {"UTC-99", "UTC+99", "UTC-24", "UTC+24"})
        EXPECT_EQ(date_in(zone), "2027-01-01T00:00:00+00:00") << zone;
    const std::regex form("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-]"
                          "(0[0-9]|1[0-9]|2[0-3]):[0-5][0-9]");
    for (const char* zone : {"UTC-23:59", "UTC+23:59", "UTC-12"})
        EXPECT_TRUE(std::regex_match(date_in(zone), form)) << zone << " " << date_in(zone);
#endif
}

}  // namespace
