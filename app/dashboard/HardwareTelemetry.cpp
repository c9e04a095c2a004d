/*
 * Turns one sensor snapshot into the variant maps that the hardware tab draws. cards() is the
 * entry point: for each section it looks at the readings first, then hands them to a builder in
 * the unnamed namespace or, for four of the sections, falls back to notice() with the reason from
 * the snapshot's status. The builders format numbers through the small helpers at the top and take
 * colours, byte counts and notice wording from OverviewFormat. Nothing is kept between calls, so
 * the result depends only on the snapshot and the installed translations.
 */
#include "HardwareTelemetry.hpp"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

#include "OverviewFormat.hpp"
#include "RunTimeText.hpp"
#include "MonitorKit/CoreFrequencyMath.hpp"
#include "MonitorKit/MenuBarFormat.hpp"
#include "MonitorKit/SMCSensorRules.hpp"

namespace ZelkorPro::HardwareTelemetry {

using namespace MonitorKit;

namespace {

// The first argument is the context under which Qt looks up a translation; a text translated under
// another context is not found and shows as written here.
QString tr(const char* text) { return QCoreApplication::translate("HardwareTelemetry", text); }
QString qs(const std::string& text) { return QString::fromStdString(text); }
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }
// Takes a share where 1.0 is the whole, so callers holding a 0 to 100 figure divide by 100 first.
QString percent(std::optional<double> fraction) { return qs(MenuBarFormat::percent(fraction)); }

QString groupName(TemperatureGroup group) {
    switch (group) {
        case TemperatureGroup::cpuPerformance: return tr("CPU performance cores");
        case TemperatureGroup::cpuEfficiency: return tr("CPU efficiency cores");
        case TemperatureGroup::gpu: return tr("GPU");
        case TemperatureGroup::storage: return tr("Storage");
        case TemperatureGroup::battery: return tr("Battery");
        case TemperatureGroup::memory: return tr("Memory");
        case TemperatureGroup::wireless: return tr("Wi-Fi");
        case TemperatureGroup::other: return tr("Other sensors");
    }
    // Reached only by a value outside the enumerators. Leaving `default` out of the switch lets a
    // compiler warn when a new group has no name here.
    return tr("Other sensors");
}

// The name shown beside a sensor's key: its label, unless that only repeats the
// group and the key because nothing names the sensor.
QString sensorName(const TemperatureReading& reading) {
    if (reading.label.empty() || reading.label == SMCSensorRules::fallbackLabel(reading.key)) return {};
    return qs(reading.label);
}

QString degrees(double celsius) { return fixed(celsius, 1) + QStringLiteral(" °C"); }

// The share drawn by a bar: clamped to 0...1, empty for a non-number.
double barFraction(double fraction) { return std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0); }

// Sets "card" itself because cards() appends a notice directly: passing it through `add` would
// overwrite the section name with "notice".
QVariantMap notice(const char* card, const char* symbol, const char* section, SensorUnavailableReason reason) {
    return {{"kind", "notice"},
            {"card", QString::fromLatin1(card)},
            {"symbol", QString::fromLatin1(symbol)},
            {"text", OverviewFormat::unavailableText(QString::fromLatin1(section), reason)}};
}

QVariantMap fansCard(const std::vector<FanReading>& fans) {
    QVariantList rows;
    for (const FanReading& fan : fans) {
        QString maximum;
        // An absent, zero, negative or NaN maximum fails this test and leaves the text empty, so
        // the row shows the speed alone.
        if (fan.maxRPM && *fan.maxRPM > 0) {
            const QString whole = rpm(*fan.maxRPM);
            // Drops the four characters of " RPM" that rpm() appends: 5900.7 gives "5900 RPM" and
            // then "/ 5900". The count has to follow any change to that suffix.
            maximum = QStringLiteral("/ ") + whole.left(whole.size() - 4);
        }
        rows << QVariantMap{{"label", tr("Fan %1").arg(fan.index)},
                            {"name", qs(fan.name)},
                            {"speed", rpm(fan.actualRPM)},
                            {"maximum", maximum}};
    }
    return {{"kind", "fans"}, {"rows", rows}};
}

