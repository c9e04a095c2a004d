/*
 * Converts a loosely typed map of GPU statistics into a typed reading. Device utilization decides
 * whether there is a reading at all, while the other fields stay empty when their entry is missing
 * or unusable. Numbers may arrive as integers or doubles.
 */
#include "MonitorKit/GPUReading.hpp"

#include <cmath>

namespace MonitorKit {

namespace {

std::optional<double> number(const GPUStatistics& statistics, const std::string& name) {
    auto it = statistics.find(name);
    if (it == statistics.end()) return std::nullopt;
    if (auto d = std::get_if<double>(&it->second)) return *d;
    if (auto i = std::get_if<std::int64_t>(&it->second)) return static_cast<double>(*i);
    return std::nullopt;
}

// Negative counts become 0 rather than wrapping to a huge unsigned value.
std::optional<std::uint64_t> byteCount(const GPUStatistics& statistics, const std::string& name) {
    auto it = statistics.find(name);
    if (it == statistics.end()) return std::nullopt;
    if (auto i = std::get_if<std::int64_t>(&it->second)) return *i < 0 ? 0 : static_cast<std::uint64_t>(*i);
    auto d = std::get_if<double>(&it->second);
    // Converting NaN, infinity or anything beyond 2^64 to an integer is undefined.
    if (!d || std::isnan(*d)) return std::nullopt;
    if (*d <= 0) return 0;
    // The bound is 2^64 and must be strict, because the largest 64-bit integer rounds up to
    // exactly this value as a double.
    if (!(*d < 18446744073709551616.0)) return std::nullopt;
    return static_cast<std::uint64_t>(*d);
}

}  // namespace

std::optional<GPUReading> GPUReading::fromStatistics(const GPUStatistics& statistics) {
    auto device = number(statistics, "Device Utilization %");
    // The negated range test also rejects NaN, for which both comparisons are false.
    if (!device || !(*device >= 0 && *device <= 100)) return std::nullopt;
    GPUReading reading;
    reading.utilizationPercent = *device;
    reading.rendererPercent = number(statistics, "Renderer Utilization %");
    reading.tilerPercent = number(statistics, "Tiler Utilization %");
    reading.allocatedBytes = byteCount(statistics, "Alloc system memory");
    reading.inUseBytes = byteCount(statistics, "In use system memory");
    return reading;
}

}  // namespace MonitorKit
