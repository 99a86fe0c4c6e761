// The text of the report's three system lines, each with its format and its
// parse side by side: the run writes them with the one, compare reads them
// back with the other, so the two never drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace whetstone {

// What the clock figure of the processor line rests on. The time-stamp
// counter (x86) is not named in the line; the ARM64 sources are, after it.
enum class ClockSource { none, time_stamp_counter, cpufreq_maximum, timed_additions };

// The name of a clock source, as the JSON document's context gives it:
// "none", "time-stamp counter", "cpufreq maximum", "timed additions".
const char* clock_source_name(ClockSource source);
std::optional<ClockSource> clock_source_from_name(const char* name);

// The processor line in one of its forms:
//   identified " CPU GenuineIntel, Features Code 1F8BFBFF, Model Code 000C06F2, 2100 MHz"
//              " CPU ARM, Features Code 0000FFFF, Model Code 410FD4F1, 2011 MHz (timed additions)"
//   type       " CPU Type 80486" (a processor without CPUID)
//   other      any other line that starts " CPU " (another program's, an older one's)
enum class CpuLineForm { identified, type, other };

const size_t system_line_size = 200;

struct CpuLine {
    CpuLineForm form = CpuLineForm::other;
    char vendor[system_line_size] = {};  // identified: CPUID's vendor or the MIDR implementer
    uint32_t features_code = 0;
    uint32_t model_code = 0;
    uint32_t mhz = 0;
    ClockSource clock_source = ClockSource::none;
    char type[system_line_size] = {};  // type: "80486"
};

void format_cpu_line(const CpuLine& cpu, char* out, size_t size);
// The clock part of the identified form: "2100 MHz", "2011 MHz (timed additions)".
void format_cpu_clock(const CpuLine& cpu, char* out, size_t size);
// What tells one processor from another, without the clock, which changes
// from run to run: "CPU GenuineIntel, Features Code 1F8BFBFF, Model Code
// 000C06F2", "CPU Type 80486"; the line itself, trimmed, in the other form.
void format_cpu_identity(const CpuLine& cpu, char* out, size_t size);
// Not a processor line at all (it does not start " CPU "): nothing.
std::optional<CpuLine> parse_cpu_line(const char* line);

// " Linux Version 6.18, build 44, Debian GNU/Linux 12 (bookworm)": the
// system's name (with its leading blank), its version, the build text
// ("build 44," or "") and the rest.
void format_os_line(const char* name, int major, int minor, const char* build_text,
                    const char* rest, char* out, size_t size);
struct OsLine {
    char name[system_line_size] = {};     // "Linux", "Windows NT"
    char version[system_line_size] = {};  // "6.18"
};
// Not an operating-system line (no " Version "): nothing.
std::optional<OsLine> parse_os_line(const char* line);

// " Memory 24731344 KB, Free 22587576 KB".
void format_memory_line(uint64_t total_kb, uint64_t free_kb, char* out, size_t size);
struct MemoryLine {
    uint64_t total_kb = 0;
    uint64_t free_kb = 0;
};
// Not a memory line (no " Memory " at its start and " KB, Free " in it): nothing.
std::optional<MemoryLine> parse_memory_line(const char* line);

}  // namespace whetstone
