/*
 * Turns health findings, levels, alert kinds and sampling profiles into the texts, symbols and
 * limits the health screen shows. Findings are a variant, so their title and detail each come from
 * a visitor with one overload per kind of finding. Grouping and the overall summary both rest on
 * overallLevel, which ranks by the worst item. Labels are translated in the "HealthView" context,
 * while symbol, colour and tab names stay fixed because they serve as keys. The functions only
 * read their arguments and share no changing state.
 */
#include "HealthFormat.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "BaseKit/ByteFormat.hpp"
#include "OutsideText.hpp"
#include "RunTimeText.hpp"

namespace ZelkorPro::HealthFormat {

using namespace HealthKit;

namespace {

// Without a matching translation Qt returns the source text, so the English string is both the key
// and the fallback. Changing its wording detaches its existing translations.
QString tr(const char* text) { return QCoreApplication::translate("HealthView", text); }
// A count text: the form its number asks for.
QString tr(const char* text, const char* comment, int n) { return QCoreApplication::translate("HealthView", text, comment, n); }
QString qs(const std::string& text) { return QString::fromStdString(text); }
// printf-style numbers: a point as decimal separator, whatever the locale.
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }
const QString dot = QStringLiteral(" \u00B7 ");

// Whole values drop the decimal: 5.0 gives "5 s" and 2.5 gives "2.5 s".
QString seconds(double value) {
    return std::floor(value) == value ? fixed(value, 0) + QStringLiteral(" s") : fixed(value, 1) + QStringLiteral(" s");
}

}  // namespace

LevelLook look(HealthLevel level) {
    switch (level) {
        case HealthLevel::ok: return {QStringLiteral("checkmark.circle.fill"), QStringLiteral("green"), tr("OK")};
        case HealthLevel::info: return {QStringLiteral("info.circle.fill"), QStringLiteral("blue"), tr("Notice")};
        case HealthLevel::warning:
            return {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("orange"), tr("Warning")};
        case HealthLevel::critical: return {QStringLiteral("xmark.octagon.fill"), QStringLiteral("red"), tr("Critical")};
    }
    // Reached only by a value outside the enum. The recursion ends at once, because `ok` has its
    // own case.
    return look(HealthLevel::ok);
}

// Uses HealthLevel's own ordering, so worse levels must compare greater. Starting at `ok` is what
// makes an empty list count as healthy.
HealthLevel overallLevel(const std::vector<HealthItem>& items) {
    HealthLevel worst = HealthLevel::ok;
    for (const HealthItem& item : items) worst = std::max(worst, item.level);
    return worst;
}

QString summaryTitle(HealthLevel level) {
    switch (level) {
        case HealthLevel::ok: return tr("Everything looks healthy");
        case HealthLevel::info: return tr("A few things worth a look");
        case HealthLevel::warning: return tr("Some things need attention");
        case HealthLevel::critical: return tr("Something needs attention now");
    }
    return {};
}

// Scans all items once per category, which keeps their list order inside each group; the items are
// copied. A category missing from allHealthCategories would drop its items from the screen without
// notice. For three categories whose worst levels are ok, warning and warning, the result is the
// second, the third, then the first.
std::vector<std::pair<HealthCategory, std::vector<HealthItem>>> categories(const std::vector<HealthItem>& items) {
    std::vector<std::pair<HealthCategory, std::vector<HealthItem>>> groups;
    for (HealthCategory category : allHealthCategories) {
        std::vector<HealthItem> members;
        for (const HealthItem& item : items) {
            if (item.category == category) members.push_back(item);
        }
        // Leaving out empty groups means the screen shows no heading without rows.
        if (!members.empty()) groups.emplace_back(category, std::move(members));
    }
    // Stable: equal worst levels keep the category order built above.
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
        // The strict comparison makes groups of equal level compare as equivalent, which
        // stable_sort needs to leave them in place.
        return overallLevel(a.second) > overallLevel(b.second);
    });
    return groups;
}

QString categoryTitle(HealthCategory category) {
    switch (category) {
        case HealthCategory::storage: return tr("Storage");
        case HealthCategory::battery: return tr("Battery");
        case HealthCategory::thermal: return tr("Thermals");
        case HealthCategory::memory: return tr("Memory");
        case HealthCategory::system: return tr("System");
        case HealthCategory::security: return tr("Security");
    }
    return {};
}

QString fileBytes(std::uint64_t bytes) {
    return QString::fromStdString(BaseKit::ByteFormat::figure(bytes, BaseKit::ByteUnits::decimal));
}

