/*
 * Turns cumulative per-core tick counters into usage fractions between 0 and 1. sampleTicks copies
 * one set of counters out of the platform layer, and usage compares two such sets, so the caller
 * keeps the earlier result and passes it back with the newer one. Without a comparable earlier
 * set, the figures cover the time since the counters began instead of an interval.
 */
#include "MonitorKit/CPUSampler.hpp"

#include <algorithm>

#include "Platform/ProcStat.hpp"

namespace MonitorKit {

namespace {

double fraction(std::uint64_t busy, std::uint64_t total) {
    if (total == 0) return 0.0;
    return std::clamp(static_cast<double>(busy) / static_cast<double>(total), 0.0, 1.0);
}

std::uint64_t busyTicks(const PerCoreTicks::Core& core) {
    return core.user + core.system + core.nice;
}

double sinceBoot(const PerCoreTicks::Core& core) {
    return fraction(busyTicks(core), busyTicks(core) + core.idle);
}

double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double value : values) sum += value;
    return values.empty() ? 0.0 : sum / static_cast<double>(values.size());
}

// Cores are paired by position, so the processor numbers must agree at each index. A core that
// goes offline or comes online makes the two sets incomparable.
bool comparable(const PerCoreTicks& previous, const PerCoreTicks& current) {
    if (previous.cores.size() != current.cores.size()) return false;
    for (std::size_t i = 0; i < current.cores.size(); ++i) {
        if (previous.cores[i].processor != current.cores[i].processor) return false;
    }
    return true;
}

}  // namespace

namespace {

std::optional<PerCoreTicks> ticksOf(const std::optional<std::vector<Platform::ProcessorTicks>>& processors) {
    if (!processors) return std::nullopt;
    PerCoreTicks ticks;
    ticks.cores.reserve(processors->size());
    for (const auto& p : *processors) ticks.cores.push_back({p.processor, p.user, p.system, p.nice, p.idle});
    return ticks;
}

}  // namespace

std::optional<PerCoreTicks> CPUSampler::sampleTicks(const Platform::SystemRoots& roots) {
    return ticksOf(Platform::readProcessorTicks(roots));
}

std::optional<PerCoreTicks> CPUSampler::sampleTicks(Platform::ProcessorTicksReader& reader) {
    return ticksOf(reader.read());
}

std::optional<CPUSnapshot> CPUSampler::usage(const std::optional<PerCoreTicks>& previous,
                                             const PerCoreTicks& current) {
    const std::size_t n = current.cores.size();
    if (n == 0) return std::nullopt;
    CPUSnapshot snapshot;
    snapshot.coreCount = static_cast<int>(n);
    snapshot.perCoreUsage.reserve(n);

    if (!previous || !comparable(*previous, current)) {
        for (const auto& core : current.cores) snapshot.perCoreUsage.push_back(sinceBoot(core));
        snapshot.overallUsage = mean(snapshot.perCoreUsage);
        return snapshot;
    }

    std::uint64_t sumBusy = 0;
    std::uint64_t sumTotal = 0;
    bool wentBackwards = false;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& now = current.cores[i];
        const auto& before = previous->cores[i];
        // The counters are unsigned, so subtracting a larger earlier value would wrap to a huge
        // number. Such a core reports its since-boot share instead.
        if (busyTicks(now) < busyTicks(before) || now.idle < before.idle) {
            wentBackwards = true;
            snapshot.perCoreUsage.push_back(sinceBoot(now));
            continue;
        }
        std::uint64_t busy = busyTicks(now) - busyTicks(before);
        // Busy going from 100 to 130 and idle from 400 to 470 gives 30 of 100 ticks, a usage of
        // 0.3.
        std::uint64_t total = busy + (now.idle - before.idle);
        snapshot.perCoreUsage.push_back(fraction(busy, total));
        sumBusy += busy;
        sumTotal += total;
    }
    // The sums lack the cores that went backwards, so the mean over all cores stands in for them
    // then. Otherwise cores are weighted by their ticks.
    snapshot.overallUsage = wentBackwards ? mean(snapshot.perCoreUsage) : fraction(sumBusy, sumTotal);
    return snapshot;
}

}  // namespace MonitorKit
