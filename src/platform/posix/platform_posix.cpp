#include "../platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {
int last_error;
}

void prepare_console()
{
    signal(SIGPIPE, SIG_IGN);
    // A standard stream closed at start would leave its descriptor free for
    // the results file, which would then receive the console text.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF) {
            const int null_device = open("/dev/null", O_RDWR);
            if (null_device >= 0 && null_device != descriptor) {
                dup2(null_device, descriptor);
                close(null_device);
            }
        }
    }
}

void wait_for_key_if_console()
{
    if (!isatty(STDIN_FILENO)) return;
    termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char key;
    while (read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

int results_file_open(const char* name)
{
    const int handle = open(name, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (handle < 0) last_error = errno;
    return handle;
}

// One write call appends the whole report at the end of the file (O_APPEND),
// so reports of runs that close at the same moment do not interleave.
bool results_file_append(int handle, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(handle, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            last_error = errno;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool results_file_close(int handle)
{
    if (close(handle) != 0) {
        last_error = errno;
        return false;
    }
    return true;
}

const char* results_file_error_text()
{
    return std::strerror(last_error);
}

bool standard_error_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

void host_name(char* out, size_t size)
{
    if (size == 0) return;
    if (gethostname(out, size) != 0) out[0] = '\0';
    out[size - 1] = '\0';
}

bool replace_file(const char* from, const char* to)
{
    if (rename(from, to) != 0) {
        last_error = errno;
        return false;
    }
    return true;
}

const char system_cpu_directory[] = "/sys/devices/system/cpu";

const char* governor_other_than_performance(const char* cpu_directory)
{
    static char governor[64];
    DIR* directory = opendir(cpu_directory);
    if (!directory) return nullptr;
    const char* found = nullptr;
    while (const dirent* entry = readdir(directory)) {
        // cpu0, cpu1, ...: not cpufreq, cpuidle or the like.
        const char* name = entry->d_name;
        if (std::strncmp(name, "cpu", 3) != 0 || name[3] < '0' || name[3] > '9') continue;
        char path[512];
        std::snprintf(path, sizeof path, "%s/%s/cpufreq/scaling_governor", cpu_directory, name);
        FILE* file = std::fopen(path, "r");
        if (!file) continue;
        const bool read = std::fgets(governor, sizeof governor, file) != nullptr;
        std::fclose(file);
        if (!read) continue;
        governor[std::strcspn(governor, "\r\n")] = '\0';
        if (governor[0] != '\0' && std::strcmp(governor, "performance") != 0) {
            found = governor;
            break;
        }
    }
    closedir(directory);
    return found;
}
