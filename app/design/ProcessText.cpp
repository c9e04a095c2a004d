/*
 * Turns process figures into display text; rates reuse the byte text and add "/s".
 */
#include "ProcessText.hpp"

#include <cmath>

#include "MonitorKit/ProcessFormat.hpp"

namespace ZelkorPro {

QString ProcessText::share(double percent) {
    return QString::fromStdString(MonitorKit::ProcessFormat::share(percent));
}

QString ProcessText::bytes(double count) {
    // NaN, infinities and negative counts all read "0 bytes".
    if (!std::isfinite(count) || count < 0) count = 0;
    const double whole = std::trunc(count);
    if (whole < 1024) return whole == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(whole, 0, 'f', 0);
    static const char* units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = whole / 1024;
    int unit = 0;
    // PB is the last unit, so a larger value keeps growing there instead of running off the table.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // 1536 MB becomes 1.5 GB, is printed as "1.50" and trimmed to "1.5 GB" below.
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    QString text = QString::number(value, 'f', decimals);
    // "1.0 MB" reads as "1 MB".
    if (text.contains('.')) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    return text + ' ' + units[unit];
}

QString ProcessText::rate(double bytesPerSecond) {
    // The negated comparison also catches NaN, which compares false with everything.
    if (!(bytesPerSecond > 0) || !std::isfinite(bytesPerSecond)) return QStringLiteral("0 KB/s");
    return bytes(std::trunc(bytesPerSecond)) + QStringLiteral("/s");
}

}  // namespace ZelkorPro