namespace {

// std::visit needs a matching overload for each alternative of HealthFinding, here and in
// DetailVisitor. A new kind of finding therefore doesn't compile until both can handle it.
struct TitleVisitor {
    QString operator()(const Finding::VolumeSpace& f) const {
        return f.mount == "/" ? tr("Startup disk") : qs(f.mount);
    }
    // A disk without a name is shown by its device instead, so the row doesn't get a blank title
    // from a missing name.
    QString operator()(const Finding::DiskSMART& f) const { return qs(f.name.empty() ? f.device : f.name); }
    QString operator()(const Finding::BatteryHealth&) const { return tr("Battery health"); }
    QString operator()(const Finding::ThermalState&) const { return tr("Thermal state"); }
    QString operator()(const Finding::Memory&) const { return tr("Memory"); }
    QString operator()(const Finding::Load&) const { return tr("System load"); }
    QString operator()(const Finding::Zombies&) const { return tr("Zombie processes"); }
    QString operator()(const Finding::Uptime&) const { return tr("Long uptime"); }
    QString operator()(const Finding::Security& f) const {
        // The four protections as this system has them.
        switch (f.setting) {
            case SecuritySetting::systemIntegrityProtection: return tr("Secure Boot and kernel lockdown");
            case SecuritySetting::fileVault: return tr("Disk encryption");
            case SecuritySetting::gatekeeper: return tr("Application control (AppArmor or SELinux)");
            case SecuritySetting::firewall: return tr("Firewall");
        }
        return {};
    }
};

// Builds the line under a title. Optional readings are tested for presence, not for value, so a
// measured 0 is shown while a missing reading is left out.
struct DetailVisitor {
    QString operator()(const Finding::VolumeSpace& f) const {
        // A volume that reports no total counts as 0 % free instead of dividing by zero.
        // Converting to double first keeps the product from overflowing and the quotient from
        // being truncated: 30 GB free of 200 GB gives 15.
        const double share = f.totalBytes == 0 ? 0.0 : double(f.freeBytes) * 100.0 / double(f.totalBytes);
        // The three texts go into one arg() call, which fills all places in a single pass and
        // doesn't search inserted text for further markers.
        return tr("%1 free of %2 (%3%)").arg(fileBytes(f.freeBytes), fileBytes(f.totalBytes), fixed(share, 0));
    }
    QString operator()(const Finding::DiskSMART& f) const {
        QStringList parts;
        if (f.wearPercent) parts << tr("Wear %1%").arg(*f.wearPercent);
        if (f.sparePercent) parts << tr("Spare blocks %1%").arg(*f.sparePercent);
        if (f.mediaErrors) parts << tr("Media errors %1").arg(*f.mediaErrors);
        if (f.temperatureCelsius) parts << fixed(*f.temperatureCelsius, 0) + QStringLiteral(" °C");
        // "Verified" is the status left unmentioned; any other non-empty one is appended as
        // reported. With 3 % wear, 41.2 degrees and "Verified", the line reads "Wear 3% · 41 °C".
        if (!f.status.empty() && f.status != "Verified") parts << tr("SMART status: %1").arg(qs(f.status));
        return parts.isEmpty() ? tr("SMART reports no problems") : parts.join(dot);
    }
    QString operator()(const Finding::BatteryHealth& f) const {
        QStringList parts;
        if (f.capacityPercent) parts << tr("%1% of original capacity").arg(*f.capacityPercent);
        // A count the battery does not keep is left out, not shown as 0 cycles.
        if (f.cycleCount) parts << tr("%1 charge cycles").arg(*f.cycleCount);
        // The condition is shown in the wording it arrives in, without translation.
        if (f.condition && !f.condition->empty()) parts << qs(*f.condition);
        // A battery that keeps neither figure (many laptops' firmware reports only the
        // charge) still gets a line that says so rather than none.
        if (parts.isEmpty())
            return tr("Health unknown: the battery reports neither its capacity nor its charge cycles");
        return parts.join(dot);
    }
    QString operator()(const Finding::ThermalState& f) const {
        QString text;
        switch (f.level) {
            case ThermalLevel::nominal: text = tr("Normal"); break;
            case ThermalLevel::fair: text = tr("Slightly elevated"); break;
            case ThermalLevel::serious: text = tr("High — the system is slowing the processor down"); break;
            case ThermalLevel::critical: text = tr("Critical — the system is throttling hard"); break;
        }
        // Added only when a sensor gave a reading: a nominal state with 61.7 degrees becomes
        // "Normal · hottest sensor 62 °C".
        if (f.hottestCelsius) text += dot + tr("hottest sensor %1 °C").arg(fixed(*f.hottestCelsius, 0));
        return text;
    }
    QString operator()(const Finding::Memory& f) const {
        QString pressure;
        switch (f.pressure) {
            case MemoryPressureLevel::normal: pressure = tr("Normal"); break;
            case MemoryPressureLevel::warning: pressure = tr("Under pressure"); break;
            case MemoryPressureLevel::critical: pressure = tr("Critical"); break;
        }
        // An unknown swap figure drops its half of the line; a known 0 is still shown.
        if (!f.swapBytes) return tr("Pressure: %1").arg(pressure);
        return tr("Pressure: %1 · Swap in use: %2").arg(pressure, fileBytes(*f.swapBytes));
    }
    QString operator()(const Finding::Load& f) const {
        // The load keeps two decimals, so 1.5 on 8 cores reads "1.50 on 8 logical cores".
        return tr("%1 on %2 logical cores").arg(fixed(f.oneMinute, 2)).arg(f.logicalCores);
    }
    QString operator()(const Finding::Zombies& f) const {
        QStringList names;
        // Process names are chosen by other programs, so each one goes through OutsideText before
        // it is shown.
        for (const std::string& name : f.names) names << OutsideText::shown(name);
        // The names must go in last. If they went first, a process called "%1" would have that
        // part replaced by the count.
        return tr("%1: %2").arg(f.count).arg(names.join(QStringLiteral(", ")));
    }
    QString operator()(const Finding::Uptime& f) const {
        // Rounded to the nearest day, so 2.6 becomes 3; the rounded number also selects the plural
        // form.
        return tr("%n days since the last restart", nullptr, static_cast<int>(std::llround(f.days)));
    }
    QString operator()(const Finding::Security& f) const {
        // Three outcomes: the outer test asks whether the state is known, and only the inner one
        // whether the protection is on. For the unknown case findingReason supplies the
        // explanation.
        if (f.state) return *f.state ? tr("On") : tr("Off");
        return tr("Couldn't be determined");
    }
};

}  // namespace

