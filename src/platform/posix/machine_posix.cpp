// The machine's facts on Linux, from the kernel's files under a root directory.
#include "platform/machine.h"
#include "platform/own_cpu.h"

#include <sched.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <string>
#include <vector>

namespace whetstone {

// Answers questions about the machine by reading small text files below a root the caller names,
// so a directory laid out like the live system can take its place. A few helpers open and cut the
// text, parsers turn it into numbers, and what cannot be learned comes back as empty text, 0, -1
// or an empty optional. uname and the C library's CPU count are asked only when the root is
// machine_root. The readings of the program's own CPU use file-level state instead of a root
// argument, so prepare_own_cpu_reading has to run before read_own_cpu.
const char machine_root[] = "/";

namespace {

// `root` and a path below it, with one slash between them.
void path_under(const char* root, const char* relative, char* out, size_t size)
{
    const size_t length = std::strlen(root);
    // "/" and "proc/stat" give "/proc/stat", "/tmp/x" gives "/tmp/x/proc/stat". An empty root also
    // gets the slash, so it means the same as "/".
    const bool slash = length > 0 && root[length - 1] == '/';
    std::snprintf(out, size, "%s%s%s", root, slash ? "" : "/", relative);
}

// The first line of a small file under `root`, without its line break.
bool read_line(const char* root, const char* relative, char* text, size_t size)
{
    char path[1024];
    path_under(root, relative, path, sizeof path);
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    // A blank first line counts as read and gives empty text, while an empty file gives false,
    // just like a missing one.
    const bool read = std::fgets(text, static_cast<int>(size), file) != nullptr;
    std::fclose(file);
    if (read) text[std::strcspn(text, "\r\n")] = '\0';
    return read;
}

// The text after `key` on the first line of a file that starts with it.
bool find_keyed_line(const char* root, const char* relative, const char* key, char* text,
                     size_t size)
{
    char path[1024];
    path_under(root, relative, path, sizeof path);
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    char line[512];
    bool found = false;
    const size_t key_length = std::strlen(key);
    while (!found && std::fgets(line, sizeof line, file)) {
        // The match is by prefix alone, so callers put the separator into the key: "cpu1 " with
        // its space does not match the line of cpu10.
        if (std::strncmp(line, key, key_length) != 0) continue;
        line[std::strcspn(line, "\r\n")] = '\0';
        std::snprintf(text, size, "%s", line + key_length);
        found = true;
    }
    std::fclose(file);
    return found;
}

// A kernel CPU list such as "0-3,8,10-11", in ascending order; empty on a
// malformed list.
std::vector<int32_t> parse_cpu_list(const char* text)
{
    std::vector<int32_t> cpus;
    const char* at = text;
    // For "0-3,8" the first round reads 0, sees the dash, reads 3 and adds 0 to 3; the comma is
    // stepped over and the second round adds 8 as a range of one.
    while (*at != '\0') {
        char* end;
        const long first = std::strtol(at, &end, 10);
        // No digits, or a negative number. The CPUs gathered so far are dropped too, since a
        // partial list would pass for a smaller machine.
        if (end == at || first < 0) return {};
        long last = first;
        at = end;
        if (*at == '-') {
            last = std::strtol(at + 1, &end, 10);
            if (end == at + 1 || last < first) return {};
            at = end;
        }
        // The limit on the list's length bounds the time and memory that an absurdly wide range
        // could take; the list then ends there and is not refused.
        for (long cpu = first; cpu <= last && cpus.size() < 65536; ++cpu)
            cpus.push_back(static_cast<int32_t>(cpu));
        if (*at == ',')
            ++at;
        else if (*at != '\0')
            return {};
    }
    return cpus;
}

// An empty result means the list is unknown; callers treat it so and never as a machine without
// CPUs.
std::vector<int32_t> online_cpus(const char* root)
{
    char text[1024];
    if (!read_line(root, "sys/devices/system/cpu/online", text, sizeof text)) return {};
    return parse_cpu_list(text);
}

// The CPUs that share a core with `cpu`, itself among them: "0,4" for both CPU 0 and CPU 4 of one
// core. Empty when the file cannot be read.
std::vector<int32_t> siblings_of(const char* root, int32_t cpu)
{
    char relative[128], text[1024];
    std::snprintf(relative, sizeof relative,
                  "sys/devices/system/cpu/cpu%d/topology/thread_siblings_list",
                  static_cast<int>(cpu));
    if (!read_line(root, relative, text, sizeof text)) return {};
    return parse_cpu_list(text);
}

// "32K", "1024K", "8M" (or a plain count of bytes) in KB.
uint32_t kilobytes_of(const char* text)
{
    char* end;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text) return 0;
    // Without a suffix the value is bytes, rounded down: "32768" gives 32. With one it is scaled
    // up instead: "8M" gives 8 * 1024 = 8192.
    unsigned long long kb = value / 1024;
    if (*end == 'K' || *end == 'k') kb = value;
    if (*end == 'M' || *end == 'm') kb = value * 1024;
    if (*end == 'G' || *end == 'g') kb = value * 1024 * 1024;
    // A size that does not fit 32 bits becomes 0, the same answer as for unreadable text, and is
    // not wrapped to a plausible number.
    return kb <= 0xFFFFFFFFull ? static_cast<uint32_t>(kb) : 0;
}

}  // namespace

