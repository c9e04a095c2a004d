/*
 * Formats process figures for QML, making unusual numbers harmless before they reach the shared
 * formatters.
 */
#include "ProcessText.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "BaseKit/ByteFormat.hpp"
#include "MonitorKit/ProcessFormat.hpp"

namespace ZelkorPro {

QString ProcessText::share(double percent) {
    return QString::fromStdString(MonitorKit::ProcessFormat::share(percent));
}

// Fractions are cut, not rounded: 1536.7 is formatted as 1536 bytes.
QString ProcessText::bytes(double count) {
    // Nothing a process holds comes near the signed 64-bit range; clamp all the same.
    const double whole = std::isfinite(count) && count >= 1 ? std::min(std::trunc(count), 9.2e18) : 0.0;
    return QString::fromStdString(
        BaseKit::ByteFormat::size(static_cast<std::int64_t>(whole), BaseKit::ByteUnits::binary));
}

QString ProcessText::rate(double bytesPerSecond) {
    // The negated comparison also catches not-a-number, which fails every ordering test; infinity
    // passes it and needs its own check.
    if (!(bytesPerSecond > 0) || !std::isfinite(bytesPerSecond)) return QStringLiteral("0 KB/s");
    return bytes(std::trunc(bytesPerSecond)) + QStringLiteral("/s");
}

}  // namespace ZelkorPro
