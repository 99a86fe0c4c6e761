#include "platform/child_process.h"

#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace whetstone {

bool make_private_folder(const char* name_start, std::string& path, std::string& error)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = base && *base == '/' ? base : "/tmp";
    pattern += std::string("/") + name_start + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder with mode 0700 whatever the umask.
    if (!mkdtemp(name.data())) {
        error = std::string(pattern) + ": " + std::strerror(errno);
        return false;
    }
    path = name.data();
    return true;
}

void remove_private_folder(const std::string& path)
{
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") unlink((path + "/" + name).c_str());
        }
        closedir(folder);
    }
    rmdir(path.c_str());
}

bool executable_path(const std::string& name, std::string& path, std::string& error)
{
    char resolved[PATH_MAX];
    struct stat status;
    if (!realpath(name.c_str(), resolved) || stat(resolved, &status) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (access(resolved, X_OK) != 0) {
        error = std::strerror(errno);
        return false;
    }
    path = resolved;
    return true;
}

namespace {

// In the child between fork and exec: only calls that are safe there.
[[noreturn]] void start_in_child(char* const* argv, int cpu, int output, int report_pipe)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    int problem = 0;
    if (sched_setaffinity(0, sizeof set, &set) != 0) problem = errno;
    const int null_input = problem ? -1 : open("/dev/null", O_RDONLY);
    if (!problem && null_input < 0) problem = errno;
    if (!problem && (dup2(null_input, 0) < 0 || dup2(output, 1) < 0 || dup2(output, 2) < 0))
        problem = errno;
    if (!problem) {
        // The parent's own dispositions stay its own.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(argv[0], argv);
        problem = errno;
    }
    // The reason goes to the parent through the pipe that exec would have closed.
    ssize_t written = write(report_pipe, &problem, sizeof problem);
    (void)written;
    _exit(127);
}

double seconds_since(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A descriptor that becomes readable when the child ends (Linux 5.3 on);
// -1 where the system has none, and the wait looks every 10 ms instead.
int child_end_descriptor(pid_t child)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
#else
    (void)child;
    return -1;
#endif
}

// Waits for the child without blocking in waitpid, so that one past its time
// limit, or running when an interruption is noted, is sent SIGTERM, then
// SIGKILL after the grace. It wakes when the child ends, and at least every
// 100 ms to look for an interruption (a signal just before poll would not
// cut it short), so that the wait costs the CPUs next to the run nothing.
int wait_for_child(pid_t child, double time_limit_seconds, ChildEnd& end)
{
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point termed;
    bool term_sent = false;
    const int ended = child_end_descriptor(child);
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(child, &status, WNOHANG);
        if (got == child || (got < 0 && errno != EINTR)) break;
        const bool too_long = time_limit_seconds > 0 && seconds_since(start) > time_limit_seconds;
        if (!term_sent && (too_long || interruption_signal() != 0)) {
            end.timed_out = too_long;
            kill(child, SIGTERM);
            termed = std::chrono::steady_clock::now();
            term_sent = true;
        }
        if (term_sent && !end.killed && seconds_since(termed) > child_term_grace_seconds) {
            kill(child, SIGKILL);
            end.killed = true;
        }
        if (ended >= 0) {
            pollfd watched{ended, POLLIN, 0};
            poll(&watched, 1, 100);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    if (ended >= 0) close(ended);
    return status;
}

}  // namespace

ChildEnd run_child(const std::vector<std::string>& arguments, int cpu, const std::string& output,
                   double time_limit_seconds)
{
    ChildEnd end;
    if (arguments.empty() || cpu < 0 || cpu >= CPU_SETSIZE) {
        end.error = "no program, or no such CPU";
        return end;
    }
    std::vector<std::vector<char>> texts;
    for (const std::string& argument : arguments) {
        texts.emplace_back(argument.begin(), argument.end());
        texts.back().push_back('\0');
    }
    std::vector<char*> argv;
    for (std::vector<char>& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const int output_file =
        open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (output_file < 0) {
        end.error = output + ": " + std::strerror(errno);
        return end;
    }
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        end.error = std::strerror(errno);
        close(output_file);
        return end;
    }
    const pid_t child = fork();
    if (child == 0) start_in_child(argv.data(), cpu, output_file, report[1]);
    const int fork_error = errno;
    close(report[1]);
    close(output_file);
    if (child < 0) {
        close(report[0]);
        end.error = std::strerror(fork_error);
        return end;
    }
    int problem = 0;
    ssize_t got;
    do {
        got = read(report[0], &problem, sizeof problem);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    const int status = wait_for_child(child, time_limit_seconds, end);
    if (got == static_cast<ssize_t>(sizeof problem)) {
        end.error = std::strerror(problem);
        return end;
    }
    end.started = true;
    if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.signal_number = WTERMSIG(status);
    return end;
}

}  // namespace whetstone