QString findingTitle(const HealthFinding& finding) { return std::visit(TitleVisitor{}, finding); }
QString findingDetail(const HealthFinding& finding) { return std::visit(DetailVisitor{}, finding); }

QString findingReason(const HealthFinding& finding) {
    const auto* security = std::get_if<Finding::Security>(&finding);
    // get_if returns null for every other kind of finding, so that test has to come before `state`
    // is read.
    if (!security || security->state) return {};
    return RunTimeText::shown(security->reason);
}

std::pair<QString, QString> action(HealthAction action) {
    switch (action) {
        case HealthAction::openCleaner: return {tr("Open Deep Clean"), QStringLiteral("proCleaner")};
        case HealthAction::openDiskAnalyzer: return {tr("Analyze disk"), QStringLiteral("dashboard")};
        case HealthAction::openOptimize: return {tr("Open Optimize"), QStringLiteral("optimize")};
        case HealthAction::openBattery: return {tr("Open Fan & Battery"), QStringLiteral("fanBattery")};
        case HealthAction::openSensors: return {tr("Open Sensors"), QStringLiteral("sensors")};
    }
    return {};
}

// Goes next to the number from thresholds(). Only units that contain words are translated.
QString unitText(AlertKind kind) {
    switch (kind) {
        case AlertKind::temperature: return QStringLiteral("°C");
        case AlertKind::cpu: return tr("% busy");
        case AlertKind::swap: return QStringLiteral("GB");
        case AlertKind::memoryPressure: return {};
        case AlertKind::diskSpace: return tr("% free");
        case AlertKind::battery: return QStringLiteral("%");
        case AlertKind::processCPU: return tr("% of a core");
    }
    return {};
}

// commitThreshold passes the pair to std::clamp, so the first number must not exceed the second.
// Memory pressure has no number to set, and its pair is a mere placeholder.
std::pair<double, double> thresholdRange(AlertKind kind) {
    switch (kind) {
        case AlertKind::temperature: return {40, 120};      // at or below room heat it would always hold
        case AlertKind::cpu: return {5, 100};
        case AlertKind::swap: return {0.1, 1024};            // 0 GB: any swap at all
        case AlertKind::memoryPressure: return {0, 0};
        case AlertKind::diskSpace: return {1, 50};           // 100 % free: always
        case AlertKind::battery: return {1, 90};             // 100 %: always on battery
        // The figure is per core, so one process that keeps 8 cores busy reaches 800 %; a ceiling
        // of 100 would rule out such limits.
        case AlertKind::processCPU: return {5, 100000};
    }
    return {0, 0};
}

QString samplingText(SamplingProfile profile) {
    const double visible = visibleInterval(profile);
    const double hidden = hiddenInterval(profile);
    QString text = tr("Samples every %1 while a window is open and every %2 otherwise.").arg(seconds(visible), seconds(hidden));
    // Hardware sensors have a floor of their own; say so where the profile is faster.
    if (sensorInterval(profile, true) != visible || sensorInterval(profile, false) != hidden) {
        text += QStringLiteral(" ") + tr("Hardware sensors are read every %1 at most.").arg(seconds(minimumSensorInterval));
    }
    return text;
}

}  // namespace ZelkorPro::HealthFormat
