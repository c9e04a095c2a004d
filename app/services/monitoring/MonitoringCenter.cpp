/*
 * Turns system and sensor snapshots into alert metrics, history samples and notifications, and
 * refreshes the health list in the background. Each evaluate pass drops stale sensor data, updates
 * the cached volume and battery facts, derives network rates, appends to the history and then runs
 * the alert engine; signals go out last, once the members agree. The static fact readers touch no
 * member state, so a caller can run them elsewhere and pass the Facts in. Ages and rates use
 * monotonic time, while history is stamped with wall time.
 */
#include "MonitoringCenter.hpp"

#include <QCoreApplication>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "GuiGate.hpp"
#include "HealthKit/HealthLevel.hpp"
#include "HealthKit/HealthProbes.hpp"
#include "HealthKit/HealthRules.hpp"
#include "Notifier.hpp"
#include "OutsideText.hpp"

namespace ZelkorPro {

using HealthKit::AlertKind;
using HealthKit::Moment;
namespace SysFacts = MonitorKit::SystemFacts;

namespace {

double secondsSince(HealthKit::MonotonicTime then, HealthKit::MonotonicTime now) {
    return HealthKit::secondsBetween(then, now);
}

// The alert texts' figures read the same in every locale ("95.2 °C", never "95,2 °C"):
// QString::asprintf formats numbers in the C locale, whatever setlocale() chose.
QString cFormat(const QByteArray& format, double a, double b) { return QString::asprintf(format.constData(), a, b); }

// A translated printf format as the C formatter takes it.
QByteArray translatedFormat(const QString& format) { return format.toUtf8(); }

// A swap amount in GB, as the one byte formatter writes it ("6.50 GB").
std::string swapBytes(double gigabytes, bool measured) {
    // Clamped at zero because figure() takes an unsigned count; 6.5 GB becomes 6,979,321,856
    // bytes.
    const double bytes = std::max(0.0, gigabytes) * 1024.0 * 1024.0 * 1024.0;
    if (measured)
        return BaseKit::ByteFormat::figure(static_cast<std::uint64_t>(std::llround(bytes)),
                                           BaseKit::ByteUnits::binary);
    return BaseKit::ByteFormat::size(static_cast<std::int64_t>(std::llround(bytes)),
                                     BaseKit::ByteUnits::binary);
}

}  // namespace

MonitoringCenter& MonitoringCenter::shared() {
    // Neither object is ever released. The notifier comes first because the center is constructed
    // with it.
    static auto* notifier = new DesktopNotifier();
    static auto* instance = new MonitoringCenter(
        HealthKit::MonitoringSettings::shared(), *notifier, HealthKit::SystemHealthClock::shared(),
        [](std::optional<double> hottest) { return HealthKit::collectHealthInput(hottest); }, poolOffload());
    return *instance;
}

MonitoringCenter::Offload MonitoringCenter::poolOffload() {
    // Runs `work` on a pool thread and then sends `done` back through the gate, so `done` may
    // touch GUI state while `work` must not.
    return [](std::function<void()> work, std::function<void()> done) {
        // The application object lives as long as anything can post here; a center
        // gone meanwhile drops the result itself.
        static std::shared_ptr<GuiGate> gate = GuiGate::make(QCoreApplication::instance());
        BaseKit::WorkerPool::shared().post([work = std::move(work), done = std::move(done)] {
            work();
            gate->post(done);
        });
    };
}

MonitoringCenter* MonitoringCenter::create(QQmlEngine*, QJSEngine*) {
    auto* center = &shared();
    // Without this the QML engine would own the singleton and delete it on shutdown, although C++
    // code still uses the shared instance.
    QQmlEngine::setObjectOwnership(center, QQmlEngine::CppOwnership);
    return center;
}

MonitoringCenter::MonitoringCenter(HealthKit::MonitoringSettings& settings, Notifier& notifier,
                                   const HealthKit::HealthClock& clock, HealthCollector collector, Offload offload,
                                   QObject* parent)
    : QObject(parent),
      m_settings(settings),
      m_notifier(notifier),
      m_clock(clock),
      m_collector(std::move(collector)),
      m_offload(std::move(offload)) {}

// refreshHealth's completion holds its own reference to the gate and checks it before using
// `this`, so closing it here turns a late result into a no-op.
MonitoringCenter::~MonitoringCenter() { m_gate->close(); }

MonitoringCenter::Facts MonitoringCenter::readSampleFacts() {
    // Read every pass: the machine's roots are made once, not three paths per call.
    static const Platform::SystemRoots machine;
    Facts facts;
    facts.swapBytes = SysFacts::swapUsedBytes(machine);
    facts.memoryPressureRaw = SysFacts::memoryPressureRaw();
    return facts;
}

// Reads just the facts asked for. A field left unset in the result means "not read", which
// evaluateWith treats differently from a reading that found nothing.
MonitoringCenter::Facts MonitoringCenter::readSlowFacts(bool volume, bool battery) {
    Facts facts;
    if (volume) {
        std::optional<double> fraction;
        for (const auto& entry : SysFacts::volumes()) {
            if (entry.mount != "/") continue;
            // A total of zero leaves the fraction empty instead of dividing by zero.
            if (entry.totalBytes > 0)
                fraction = static_cast<double>(entry.freeBytes) / static_cast<double>(entry.totalBytes);
            break;
        }
        // Assigned even when `fraction` is empty: the outer optional then says the volume was
        // read, the inner one that no figure was found.
        facts.systemVolumeFreeFraction = fraction;
    }
    if (battery) facts.battery = SysFacts::battery();
    return facts;
}

bool MonitoringCenter::volumeDue(Moment now) const {
    if (!m_cachedVolume) return true;
    const double age = secondsSince(m_cachedVolume->first, now.monotonic);
    // Written as a negated range so that a negative age, from a stamp later than `now`, also
    // counts as due and cannot hold an old value in place.
    return !(age >= 0 && age < slowRefresh);
}

bool MonitoringCenter::batteryDue(Moment now) const {
    // Battery and volume carry separate stamps, so one can fall due without the other.
    if (!m_cachedBattery) return true;
    const double age = secondsSince(m_cachedBattery->first, now.monotonic);
    return !(age >= 0 && age < slowRefresh);
}

MonitoringCenter::Rates MonitoringCenter::networkRates(const std::optional<MonitorKit::SystemSnapshot>& system) {
    // The previous totals are kept when a snapshot has no network data, so the next rate is
    // averaged over the whole gap.
    if (!system || !system->networkValue()) return {};
    const auto& snapshot = *system;
    const auto [received, sent] = snapshot.networkValue()->totals();
    // Rates are measured between the snapshots' own sampling moments: a tick that sees
    // the same snapshot again keeps the rates it had instead of reading 0 and then a
    // doubled rate when the next snapshot arrives.
    if (m_previousNetwork && m_previousNetwork->sampledAt == snapshot.monotonicTime)
        return {m_previousNetwork->inRate, m_previousNetwork->outRate};
    Rates rates;
    if (m_previousNetwork) {
        const double dt = std::chrono::duration<double>(snapshot.monotonicTime - m_previousNetwork->sampledAt).count();
        // Totals can fall, for instance when an interface disappears; the rates then stay at their
        // defaults for this sample. Otherwise, going from 10,000 to 30,000 bytes received in 2 s
        // gives 10,000 bytes per second.
        if (dt > 0 && received >= m_previousNetwork->received && sent >= m_previousNetwork->sent) {
            rates.in = static_cast<double>(received - m_previousNetwork->received) / dt;
            rates.out = static_cast<double>(sent - m_previousNetwork->sent) / dt;
        }
    }
    // Stored even when no rate could be computed, so the next snapshot has a baseline. The rates
    // are kept too, for ticks that see this snapshot again.
    m_previousNetwork = NetworkTotals{snapshot.monotonicTime, received, sent, rates.in, rates.out};
    return rates;
}

void MonitoringCenter::evaluate(const std::optional<MonitorKit::SystemSnapshot>& system,
                                const std::optional<MonitorKit::SensorSnapshot>& sensor, Moment now,
                                const Facts& facts, double sensorMaxAge) {
    // Both overloads reduce the sensor snapshot to a borrowed pointer, null when absent, which is
    // used only during the call.
    evaluateWith(system, sensor ? &*sensor : nullptr, now, facts, sensorMaxAge);
}

void MonitoringCenter::evaluate(const std::optional<MonitorKit::SystemSnapshot>& system,
                                const std::shared_ptr<const MonitorKit::SensorSnapshot>& sensor, Moment now,
                                const Facts& facts, double sensorMaxAge) {
    evaluateWith(system, sensor.get(), now, facts, sensorMaxAge);
}

void MonitoringCenter::evaluateWith(const std::optional<MonitorKit::SystemSnapshot>& system,
                                    const MonitorKit::SensorSnapshot* sensor, Moment now, const Facts& facts,
                                    double sensorMaxAge) {
    // Temperature, busiest process and power are all read through `fresh`, so one stale snapshot
    // removes all three from this pass.
    const MonitorKit::SensorSnapshot* fresh = nullptr;
    if (sensor && !MonitorKit::SensorFreshness::isStale(sensor->monotonicTime, now.monotonic,
                                                              std::chrono::duration<double>(sensorMaxAge)))
        fresh = sensor;

    std::optional<double> hottest;
    if (fresh) {
        if (auto reading = fresh->hottest()) hottest = reading->celsius;
    }
    // Keeps the last known reading across passes without one, because refreshHealth hands it to
    // the collector; the metrics below still get this pass's own value.
    if (hottest) m_lastHottest = hottest;

    std::optional<HealthKit::MemoryPressureLevel> pressure;
    if (facts.memoryPressureRaw) pressure = HealthKit::memoryPressureLevelFromSysctlValue(*facts.memoryPressureRaw);

    // A fact that was supplied always replaces the cached one. If none was supplied and the cache
    // is due, an empty value is stored under the current time. The first pass is always due, so
    // the dereferences of both caches below always find a value.
    if (facts.systemVolumeFreeFraction || volumeDue(now))
        m_cachedVolume = std::pair{now.monotonic, facts.systemVolumeFreeFraction.value_or(std::nullopt)};
    if (facts.battery || batteryDue(now))
        m_cachedBattery = std::pair{now.monotonic, facts.battery.value_or(SysFacts::Battery{})};

    HealthKit::MetricSnapshot metrics;
    if (system && system->cpuValue()) metrics.cpuFraction = system->cpuValue()->overallUsage;
    metrics.hottestCelsius = hottest;
    metrics.swapBytes = facts.swapBytes;
    metrics.memoryPressure = pressure;
    metrics.systemVolumeFreeFraction = m_cachedVolume->second;
    // Without an installed battery, the charge and the on-battery flag stay at their defaults
    // rather than passing on figures from an absent device.
    if (m_cachedBattery->second.isInstalled) {
        if (m_cachedBattery->second.percent) metrics.batteryPercent = *m_cachedBattery->second.percent;
        metrics.onBattery = m_cachedBattery->second.onBattery;
    }
    if (fresh && !fresh->topProcesses.empty()) {
        // The first entry is taken as the busiest, so this relies on the list arriving with the
        // heaviest process in front.
        const auto& top = fresh->topProcesses.front();
        // The fraction becomes a percentage of one core: 1.5 is passed on as 150.
        metrics.busiestProcess = HealthKit::MetricSnapshot::ProcessLoad{top.pid, top.name, top.cpuFraction * 100};
    }

    const Rates rates = networkRates(system);

    std::optional<double> memoryFraction;
    if (system && system->memoryValue()) {
        const auto& memory = *system->memoryValue();
        // A total of zero gives 0 instead of a division by zero that would put a NaN into the
        // history.
        memoryFraction = memory.total == 0 ? 0.0 : static_cast<double>(memory.used) / static_cast<double>(memory.total);
    }
    std::optional<double> watts;
    if (fresh && fresh->power) watts = fresh->power->totalWatts;

    m_history.append(HealthKit::HistorySample{now.wall, metrics.cpuFraction, memoryFraction, hottest, watts, rates.in,
                                              rates.out});

    // Copied in on every pass, so a changed limit takes effect at the next evaluation without any
    // signal from the settings.
    m_engine.settings = m_settings.alerts();
    const auto raised = m_engine.evaluate(metrics, now);
    // The engine's log is copied and compared as a whole, so alertLogChanged fires only when the
    // visible log differs, whatever caused the difference.
    std::vector<HealthKit::AlertEvent> log(m_engine.events().begin(), m_engine.events().end());
    const bool logChanged = log != m_alertLog;
    m_alertLog = std::move(log);

    for (const auto& event : raised) {
        // An event that reports a recovery is never posted to the desktop, and switching
        // notifications off does not affect the log, which was updated above.
        if (m_settings.notificationsEnabled() && !event.resolved) post(event);
    }
    if (logChanged) emit alertLogChanged();
    emit historyChanged();
}

void MonitoringCenter::post(const HealthKit::AlertEvent& event) {
    Notification notification;
    notification.identifier = QString::fromStdString(event.id.text());
    notification.title = alertTitle(event.kind);
    notification.body = alertMessage(event);
    notification.sound = m_settings.soundEnabled();
    m_notifier.post(notification);
}

void MonitoringCenter::refreshHealth(std::function<void()> done) {
    // A call made during a refresh starts no second one and gets its `done` at once, so that
    // callback does not promise new health items.
    if (m_refreshingHealth) {
        if (done) done();
        return;
    }
    m_refreshingHealth = true;
    emit healthChanged();
    // Shared by both callbacks: the first fills it, and the second reads it only after the first
    // has finished.
    auto input = std::make_shared<HealthKit::HealthInput>();
    // The collector and the last temperature are captured by value, so the work never reaches into
    // this object from another thread.
    m_offload(
        [collector = m_collector, hottest = m_lastHottest, input] { *input = collector(hottest); },
        [this, gate = m_gate, input, done = std::move(done)] {
            // Has to come before any member access, since the object may be gone. In that case the
            // caller's `done` is not called either.
            if (!gate->isOpen()) return;
            m_healthItems = HealthKit::HealthRules::evaluate(*input);
            m_healthUpdatedAt = m_clock.now().wall;
            // Cleared before the signal and `done`, so either of them may start another refresh.
            m_refreshingHealth = false;
            emit healthChanged();
            if (done) done();
        });
}

void MonitoringCenter::clearAlerts() {
    // The engine's log goes first: evaluateWith copies it into m_alertLog on every pass, so
    // entries left there would reappear at the next one.
    m_engine.clearLog();
    if (m_alertLog.empty()) return;
    m_alertLog.clear();
    emit alertLogChanged();
}

QString MonitoringCenter::alertTitle(AlertKind kind) {
    const char* text = "";
    switch (kind) {
        // The macro only marks the text for the translation tools; the lookup happens once after
        // the switch, and its context must match the one named here.
        case AlertKind::temperature: text = QT_TRANSLATE_NOOP("MonitoringCenter", "High temperature"); break;
        case AlertKind::cpu: text = QT_TRANSLATE_NOOP("MonitoringCenter", "High CPU load"); break;
        case AlertKind::swap: text = QT_TRANSLATE_NOOP("MonitoringCenter", "Heavy swap use"); break;
        case AlertKind::memoryPressure: text = QT_TRANSLATE_NOOP("MonitoringCenter", "Memory pressure"); break;
        case AlertKind::diskSpace: text = QT_TRANSLATE_NOOP("MonitoringCenter", "Low disk space"); break;
        case AlertKind::battery: text = QT_TRANSLATE_NOOP("MonitoringCenter", "Low battery"); break;
        case AlertKind::processCPU:
            text = QT_TRANSLATE_NOOP("MonitoringCenter", "A process is using a lot of CPU");
            break;
    }
    return QCoreApplication::translate("MonitoringCenter", text);
}

QString MonitoringCenter::alertMessage(const HealthKit::AlertEvent& event) {
    // An event without a value is shown as 0.
    const double value = event.value.value_or(0);
    const double limit = event.threshold;
    // Each format is looked up where it is written, so the catalogue tools see every one.
    switch (event.kind) {
        case AlertKind::temperature:
            return cFormat(translatedFormat(QCoreApplication::translate(
                               "MonitoringCenter", "Hottest sensor: %.1f °C (limit %.0f °C)")),
                           value, limit);
        case AlertKind::cpu:
            // "%%" prints a single percent sign: a value of 93.4 with a limit of 90 reads "CPU at
            // 93% (limit 90%)".
            return cFormat(
                translatedFormat(QCoreApplication::translate("MonitoringCenter", "CPU at %.0f%% (limit %.0f%%)")),
                value, limit);
        case AlertKind::swap: {
            const QByteArray format =
                translatedFormat(QCoreApplication::translate("MonitoringCenter", "Swap in use: %s (limit %s)"));
            // The temporary strings last until the end of this full expression, so their c_str()
            // pointers remain valid while asprintf reads them.
            return QString::asprintf(format.constData(), swapBytes(value, true).c_str(), swapBytes(limit, false).c_str());
        }
        case AlertKind::memoryPressure:
            return QCoreApplication::translate(
                "MonitoringCenter", "The kernel's pressure stall information reports that memory is under pressure.");
        case AlertKind::diskSpace:
            return cFormat(translatedFormat(QCoreApplication::translate(
                               "MonitoringCenter", "The system volume has %.0f%% free (limit %.0f%%)")),
                           value, limit);
        case AlertKind::battery:
            return cFormat(
                translatedFormat(QCoreApplication::translate("MonitoringCenter", "Battery at %.0f%% (limit %.0f%%)")),
                value, limit);
        case AlertKind::processCPU: {
            // The subject is a process name from outside: it goes in as an argument,
            // never as part of the format.
            const std::string subject = OutsideText::inSentence(event.subject.value_or("?")).toStdString();
            QByteArray format = translatedFormat(
                QCoreApplication::translate("MonitoringCenter", "%@ is using %.0f%% of a core (limit %.0f%%)"));
            // Done after the lookup because the catalogue is keyed by the text containing "%@",
            // which printf does not know; asprintf then reads the subject as UTF-8.
            format.replace("%@", "%s");
            return QString::asprintf(format.constData(), subject.c_str(), value, limit);
        }
    }
    // Reached only for a kind outside the enum, which gets an empty message.
    return {};
}

}  // namespace ZelkorPro