void os_name_text(const char* root, char* out, size_t size)
{
    if (size == 0) return;
    char text[256];
    // The second file is tried when the first is missing and also when it has no such key.
    if (find_keyed_line(root, "etc/os-release", "PRETTY_NAME=", text, sizeof text) ||
        find_keyed_line(root, "usr/lib/os-release", "PRETTY_NAME=", text, sizeof text)) {
        // The value may be quoted.
        const size_t length = std::strlen(text);
        // The length check keeps a single quote character from counting as both the opening and
        // the closing one. Only a matching pair is removed: the last by the terminator, the first
        // by starting at text + 1.
        if (length >= 2 && (text[0] == '"' || text[0] == '\'') && text[length - 1] == text[0]) {
            text[length - 1] = '\0';
            std::snprintf(out, size, "%s", text + 1);
        } else {
            std::snprintf(out, size, "%s", text);
        }
        return;
    }
    out[0] = '\0';
}

void kernel_text(const char* root, char* out, size_t size)
{
    if (size == 0) return;
    char name[64], release[192];
    if (read_line(root, "proc/sys/kernel/ostype", name, sizeof name) &&
        read_line(root, "proc/sys/kernel/osrelease", release, sizeof release)) {
        std::snprintf(out, size, "%s %s", name, release);
        return;
    }
    utsname system;
    // uname describes the running kernel, so under another root it would name the wrong system;
    // the text stays empty there.
    if (std::strcmp(root, machine_root) == 0 && uname(&system) == 0) {
        std::snprintf(out, size, "%s %s", system.sysname, system.release);
        return;
    }
    out[0] = '\0';
}

int32_t online_cpu_count(const char* root)
{
    const std::vector<int32_t> cpus = online_cpus(root);
    if (!cpus.empty()) return static_cast<int32_t>(cpus.size());
    // sysconf knows only the running system, so another root without a readable list gets 0, for
    // unknown.
    if (std::strcmp(root, machine_root) != 0) return 0;
    // Without /sys and /proc the C library counts the CPUs this process may
    // use (its affinity), which is no count of the machine's: unknown then.
    if (access("/proc/stat", R_OK) != 0) return 0;
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int32_t>(count) : 0;
}

int32_t physical_core_count(const char* root)
{
    // Each core counted once, by the lowest CPU among its siblings.
    std::vector<int32_t> cores;
    // With sibling lists "0,2" and "1,3", CPUs 0 to 3 give the first siblings 0, 1, 0, 1, so two
    // cores are kept. When no CPU list is readable the loop does not run and the result is 0.
    for (const int32_t cpu : online_cpus(root)) {
        const std::vector<int32_t> siblings = siblings_of(root, cpu);
        // One CPU without a sibling list makes the whole count unknown; skipping it could leave a
        // core out.
        if (siblings.empty()) return 0;
        bool seen = false;
        for (const int32_t core : cores) seen = seen || core == siblings.front();
        if (!seen) cores.push_back(siblings.front());
    }
    return static_cast<int32_t>(cores.size());
}

