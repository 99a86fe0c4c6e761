// The JSON document's program, context and settings as the writer puts them
// from the records it is given: the build's identity, the system lines beside
// the fields they were made from, the clock's source on each target; the
// dates, ISO 8601 with an offset a reader takes.
#include "output/json_writer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <regex>
#include <string>

using namespace whetstone;
using nlohmann::json;

namespace {

// Fills the writer's records by hand, has it produce the document and compares the parsed result
// with the fields expected. Context, program and settings are checked in separate tests that go
// through one helper, which passes no runs. The dates are checked apart from the document, by
// formatting one fixed moment under different TZ values. Objects are mostly compared whole, so a
// missing, extra or renamed key fails as surely as a wrong value.
JsonContext context_with(const char* vendor, uint32_t features, uint32_t model, uint32_t mhz,
                         ClockSource source)
{
    JsonContext context;
    SystemDescription& system = context.system;
    std::snprintf(system.cpu_vendor, sizeof system.cpu_vendor, "%s", vendor);
    system.features_code = features;
    system.model_code = model;
    system.cpu_mhz = mhz;
    system.clock_source = source;
    std::strcpy(system.cpu_line, " CPU ...");
    system.os_version.dwMajorVersion = 6;
    system.os_version.dwMinorVersion = 18;
    system.memory_status.ullTotalPhys = uint64_t{24731344} << 10;
    system.memory_status.ullAvailPhys = uint64_t{1} << 10;
    return context;
}

json document(const JsonProgram& program, const JsonContext& context,
              const JsonSettings& settings = {})
{
    return json::parse(results_json(program, context, settings, {}, nullptr));
}

// The dates.
#if !defined(_WIN32)
// The local time of `zone` (a TZ value) at a fixed moment, as the document
// writes it.
std::string date_in(const char* zone)
{
    const char* before = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be good once setenv has
    // changed the variable.
    const std::string kept = before ? before : "";
    setenv("TZ", zone, 1);
    // The C library takes up the new TZ here; it is called again after the old value is back, so
    // that later tests see the zone they started with.
    tzset();
    const std::string text = iso_8601_local(1798761600);  // 2027-01-01T00:00:00Z
    // An unset TZ is put back as unset, since an empty one is a different setting.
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
    // POSIX counts offsets west of Greenwich as positive, so the signs turn round: "UTC-5:30" is
    // five and a half hours ahead, and "UTC+8" falls on the evening before.
    EXPECT_EQ(date_in("UTC-5:30"), "2027-01-01T05:30:00+05:30");
    EXPECT_EQ(date_in("UTC+8"), "2026-12-31T16:00:00-08:00");
    // An offset of a day or more is no ISO 8601 offset: the moment in UTC.
    for (const char* zone : {"UTC-99", "UTC+99", "UTC-24", "UTC+24"})
        EXPECT_EQ(date_in(zone), "2027-01-01T00:00:00+00:00") << zone;
    // The hours stop at 23 and the minutes at 59, so an offset of a day or more cannot match.
    const std::regex form("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}[+-]"
                          "(0[0-9]|1[0-9]|2[0-3]):[0-5][0-9]");
    // One minute short of a day, either way, is the edge just inside the limit; only the form is
    // checked here, not the time itself.
    for (const char* zone : {"UTC-23:59", "UTC+23:59", "UTC-12"})
        EXPECT_TRUE(std::regex_match(date_in(zone), form)) << zone << " " << date_in(zone);
#endif
}

}  // namespace

TEST(JsonWriter, TheBuildNamesHowN5AndN8AreComputed)
{
    const JsonProgram program{"1.2.0", "GNU 12.2.0", "-O3", "x86_64-linux-gnu", "double-double"};
    const json doc = document(program, context_with("", 0, 0, 0, ClockSource::none));
    EXPECT_EQ(doc["program"], json({{"name", "whetstone"},
                                    {"version", "1.2.0"},
                                    {"compiler", "GNU 12.2.0"},
                                    {"flags", "-O3"},
                                    {"target", "x86_64-linux-gnu"},
                                    {"extended_precision", "double-double"}}));
}

TEST(JsonWriter, TheProcessorsFieldsWithTheClocksSourceOnEachTarget)
{
    // The rows pair each clock source with the name the document gives it; the last has zero codes
    // and speed, which are still written out and not dropped.
    const struct {
        const char* vendor;
        uint32_t features, model, mhz;
        ClockSource source;
        const char* source_name;
    } cases[] = {
        {"GenuineIntel", 0x1F8BFBFF, 0x000C06F2, 2100, ClockSource::time_stamp_counter,
         "time-stamp counter"},
        {"ARM", 0x0119FFFF, 0x410FD4F1, 2011, ClockSource::timed_additions, "timed additions"},
        {"Apple", 0x0119FFFF, 0x611F0221, 3204, ClockSource::cpufreq_maximum, "cpufreq maximum"},
        {"Unknown", 0, 0, 0, ClockSource::none, "none"},
    };
    for (const auto& c : cases) {
        const json doc = document({}, context_with(c.vendor, c.features, c.model, c.mhz, c.source));
        // Eight hexadecimal digits and the closing null. The codes are expected as text padded
        // with zeros, so 0x000C06F2 is "000C06F2" and 0 is "00000000".
        char features[9], model[9];
        std::snprintf(features, sizeof features, "%8.8X", static_cast<unsigned>(c.features));
        std::snprintf(model, sizeof model, "%8.8X", static_cast<unsigned>(c.model));
        EXPECT_EQ(doc["context"]["cpu"], json({{"vendor", c.vendor},
                                               {"features_code", features},
                                               {"model_code", model},
                                               {"mhz", c.mhz},
                                               {"clock_source", c.source_name}}))
            << c.vendor;
        EXPECT_EQ(doc["context"]["cpu_line"], " CPU ...");
        EXPECT_EQ(doc["context"]["os"]["major"], 6);
        // The records hold bytes and the document kilobytes of 1024, so the shift by 10 made in
        // the context is undone and the original counts return.
        EXPECT_EQ(doc["context"]["memory"], json({{"total_kb", 24731344}, {"free_kb", 1}}));
    }
}

TEST(JsonWriter, SettingsAsGiven)
{
    JsonSettings settings;
    // Every value differs from the others, so two fields swapped by the writer would show.
    settings.passes = 166;
    settings.pass_scale = 100;
    settings.target_seconds = 0.5;
    settings.repeat = 3;
    settings.threads = 4;
    settings.passes_given = true;
    const json doc = document({}, context_with("ARM", 0, 0, 0, ClockSource::none), settings);
    EXPECT_EQ(doc["settings"], json({{"passes", 166},
                                     {"pass_scale", 100},
                                     {"passes_given", true},
                                     {"target_seconds", 0.5},
                                     {"repeat", 3},
                                     {"threads", 4}}));
    // These two keys are absent, not false or null, when the settings do not ask for them.
    EXPECT_FALSE(doc.contains("interrupted"));
    EXPECT_FALSE(doc.contains("repeat_auto"));
}
