/*
 * Turns the text of a thread count into the CPUs a threaded run gets. The platform's list of
 * usable CPUs bounds the count, and the text is checked before it is converted, so a bad value
 * comes back as a failure with its reason.
 */
#include "cpu_choice.h"
#include "output/threads_table.h"
#include "platform/platform.h"
#include "platform/platform_calls.h"

#include <algorithm>

namespace whetstone {

namespace {

bool is_whole_number(const std::string& text)
{
    // Nine digits at most keep the value within int, so the std::stoi call behind this check
    // cannot throw; a sign or a space is refused too.
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::vector<int> usable_cpu_list()
{
    std::vector<int> cpus(cpu_list_capacity);
    const int count = platform().usable_cpus(cpus.data(), cpu_list_capacity);
    // A negative count becomes an empty list, and one above the capacity is cut to what the buffer
    // holds.
    cpus.resize(static_cast<size_t>(std::min(std::max(count, 0), cpu_list_capacity)));
    return cpus;
}

Outcome<std::vector<int>> choose_thread_cpus(const std::string& value,
                                             const std::vector<int>& usable)
{
    auto refused = [](const std::string& why) { return Failure{exit_usage, why}; };
    const int available = static_cast<int>(usable.size());
    if (available == 0) return refused("the system does not tell which CPUs this process may use");
    int count = 0;
    if (value == "all") {
        count = available;
    } else if (is_whole_number(value)) {
        count = std::stoi(value);
    } else {
        return refused("'" + value + "' is not a thread count: give a whole number from 1 to " +
                       std::to_string(available) + ", or all");
    }
    if (count < 1) {
        return refused("0 threads: give a whole number from 1 to " + std::to_string(available) +
                       ", or all");
    }
    if (count > available) {
        return refused(std::to_string(count) + " threads, but this process may use only " +
                       std::to_string(available) + " logical CPU" + (available == 1 ? "" : "s") +
                       " (" + cpu_list_text(usable) + "): give at most " +
                       std::to_string(available) + ", or all");
    }
    // With usable CPUs 0, 2, 4 and 6, a count of 2 gives 0 and 2.
    return std::vector<int>(usable.begin(), usable.begin() + count);
}

}  // namespace whetstone