int32_t cpu_core_siblings(const char* root, int32_t cpu, int32_t out[], int32_t capacity)
{
    const std::vector<int32_t> siblings = siblings_of(root, cpu);
    // At most `capacity` entries are written, but the return value is the full number of siblings.
    // A caller has to bound its own loop by the smaller of the two; 0 means unknown.
    for (size_t k = 0; k < siblings.size() && static_cast<int32_t>(k) < capacity; ++k)
        out[k] = siblings[k];
    return static_cast<int32_t>(siblings.size());
}

uint32_t cache_size_kb(const char* root, int32_t level, CacheKind kind)
{
    // The words the kernel writes in a cache's type file, compared exactly below.
    const char* wanted = kind == CacheKind::data          ? "Data"
                         : kind == CacheKind::instruction ? "Instruction"
                                                          : "Unified";
    // The index is not the level: the data and instruction caches of level 1 have an index each,
    // so both level and type are checked. A missing index is passed over without ending the
    // search. CPU 0 speaks for the whole machine.
    for (int index = 0; index < 16; ++index) {
        char relative[128], text[64];
        std::snprintf(relative, sizeof relative, "sys/devices/system/cpu/cpu0/cache/index%d/level",
                      index);
        if (!read_line(root, relative, text, sizeof text)) continue;
        if (std::atoi(text) != level) continue;
        std::snprintf(relative, sizeof relative, "sys/devices/system/cpu/cpu0/cache/index%d/type",
                      index);
        if (!read_line(root, relative, text, sizeof text) || std::strcmp(text, wanted) != 0)
            continue;
        std::snprintf(relative, sizeof relative, "sys/devices/system/cpu/cpu0/cache/index%d/size",
                      index);
        if (!read_line(root, relative, text, sizeof text)) continue;
        return kilobytes_of(text);
    }
    return 0;
}

void cpu_governor(const char* root, int32_t cpu, char* out, size_t size)
{
    if (size == 0) return;
    char relative[128];
    std::snprintf(relative, sizeof relative,
                  "sys/devices/system/cpu/cpu%d/cpufreq/scaling_governor", static_cast<int>(cpu));
    // A failed read may leave the buffer unwritten, so it is emptied here for the caller to find a
    // valid string.
    if (!read_line(root, relative, out, size)) out[0] = '\0';
}

int32_t boost_state(const char* root)
{
    char text[32];
    // acpi-cpufreq's global switch, then amd-pstate's per policy: 1 is on.
    if (read_line(root, "sys/devices/system/cpu/cpufreq/boost", text, sizeof text) ||
        read_line(root, "sys/devices/system/cpu/cpufreq/policy0/boost", text, sizeof text))
        return std::atoi(text) != 0 ? 1 : 0;
    // intel_pstate says the opposite: 1 is turbo off.
    if (read_line(root, "sys/devices/system/cpu/intel_pstate/no_turbo", text, sizeof text))
        return std::atoi(text) != 0 ? 0 : 1;
    // None of the switches could be read: unknown, which callers must keep apart from 0, for off.
    return -1;
}

int32_t runnable_task_count(const char* root)
{
    // /proc/loadavg: "0.20 0.18 0.12 2/345 12345", runnable/all in the fourth field.
    char text[256];
    if (read_line(root, "proc/loadavg", text, sizeof text)) {
        double load[3];
        int running = 0, all = 0;
        // All five numbers must be found, or the figure is taken from proc/stat instead. The
        // sample above gives running = 2.
        if (std::sscanf(text, "%lf %lf %lf %d/%d", &load[0], &load[1], &load[2], &running, &all) ==
                5 &&
            running >= 0)
            return running;
    }
    if (find_keyed_line(root, "proc/stat", "procs_running ", text, sizeof text)) {
        char* end;
        const long running = std::strtol(text, &end, 10);
        if (end != text && running >= 0) return static_cast<int32_t>(running);
    }
    return -1;
}

