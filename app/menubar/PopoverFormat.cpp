#include "PopoverFormat.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "BaseKit/ByteFormat.hpp"
#include "MonitorKit/ProcessFormat.hpp"

namespace ZelkorPro::PopoverFormat {

namespace {
// QString::number keeps the "C" locale's point whatever LC_NUMERIC says.
QString whole(double value) {
    return QString::number(value, 'f', 0);
}
}  // namespace

QString formatByteRate(double r) {
    return QString::fromStdString(BaseKit::ByteFormat::rate(r));
}

QString percent(double fraction) {
    if (!std::isfinite(fraction)) fraction = 0;
    return QString::number(static_cast<long long>(std::round(fraction * 100))) + QLatin1Char('%');
}

QString temperature(std::optional<double> celsius) {
    if (!celsius || !std::isfinite(*celsius)) return {};
    return whole(*celsius) + QStringLiteral("°C");
}

QString cpuShare(double cpuFraction, int logicalCores) {
    double share = 0;
    if (logicalCores >= 1 && cpuFraction > 0 && std::isfinite(cpuFraction))
        share = std::min(cpuFraction / logicalCores * 100, 100.0);
    return QString::fromStdString(MonitorKit::ProcessFormat::share(share)) + QLatin1Char('%');
}

std::vector<MonitorKit::ProcessGroup> topGroups(const std::vector<MonitorKit::ProcessGroup>& groups,
                                                bool byMemory, std::size_t limit) {
    std::vector<std::size_t> order(groups.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Ties keep the snapshot's order, as a stable sort would.
    // A share that is not a number ranks as none, so the order stays a strict one.
    const auto cpu = [&](std::size_t i) {
        return std::isnan(groups[i].cpuFraction) ? 0.0 : groups[i].cpuFraction;
    };
    const auto before = [&](std::size_t a, std::size_t b) {
        if (byMemory) {
            if (groups[a].footprintBytes != groups[b].footprintBytes)
                return groups[a].footprintBytes > groups[b].footprintBytes;
        } else if (cpu(a) != cpu(b)) {
            return cpu(a) > cpu(b);
        }
        return a < b;
    };
    const std::size_t kept = std::min(limit, order.size());
    std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(kept), order.end(), before);
    std::vector<MonitorKit::ProcessGroup> top;
    top.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) top.push_back(groups[order[i]]);
    return top;
}

bool trafficBefore(const MonitorKit::ProcessNetworkItem& a, const MonitorKit::ProcessNetworkItem& b) {
    if (std::abs(a.totalRate() - b.totalRate()) > 512) return a.totalRate() > b.totalRate();
    if (a.totalBytes() != b.totalBytes()) return a.totalBytes() > b.totalBytes();
    return a.pid < b.pid;
}

std::vector<MonitorKit::ProcessNetworkItem> topTraffic(std::vector<MonitorKit::ProcessNetworkItem> items,
                                                             std::size_t limit) {
    // The 512 B/s tolerance is not transitive, so std::sort's strict-weak-ordering
    // contract does not hold; insertion sort stays well defined on any comparison
    // and the list is one sample's processes.
    for (std::size_t i = 1; i < items.size(); ++i) {
        for (std::size_t j = i; j > 0 && trafficBefore(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
    }
    if (items.size() > limit) items.resize(limit);
    return items;
}

}  // namespace ZelkorPro::PopoverFormat