QVariantMap temperaturesCard(const SensorSnapshot& snapshot) {
    QVariantList groups;
    for (const TemperatureGroupSummary& summary : snapshot.temperatureSummaries()) {
        // The colour follows the hottest sensor, not the mean: a group averaging 65 °C with one
        // sensor at 82 °C is red.
        groups << QVariantMap{{"name", groupName(summary.group)},
                              {"count", QString::number(summary.count)},
                              {"mean", tr("%1 °C avg").arg(fixed(summary.meanCelsius, 1))},
                              {"maximum", degrees(summary.maxCelsius)},
                              {"color", OverviewFormat::temperatureColor(summary.maxCelsius)}};
    }
    QVariantList sensors;
    // hottestFirst() sorts its own copy, so the snapshot keeps its original order.
    for (const TemperatureReading& reading : hottestFirst(snapshot.temperatures)) {
        sensors << QVariantMap{{"key", qs(reading.key)},
                               {"name", sensorName(reading)},
                               {"value", degrees(reading.celsius)},
                               {"color", OverviewFormat::temperatureColor(reading.celsius)}};
    }
    return {{"kind", "temperatures"},
            {"groups", groups},
            {"allLabel", tr("All sensors (%1)").arg(snapshot.temperatures.size())},
            {"sensors", sensors}};
}

QVariantMap coresCard(const std::vector<CoreCluster>& clusters) {
    QVariantList sections;
    for (const CoreCluster& cluster : clusters) {
        QVariantList cores;
        for (const CoreFrequencyReading& core : cluster.cores) {
            // A share of 1.02 draws a full bar but is coloured from 102 %. A NaN share draws an
            // empty bar and is coloured red, which keeps it distinct from an idle core's green.
            cores << QVariantMap{{"label", qs(cluster.tag) + QString::number(core.index)},
                                 {"fraction", barFraction(core.activeFraction)},
                                 // The colour follows the share as measured, not as drawn.
                                 {"color", OverviewFormat::loadColor(core.activeFraction * 100.0)},
                                 {"frequency", core.frequencyMHz ? qs(CoreFrequencyFormat::frequency(*core.frequencyMHz))
                                                                 : QStringLiteral("--")}};
        }
        // A cluster without a peak is titled "Idle" and also sets the "idle" flag, so the view can
        // tell the state without comparing translated text.
        const auto peak = cluster.peakMHz();
        sections << QVariantMap{
            {"title", tr("%1 (%2)").arg(RunTimeText::fixed(cluster.name)).arg(cluster.cores.size())},
            {"peak", peak ? qs(CoreFrequencyFormat::frequency(*peak)) : tr("Idle")},
            {"idle", !peak.has_value()},
            {"cores", cores}};
    }
    return {{"kind", "cores"}, {"clusters", sections}};
}

// The reading's figures are on a 0 to 100 scale: the text and the bar take them divided by 100,
// while loadColor() takes them as they are. A utilization of 37 becomes 0.37 for the bar.
QVariantMap gpuCard(const GPUReading& gpu) {
    QVariantList details;
    // Called only for figures that are present, so the detail list may be shorter than four rows
    // or empty.
    auto detail = [&](const QString& label, const QString& value) { details << QVariantMap{{"label", label}, {"value", value}}; };
    if (gpu.rendererPercent) detail(tr("Renderer"), percent(*gpu.rendererPercent / 100.0));
    if (gpu.tilerPercent) detail(tr("Tiler"), percent(*gpu.tilerPercent / 100.0));
    if (gpu.inUseBytes) detail(tr("Memory in use"), OverviewFormat::memoryBytes(*gpu.inUseBytes));
    if (gpu.allocatedBytes) detail(tr("Memory allocated"), OverviewFormat::memoryBytes(*gpu.allocatedBytes));
    return {{"kind", "gpu"},
            {"utilization", percent(gpu.utilizationPercent / 100.0)},
            {"fraction", barFraction(gpu.utilizationPercent / 100.0)},
            {"color", OverviewFormat::loadColor(gpu.utilizationPercent)},
            {"details", details}};
}