int64_t own_run_queue_wait_ns(const char* root)
{
    // /proc/thread-self/schedstat: "on-CPU ns, run-queue wait ns, time slices".
    char text[256];
    if (!read_line(root, "proc/thread-self/schedstat", text, sizeof text)) return -1;
    unsigned long long on_cpu = 0, waited = 0;
    // Only the second number is wanted: "5000 700 3" returns 700. The third is not needed for
    // success.
    if (std::sscanf(text, "%llu %llu", &on_cpu, &waited) != 2) return -1;
    return static_cast<int64_t>(waited);
}

namespace {

// Set once by prepare_own_cpu_reading, before any thread reads: the root,
// and the process's control group's cpu.stat below it with the name of its
// throttled figure (v1 "throttled_time" in ns, v2 "throttled_usec").
char own_cpu_root[512] = "/";
// Relative to own_cpu_root; empty when no group's file was found, which throttled_now reports as
// no figure.
char cgroup_cpu_stat[1024] = "";
// Selects both the key to look for and its unit, so it has to change together with the path above.
bool cgroup_v2_stat = false;

// Tests by opening for reading, so a file that exists but may not be read counts as absent and the
// next candidate gets its turn.
bool file_exists_under(const char* root, const std::string& relative)
{
    char path[1024];
    path_under(root, relative.c_str(), path, sizeof path);
    FILE* file = std::fopen(path, "r");
    if (!file) return false;
    std::fclose(file);
    return true;
}

// The cpu.stat of the process's group, from proc/self/cgroup: a v1 line
// "4:cpu,cpuacct:/a/b" names the hierarchy that holds the CPU quota, the v2
// line "0::/a/b" the unified one. The v1 quota comes first where both exist.
void find_cgroup_cpu_stat(const char* root)
{
    // Cleared first, so that a repeated call which finds nothing does not keep the path of an
    // earlier root.
    cgroup_cpu_stat[0] = '\0';
    char path[1024];
    path_under(root, "proc/self/cgroup", path, sizeof path);
    FILE* file = std::fopen(path, "r");
    if (!file) return;
    std::string v1, v2;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        const char* first = std::strchr(line, ':');
        const char* second = first ? std::strchr(first + 1, ':') : nullptr;
        if (!second) continue;
        const std::string controllers(first + 1, second);
        // "4:cpu,cpuacct:/a/b" gives the controllers "cpu,cpuacct" and the group "a/b". The
        // leading slash goes because each mount below ends with one.
        const std::string group = second[1] == '/' ? second + 2 : second + 1;
        // For the top group "/" this is empty, so the path becomes "sys/fs/cgroup/cpu.stat"
        // without a doubled slash.
        const std::string below = group.empty() ? "" : group + "/";
        if (controllers.empty()) {
            for (const char* mount : {"sys/fs/cgroup/", "sys/fs/cgroup/unified/"})
                if (v2.empty() && file_exists_under(root, mount + below + "cpu.stat"))
                    v2 = mount + below + "cpu.stat";
            continue;
        }
        bool has_cpu = false;
        size_t at = 0;
        // Compares whole names, so "cpuset" or "cpuacct" alone does not pass for "cpu". In
        // "cpu,cpuacct" the names end at 3 and 11; after the last one `at` is 12, past the size,
        // and the loop stops.
        while (at <= controllers.size()) {
            const size_t end = std::min(controllers.find(',', at), controllers.size());
            has_cpu = has_cpu || controllers.compare(at, end - at, "cpu") == 0;
            at = end + 1;
        }
        if (!has_cpu) continue;
        // The hierarchy may be mounted under its full controller list or as plain "cpu"; the first
        // with a readable file wins.
        for (const std::string& mount :
             {"sys/fs/cgroup/" + controllers + "/", std::string("sys/fs/cgroup/cpu/")})
            if (v1.empty() && file_exists_under(root, mount + below + "cpu.stat"))
                v1 = mount + below + "cpu.stat";
    }
    std::fclose(file);
    const std::string& chosen = v1.empty() ? v2 : v1;
    // Also true when neither was found; the empty path then stops throttled_now before the flag is
    // used.
    cgroup_v2_stat = v1.empty();
    std::snprintf(cgroup_cpu_stat, sizeof cgroup_cpu_stat, "%s", chosen.c_str());
}

