// The arithmetic over readings of a thread's CPU, shared by every platform.
#include "platform/own_cpu.h"

namespace whetstone {

namespace {

std::optional<double> seconds_between(const std::optional<int64_t>& before,
                                      const std::optional<int64_t>& after)
{
    // Equal readings pass and give a known 0, which is not the same as unknown.
    if (!before || !after || *after < *before) return std::nullopt;
    return 1e-9 * static_cast<double>(*after - *before);
}

// A sum that stays unknown once one part is.
struct PartSum {
    double value = 0;
    bool known = true;
    void add(const std::optional<double>& part)
    {
        known = known && part.has_value();
        if (part) value += *part;
    }
    std::optional<double> result() const
    {
        return known ? std::optional<double>(value) : std::nullopt;
    }
};

}  // namespace

OwnCpuShare own_cpu_share(const OwnCpuReading& before, const OwnCpuReading& after)
{
    OwnCpuShare result;
    const std::optional<double> elapsed = seconds_between(before.wall_ns, after.wall_ns);
    // Without an elapsed time every figure stays unknown, even those whose own readings are
    // present.
    if (!elapsed) return result;
    result.seconds = *elapsed;
    const std::optional<double> cpu = seconds_between(before.cpu_ns, after.cpu_ns);
    if (cpu && *elapsed > 0) {
        result.share = *cpu / *elapsed;
        // Both readings may lag, so their steps add up: 10 ms each over 2 s gives 0.01.
        result.share_grain =
            1e-9 * static_cast<double>(before.cpu_grain_ns + after.cpu_grain_ns) / *elapsed;
    }
    result.waited_seconds = seconds_between(before.wait_ns, after.wait_ns);
    // The steal is counted per CPU, so a difference between two CPUs' counts would mean nothing.
    if (before.steal_cpu == after.steal_cpu)
        result.steal_seconds = seconds_between(before.steal_ns, after.steal_ns);
    result.throttled_seconds = seconds_between(before.throttled_ns, after.throttled_ns);
    return result;
}

OwnCpuShare combined_share(const OwnCpuShare parts[], int count)
{
    OwnCpuShare sum;
    // With no parts the sums below would come out as known zeros rather than unknown.
    if (count <= 0) return sum;
    PartSum cpu, waited, steal, throttled;
    double grain = 0;
    for (int k = 0; k < count; ++k) {
        const OwnCpuShare& part = parts[k];
        sum.seconds += part.seconds;
        // Shares go back to CPU seconds so that longer parts weigh more: 0.5 over 1 s and 1.0 over
        // 3 s give 3.5 / 4 = 0.875, not 0.75.
        cpu.add(part.share ? std::optional<double>(*part.share * part.seconds) : std::nullopt);
        grain += part.share_grain * part.seconds;
        waited.add(part.waited_seconds);
        steal.add(part.steal_seconds);
        throttled.add(part.throttled_seconds);
    }
    // One part without a share, such as one of zero length from own_cpu_share, leaves the whole
    // share unknown and its grain 0.
    if (cpu.known && sum.seconds > 0) {
        sum.share = cpu.value / sum.seconds;
        sum.share_grain = grain / sum.seconds;
    }
    sum.waited_seconds = waited.result();
    sum.steal_seconds = steal.result();
    sum.throttled_seconds = throttled.result();
    return sum;
}

}  // namespace whetstone
