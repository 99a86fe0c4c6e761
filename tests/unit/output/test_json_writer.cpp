// The JSON document's program, context and settings as the writer puts them
// from the records it is given: the build's identity, the system lines beside
// the fields they were made from, the clock's source on each target.
#include "output/json_writer.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace whetstone;
using nlohmann::json;

namespace {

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
        EXPECT_EQ(doc["context"]["memory"], json({{"total_kb", 24731344}, {"free_kb", 1}}));
    }
}

TEST(JsonWriter, SettingsAsGiven)
{
    JsonSettings settings;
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
    EXPECT_FALSE(doc.contains("interrupted"));
    EXPECT_FALSE(doc.contains("repeat_auto"));
}
