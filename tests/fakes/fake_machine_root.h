// A small stand-in for the kernel's /proc and /sys under a directory of its
// own, for the readers that take a root: each test writes the files it needs.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class FakeMachineRoot {
public:
    FakeMachineRoot()
    {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("whetstone-root-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~FakeMachineRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FakeMachineRoot(const FakeMachineRoot&) = delete;
    FakeMachineRoot& operator=(const FakeMachineRoot&) = delete;

    // Writes `content` to `relative` below the root, making its directories.
    void file(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path target = path_ / relative;
        std::filesystem::create_directories(target.parent_path());
        std::ofstream(target, std::ios::binary) << content;
    }

    // A CPU's SMT siblings as the kernel lists them.
    void siblings(int cpu, const std::string& list) const
    {
        file("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/topology/thread_siblings_list",
             list + "\n");
    }

    // CPU 0's cache `index` of `level` and `type` ("Data", "Instruction", "Unified") and `size` ("32K").
    void cache(int index, int level, const std::string& type, const std::string& size) const
    {
        const std::string directory =
            "sys/devices/system/cpu/cpu0/cache/index" + std::to_string(index) + "/";
        file(directory + "level", std::to_string(level) + "\n");
        file(directory + "type", type + "\n");
        file(directory + "size", size + "\n");
    }

    void governor(int cpu, const std::string& name) const
    {
        file("sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpufreq/scaling_governor",
             name + "\n");
    }

    // Four CPUs, two cores of two SMT siblings each (0 and 2, 1 and 3), and
    // CPU 0's caches: 48K data, 32K instructions, 2M L2, 32M L3.
    void two_cores_of_two_threads() const
    {
        file("sys/devices/system/cpu/online", "0-3\n");
        siblings(0, "0,2");
        siblings(1, "1,3");
        siblings(2, "0,2");
        siblings(3, "1,3");
        cache(0, 1, "Data", "48K");
        cache(1, 1, "Instruction", "32K");
        cache(2, 2, "Unified", "2048K");
        cache(3, 3, "Unified", "32M");
    }

    // A quiet machine of two CPUs: nothing runnable but the caller.
    void quiet_two_cpus() const
    {
        file("sys/devices/system/cpu/online", "0-1\n");
        runnable(1);
    }

    // /proc/loadavg with `tasks` runnable, the caller among them.
    void runnable(int tasks) const
    {
        file("proc/loadavg", "0.50 0.40 0.30 " + std::to_string(tasks) + "/300 12345\n");
    }

    std::string text() const { return path_.string(); }
    const char* c_str()
    {
        text_ = path_.string();
        return text_.c_str();
    }

private:
    std::filesystem::path path_;
    std::string text_;
};