QVariantMap aneCard(const ANEReading& ane) {
    // The zero stands in for a missing figure only so that the formatting below has a number;
    // whether power was reported is still read from `ane.powerWatts`.
    const double watts = ane.powerWatts.value_or(0.0);
    QVariantList clients;
    for (const std::string& client : ane.activeClients) clients << qs(client);
    // The two power texts treat zero differently. "watts" is empty for anything not above 0,
    // whereas "power" asks whether a figure exists, so a measured 0 gives "0.00 W / 8.0 W (Peak)".
    // A missing utilization reaches percent() as absent, but its bar is drawn at 0.
    return {
        {"kind", "ane"},
        {"watts", watts > 0 ? fixed(watts, 2) + QStringLiteral(" W") : QString()},
        {"utilization", percent(ane.utilizationFraction())},
        {"fraction", barFraction(ane.utilizationFraction().value_or(0.0))},
        // A power figure the accelerator does not report is left out, not drawn as 0 W.
        {"power", ane.powerWatts
                      ? QStringLiteral("%1 W / %2 W (Peak)").arg(fixed(watts, 2), fixed(aneFullScaleWatts, 1))
                      : QString()},
        {"clientsLabel", tr("Active AI Clients (%1)").arg(clients.size())},
        {"clients", clients}};
}

QVariantMap powerCard(const PowerReading& power, const SensorStatus& status) {
    QVariantList rows;
    // Skips an absent figure but keeps a measured zero, which appears as "0.0 W".
    auto row = [&](const QString& name, std::optional<double> watts) {
        if (watts) rows << QVariantMap{{"name", name}, {"value", fixed(*watts, 1) + QStringLiteral(" W")}};
    };
    row(QStringLiteral("CPU"), power.cpuWatts);
    row(QStringLiteral("GPU"), power.gpuWatts);
    row(QStringLiteral("ANE (Neural Engine)"), power.aneWatts);
    row(QStringLiteral("System"), power.totalWatts);
    // The note depends only on `status.componentPower` being set, not on which rows were added
    // above.
    return {{"kind", "power"},
            {"rows", rows},
            {"note", status.componentPower ? tr("CPU and GPU power aren't exposed by this computer's sensor interface.")
                                           : QString()}};
}

}  // namespace

QString rpm(double value) {
    // trunc() passes NaN and infinity through unchanged, so the finiteness test that follows still
    // catches them.
    const double whole = std::trunc(value);
    // Beyond ±2^53 a double holds no fractional part anyway; the bound keeps the
    // conversion defined.
    if (!std::isfinite(whole) || std::fabs(whole) > 9.0e15) return QStringLiteral("-- RPM");
    // Going through an integer also removes a negative zero: -0.5 truncates to -0.0 and prints as
    // "0 RPM".
    return QString::number(static_cast<long long>(whole)) + QStringLiteral(" RPM");
}

// Takes the vector by value: the caller's readings stay untouched, and a caller that no longer
// needs them can move them in.
std::vector<TemperatureReading> hottestFirst(std::vector<TemperatureReading> readings) {
    std::stable_sort(readings.begin(), readings.end(),
                     [](const TemperatureReading& a, const TemperatureReading& b) { return a.celsius > b.celsius; });
    return readings;
}

QVariantList cards(const SensorSnapshot& snapshot) {
    QVariantList list;
    // Copies "kind" into "card", so that a drawn card and a notice both name their section under
    // the same key.
    auto add = [&list](QVariantMap card) {
        card["card"] = card["kind"];
        list << card;
    };
    // Readings win over the status: a reason is consulted only when there are no fans, and with
    // neither readings nor a reason the section is left out. The next three sections follow the
    // same rule.
    if (!snapshot.fans.empty()) add(fansCard(snapshot.fans));
    else if (snapshot.status.fans) list << notice("fans", "fanblade", "fans", *snapshot.status.fans);

    if (!snapshot.temperatures.empty()) add(temperaturesCard(snapshot));
    else if (snapshot.status.temperatures)
        list << notice("temperatures", "thermometer.medium", "temperatures", *snapshot.status.temperatures);

    if (!snapshot.coreClusters.empty()) add(coresCard(snapshot.coreClusters));
    else if (snapshot.status.coreFrequency) list << notice("cores", "cpu", "cores", *snapshot.status.coreFrequency);

    if (snapshot.gpu) add(gpuCard(*snapshot.gpu));
    else if (snapshot.status.gpu) list << notice("gpu", "display", "gpu", *snapshot.status.gpu);

    // The neural engine has no notice: an absent or unavailable one simply adds no card.
    if (snapshot.ane && snapshot.ane->isAvailable) add(aneCard(*snapshot.ane));
    // A machine that reports no power figure at all gets no power card: an empty one reads
    // as a reading of nothing.
    if (snapshot.power && snapshot.power->hasAnyFigure()) add(powerCard(*snapshot.power, snapshot.status));
    return list;
}

}  // namespace ZelkorPro::HardwareTelemetry
