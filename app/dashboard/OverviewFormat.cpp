/*
 * Holds the thresholds and wording that turn raw figures into palette colour names and interface
 * texts. The functions keep no state and can be called in any order; the only calls between them
 * are to the tr() helpers and from coreSummary() to memoryBytes(). Absent or non-finite input is
 * settled by each function on its own, so the outcome differs from one to the next.
 */
#include "OverviewFormat.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <limits>

#include "BaseKit/ByteFormat.hpp"
#include "MonitorKit/ChipFrequency.hpp"

namespace ZelkorPro::OverviewFormat {

namespace {

QString tr(const char* text) { return QCoreApplication::translate("OverviewFormat", text); }
// A count text: the form its number asks for.
QString tr(const char* text, const char* comment, int n) { return QCoreApplication::translate("OverviewFormat", text, comment, n); }

}  // namespace

// A NaN fails both comparisons and gets `base`, whereas loadColor() shows it red.
QString usageTint(double fraction, const QString& base) {
    if (fraction >= 0.85) return QStringLiteral("red");
    if (fraction >= 0.6) return QStringLiteral("orange");
    return base;
}

Thermal thermal(std::optional<double> celsius) {
    // Only a missing value gets the dash. A NaN fails every comparison below and ends at the last,
    // red level.
    if (!celsius) return {QStringLiteral("—"), QStringLiteral("secondary")};
    if (*celsius < 70) return {tr("正常"), QStringLiteral("green")};
    if (*celsius < 85) return {tr("温热"), QStringLiteral("yellow")};
    if (*celsius < 95) return {tr("偏高"), QStringLiteral("orange")};
    return {tr("过热"), QStringLiteral("red")};
}

std::optional<QString> uptime(std::optional<double> seconds) {
    // Converting NaN or infinity to an integer is undefined, so both are turned away before the
    // cast, along with negative durations.
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
    const auto s = static_cast<long long>(*seconds);
    // 93784 seconds give 1 day, 2 hours and 3 minutes. Only the two largest units are shown, so
    // the result is "1天 2小时" and the minutes are dropped.
    const long long d = s / 86400, h = (s % 86400) / 3600, m = (s % 3600) / 60;
    if (s < 3600) return tr("%1分").arg(m);
    if (s < 86400) return tr("%1小时 %2分").arg(h).arg(m);
    return tr("%1天 %2小时").arg(d).arg(h);
}

QString coreSummary(int logicalCores, const MonitorKit::CoreTopology& topology, std::optional<int> gpuCores,
                    std::uint64_t totalMemory) {
    QString text = tr("%n 核", nullptr, static_cast<int>(logicalCores));
    if (topology.hasMultipleClusters()) {
        QStringList parts;
        for (const auto& level : topology.levels) {
            // Each level contributes its count and tag, so 8 with "P" and 4 with "E" join as
            // "8P+4E".
            parts << QString::number(level.logicalCoreCount) + QString::fromStdString(level.tag());
        }
        text += QStringLiteral(" (") + parts.join(QLatin1Char('+')) + QStringLiteral(")");
    }
    if (gpuCores) text += QStringLiteral(" · ") + tr("%1 核 GPU").arg(*gpuCores);
    // Holds totals above the largest signed 64-bit value at that value before formatting.
    const auto capped = std::min<std::uint64_t>(totalMemory, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    return text + QStringLiteral(" · ") + memoryBytes(capped);
}

QString chipTitle(const std::string& modelIdentifier, const std::optional<std::string>& processorName) {
    if (auto chip = MonitorKit::ChipFrequency::lookup(modelIdentifier)) {
        return QStringLiteral("Apple ") + QString::fromStdString(chip->chipName);
    }
    // An empty name counts as missing, so the title falls through to the model instead of showing
    // blank.
    if (processorName && !processorName->empty()) return QString::fromStdString(*processorName);
    if (!modelIdentifier.empty()) return QString::fromStdString(modelIdentifier);
    return QStringLiteral("Linux");
}

QString powerSource(const MonitorKit::SystemFacts::Battery& battery, bool charging) {
    if (!battery.isInstalled) return tr("电源供电");
    // An unknown supply state counts as mains.
    const bool onBattery = battery.onBattery.value_or(false);
    // Tested before `charging`, so a battery that is supplying power is never shown as charging.
    if (onBattery) return battery.percent ? tr("电池 %1%").arg(*battery.percent) : tr("电池供电");
    // Without a percentage even a charging battery gets the plain mains text; the two returns
    // below rely on this check when they read the value.
    if (!battery.percent) return tr("电源供电");
    // Mains alone says nothing about charging: a full or held battery is not charging.
    if (charging) return tr("充电中 %1%").arg(*battery.percent);
    return tr("电源供电 %1%").arg(*battery.percent);
}

QString volumeLabel(const std::string& mount) {
    if (mount == "/") return tr("系统");
    const auto slash = mount.find_last_of('/');
    // "/media/data" becomes "data"; a mount without a slash is shown whole.
    return QString::fromStdString(slash == std::string::npos ? mount : mount.substr(slash + 1));
}

bool showsSparkline(const std::vector<double>& series) {
    if (series.size() < 2) return false;
    // The size check above guarantees that both iterators point at an element.
    const auto [low, high] = std::minmax_element(series.begin(), series.end());
    // A steady series at 0.5 has no spread and is not drawn, while 0.50 followed by 0.51 is.
    return *high > 0.01 && *high - *low > 0.005;
}

QString memoryBytes(std::uint64_t bytes) {
    return QString::fromStdString(BaseKit::ByteFormat::figure(bytes, BaseKit::ByteUnits::binary));
}

QString fileBytes(std::uint64_t bytes) {
    return QString::fromStdString(BaseKit::ByteFormat::figure(bytes, BaseKit::ByteUnits::decimal));
}

// `section` is matched exactly and only refines the wording for two of the reasons; a key without
// its own sentence gets the general one.
QString unavailableText(const QString& section, MonitorKit::SensorUnavailableReason reason) {
    using Reason = MonitorKit::SensorUnavailableReason;
    switch (reason) {
        case Reason::unsupportedPlatform: return tr("Hardware sensors aren't available on this platform.");
        case Reason::sandboxed: return tr("The App Sandbox blocks access to hardware sensors.");
        case Reason::smcUnavailable: return tr("The sensor interface couldn't be opened on this system.");
        case Reason::notPresentOnThisMac:
            if (section == QLatin1String("fans")) return tr("This computer has no fans.");
            return tr("This computer doesn't have these sensors.");
        case Reason::notExposedByThisMac:
            if (section == QLatin1String("gpu")) return tr("This computer doesn't report GPU usage.");
            if (section == QLatin1String("cores")) return tr("This computer doesn't report per-core clock speeds.");
            return tr("This computer doesn't expose these sensor readings.");
    }
    return {};
}

QString temperatureColor(double celsius) {
    // NaN is tested explicitly because it would fail both comparisons and come out green.
    if (std::isnan(celsius) || celsius >= 80) return QStringLiteral("red");
    if (celsius >= 60) return QStringLiteral("orange");
    return QStringLiteral("green");
}

// Expects 0 to 100, unlike usageTint(), which takes a fraction: 0.9 passed here would be green.
QString loadColor(double percent) {
    if (std::isnan(percent) || percent >= 85) return QStringLiteral("red");
    if (percent >= 60) return QStringLiteral("orange");
    return QStringLiteral("green");
}

}  // namespace ZelkorPro::OverviewFormat