std::optional<int64_t> clock_ns(clockid_t clock)
{
    timespec now;
    if (clock_gettime(clock, &now) != 0) return std::nullopt;
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The steal of `cpu` in proc/stat ("cpuN user nice system idle iowait irq
// softirq steal ..."), in the kernel's clock ticks, as nanoseconds.
std::optional<int64_t> steal_of_cpu(int cpu)
{
    // sched_getcpu gives -1 on failure, and that value arrives here.
    if (cpu < 0) return std::nullopt;
    char key[32], text[512];
    std::snprintf(key, sizeof key, "cpu%d ", cpu);
    if (!find_keyed_line(own_cpu_root, "proc/stat", key, text, sizeof text)) return std::nullopt;
    unsigned long long field[8];
    // The key is already cut off, so field[0] is user and field[7] is steal. A line with fewer
    // than eight figures has no steal to report.
    if (std::sscanf(text, "%llu %llu %llu %llu %llu %llu %llu %llu", &field[0], &field[1],
                    &field[2], &field[3], &field[4], &field[5], &field[6], &field[7]) != 8)
        return std::nullopt;
    const long ticks = sysconf(_SC_CLK_TCK);
    if (ticks <= 0) return std::nullopt;
    // At 100 ticks per second a tick is 10,000,000 ns, so a steal of 3 gives 30,000,000.
    return static_cast<int64_t>(field[7] *
                                (1000000000ull / static_cast<unsigned long long>(ticks)));
}

std::optional<int64_t> throttled_now()
{
    if (cgroup_cpu_stat[0] == '\0') return std::nullopt;
    char text[128];
    const char* key = cgroup_v2_stat ? "throttled_usec " : "throttled_time ";
    if (!find_keyed_line(own_cpu_root, cgroup_cpu_stat, key, text, sizeof text))
        return std::nullopt;
    char* end;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text) return std::nullopt;
    // Both versions end up in nanoseconds: a throttled_usec of 1500 becomes 1,500,000, while
    // throttled_time is taken as it is.
    return static_cast<int64_t>(cgroup_v2_stat ? value * 1000 : value);
}

}  // namespace

// Writes the shared state without a lock, so no thread may be in read_own_cpu meanwhile.
void prepare_own_cpu_reading(const char* root)
{
    std::snprintf(own_cpu_root, sizeof own_cpu_root, "%s", root);
    find_cgroup_cpu_stat(root);
}

// Describes the calling thread. Each figure fails by itself and leaves the others usable.
void read_own_cpu(OwnCpuReading& reading)
{
    reading.wall_ns = clock_ns(CLOCK_MONOTONIC);
    reading.cpu_ns = clock_ns(CLOCK_THREAD_CPUTIME_ID);
    timespec step;
    if (clock_getres(CLOCK_THREAD_CPUTIME_ID, &step) == 0)
        reading.cpu_grain_ns = static_cast<int64_t>(step.tv_sec) * 1000000000 + step.tv_nsec;
    const int64_t waited = own_run_queue_wait_ns(own_cpu_root);
    reading.wait_ns = waited >= 0 ? std::optional<int64_t>(waited) : std::nullopt;
    // The CPU is stored beside its steal because the thread can move: two steal figures may be
    // subtracted only when both readings name the same CPU.
    reading.steal_cpu = sched_getcpu();
    reading.steal_ns = steal_of_cpu(reading.steal_cpu);
    reading.throttled_ns = throttled_now();
}

}  // namespace whetstone
