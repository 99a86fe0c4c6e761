/*
 * Writes the report's operating system, processor and memory lines and reads them back into
 * records. Formatters and parsers share the text pieces below, so a changed piece changes both
 * directions, and lines stored with the old wording no longer parse. A parser returns nullopt for
 * a line that is not of its kind; for one it recognises but cannot fully read, the processor and
 * memory parsers return a default record instead.
 */
#include "system_lines.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace whetstone {

namespace {

const char cpu_start[] = " CPU ";
const char cpu_type_start[] = " CPU Type ";
const char features_start[] = ", Features Code ";
const char model_start[] = ", Model Code ";
const char os_version[] = " Version ";
// The sscanf pattern in parse_memory_line spells out this piece and the next again, so they must
// change together.
const char memory_start[] = " Memory ";
const char memory_free[] = " KB, Free ";

// One row ties a source to both of its texts. The name goes through clock_source_name and
// clock_source_from_name, the suffix through format_cpu_clock and parse_identified.
struct SourceText {
    ClockSource source;
    const char* name;
    const char* suffix;  // after " MHz" in the processor line
};
// The first row doubles as the answer of text_of for a value not listed, so none must stay first.
const SourceText source_texts[] = {
    {ClockSource::none, "none", ""},
    {ClockSource::time_stamp_counter, "time-stamp counter", ""},
    {ClockSource::cpufreq_maximum, "cpufreq maximum", " (cpufreq maximum)"},
    {ClockSource::timed_additions, "timed additions", " (timed additions)"},
};

const SourceText& text_of(ClockSource source)
{
    for (const SourceText& known : source_texts)
        if (known.source == source) return known;
    return source_texts[0];
}

bool starts_with(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Copies at most size - 1 characters and terminates them: 10 characters into a buffer of 8 keep
// the first 7. A size of 0 returns early, since size - 1 would wrap round.
void copy_text(char* out, size_t size, const char* from, size_t length)
{
    if (size == 0) return;
    if (length >= size) length = size - 1;
    std::memcpy(out, from, length);
    out[length] = '\0';
}

// The text without the spaces before and after it.
void trimmed_copy(const char* line, char* out, size_t size)
{
    while (*line == ' ') ++line;
    // Measured after the leading spaces are skipped, so a line of spaces alone gives length 0 and
    // an empty copy.
    size_t length = std::strlen(line);
    while (length > 0 && line[length - 1] == ' ') --length;
    copy_text(out, size, line, length);
}

// Eight hexadecimal digits at `at`; moves `at` past them.
bool hex8_at(const char*& at, uint32_t& value)
{
    value = 0;
    // The terminator is not a digit, so a short text fails here before the loop can run past its
    // end.
    for (int k = 0; k < 8; ++k, ++at) {
        const char c = *at;
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return false;
        // Each digit moves the earlier ones up four bits: "1A" gives 1, then 16 + 10 = 26. Eight
        // digits fill the 32 bits exactly.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// Moves `at` only on a match, which lets parse_identified chain the pieces in line order.
bool text_at(const char*& at, const char* expected)
{
    if (!starts_with(at, expected)) return false;
    at += std::strlen(expected);
    return true;
}

// The identified form from " CPU " on; false for any other.
bool parse_identified(const char* line, CpuLine& cpu)
{
    // The vendor has no fixed length and may hold spaces, so its end is found by searching for the
    // piece that follows it.
    const char* features = std::strstr(line, features_start);
    if (!features) return false;
    const char* vendor = line + std::strlen(cpu_start);
    // The length cannot be negative: parse_cpu_line has checked that the line starts with " CPU ",
    // which holds no comma, so the match lies at or after the vendor.
    copy_text(cpu.vendor, sizeof cpu.vendor, vendor, static_cast<size_t>(features - vendor));
    const char* at = features + std::strlen(features_start);
    if (!hex8_at(at, cpu.features_code) || !text_at(at, model_start) ||
        !hex8_at(at, cpu.model_code) || !text_at(at, ", "))
        return false;
    // Wider than the result, so that the loop can pass UINT32_MAX by one digit without overflowing
    // and then stop; 4294967296 is read whole and rejected below.
    uint64_t mhz = 0;
    const char* digits = at;
    while (*at >= '0' && *at <= '9' && mhz <= UINT32_MAX) mhz = mhz * 10 + uint64_t(*at++ - '0');
    if (at == digits || mhz > UINT32_MAX || !text_at(at, " MHz")) return false;
    cpu.mhz = static_cast<uint32_t>(mhz);
    char rest[system_line_size];
    trimmed_copy(at, rest, sizeof rest);
    // Without a suffix the line does not name its source, so the figure decides: "3000 MHz" means
    // the time-stamp counter, "0 MHz" none.
    cpu.clock_source = cpu.mhz > 0 ? ClockSource::time_stamp_counter : ClockSource::none;
    if (rest[0] == '\0') return true;
    for (const SourceText& known : source_texts) {
        // The suffix is compared without its leading space, which trimmed_copy took off the rest.
        // Rows with an empty suffix are skipped, as + 1 would step past their terminator.
        if (known.suffix[0] != '\0' && std::strcmp(rest, known.suffix + 1) == 0) {
            cpu.clock_source = known.source;
            return true;
        }
    }
    return false;
}

}  // namespace

const char* clock_source_name(ClockSource source)
{
    return text_of(source).name;
}

// Needs an exact match and gives nullopt for an unknown name, where text_of would fall back to
// none.
std::optional<ClockSource> clock_source_from_name(const char* name)
{
    for (const SourceText& known : source_texts)
        if (std::strcmp(known.name, name) == 0) return known.source;
    return std::nullopt;
}

void format_cpu_line(const CpuLine& cpu, char* out, size_t size)
{
    if (cpu.form == CpuLineForm::type) {
        std::snprintf(out, size, "%s%s", cpu_type_start, cpu.type);
        return;
    }
    char clock[64];
    format_cpu_clock(cpu, clock, sizeof clock);
    // Codes are padded to eight digits, 0x1F as 0000001F, because hex8_at accepts no fewer.
    std::snprintf(out, size, "%s%s%s%8.8X%s%8.8X, %s", cpu_start, cpu.vendor, features_start,
                  static_cast<unsigned>(cpu.features_code), model_start,
                  static_cast<unsigned>(cpu.model_code), clock);
}

void format_cpu_clock(const CpuLine& cpu, char* out, size_t size)
{
    std::snprintf(out, size, "%u MHz%s", static_cast<unsigned>(cpu.mhz),
                  text_of(cpu.clock_source).suffix);
}

// Leaves out the clock, so that two lines differing only in MHz or its source give the same
// identity.
void format_cpu_identity(const CpuLine& cpu, char* out, size_t size)
{
    char line[2 * system_line_size];
    if (cpu.form == CpuLineForm::type) {
        format_cpu_line(cpu, line, sizeof line);
    } else {
        std::snprintf(line, sizeof line, "%s%s%s%8.8X%s%8.8X", cpu_start, cpu.vendor,
                      features_start, static_cast<unsigned>(cpu.features_code), model_start,
                      static_cast<unsigned>(cpu.model_code));
    }
    trimmed_copy(line, out, size);
}

std::optional<CpuLine> parse_cpu_line(const char* line)
{
    if (!starts_with(line, cpu_start)) return std::nullopt;
    CpuLine cpu;
    // Tested before the identified form, because " CPU Type " also begins with " CPU ".
    if (starts_with(line, cpu_type_start)) {
        cpu.form = CpuLineForm::type;
        trimmed_copy(line + std::strlen(cpu_type_start), cpu.type, sizeof cpu.type);
        return cpu;
    }
    if (parse_identified(line, cpu)) {
        cpu.form = CpuLineForm::identified;
        return cpu;
    }
    // A new record, since parse_identified may have filled some fields of `cpu` before it failed.
    return CpuLine{};
}

void format_os_line(const char* name, int major, int minor, const char* build_text,
                    const char* rest, char* out, size_t size)
{
    // The comma after the build comes from build_text itself, so an empty build leaves no stray
    // comma.
    std::snprintf(out, size, "%s%s%d.%d, %s %s", name, os_version, major, minor, build_text, rest);
}

std::optional<OsLine> parse_os_line(const char* line)
{
    const char* version = std::strstr(line, os_version);
    if (!version) return std::nullopt;
    OsLine os;
    char name[system_line_size];
    copy_text(name, sizeof name, line, static_cast<size_t>(version - line));
    trimmed_copy(name, os.name, sizeof os.name);
    const char* number = version + std::strlen(os_version);
    char text[system_line_size];
    // Takes the text up to the first comma, or to the end if there is none: " Windows NT Version
    // 10.0, build 19045, " gives "Windows NT" and "10.0". The build is not kept.
    copy_text(text, sizeof text, number, std::strcspn(number, ","));
    trimmed_copy(text, os.version, sizeof os.version);
    return os;
}

void format_memory_line(uint64_t total_kb, uint64_t free_kb, char* out, size_t size)
{
    std::snprintf(out, size, "%s%" PRIu64 "%s%" PRIu64 " KB", memory_start, total_kb, memory_free,
                  free_kb);
}

std::optional<MemoryLine> parse_memory_line(const char* line)
{
    if (!starts_with(line, memory_start) || !std::strstr(line, memory_free)) return std::nullopt;
    MemoryLine memory;
    unsigned long long total = 0, free = 0;
    // Both numbers must be read before either is stored; otherwise the record keeps its defaults.
    if (std::sscanf(line, " Memory %llu KB, Free %llu KB", &total, &free) == 2) {
        memory.total_kb = total;
        memory.free_kb = free;
    }
    return memory;
}

}  // namespace whetstone
