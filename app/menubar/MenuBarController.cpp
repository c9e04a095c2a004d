#include "MenuBarController.hpp"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "BaseKit/WorkerPool.hpp"
#include "HealthKit/SamplingProfile.hpp"
#include "MonitorKit/MenuBarFormat.hpp"
#include "MonitorKit/MenuBarReadout.hpp"
#include "ProcessNetworkService.hpp"
#include "SensorMonitorModel.hpp"
#include "SleepInhibitor.hpp"
#include "SystemMonitorModel.hpp"

namespace ZelkorPro {

namespace {

constexpr double popoverInterval = 1.0;
constexpr int sensorProcessLimit = 15;

// The readout's texts are printable ASCII ("12%", "1.5K/s", "--"), where each byte is
// one user-perceived character; only other text needs ICU's grapheme rules, whose
// break iterator costs more to open than the rest of a tick.
int readoutCharacterCount(std::string_view text) {
    const bool printableAscii =
        std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f; });
    return printableAscii ? static_cast<int>(text.size()) : MonitorKit::StableWidth::characterCount(text);
}

DesktopSleepInhibitor& machineInhibitor() {
    static auto* inhibitor = new DesktopSleepInhibitor();
    return *inhibitor;
}

}  // namespace

MenuBarController::MenuBarController() : MenuBarController(Dependencies{}) {}

MenuBarController::MenuBarController(Dependencies deps, QObject* parent)
    : QObject(parent),
      m_center(deps.center ? deps.center : &MonitoringCenter::shared()),
      m_settings(deps.settings ? deps.settings : &HealthKit::MonitoringSettings::shared()),
      m_clock(deps.clock ? deps.clock : &HealthKit::SystemHealthClock::shared()),
      m_inhibitor(deps.inhibitor ? deps.inhibitor : &machineInhibitor()),
      m_traffic(std::move(deps.traffic)),
      m_facts(std::move(deps.facts)),
      m_sampleFacts(std::move(deps.sampleFacts)),
      m_autoTick(deps.autoTick) {
    if (!m_traffic) {
        m_traffic = [](std::function<void(TrafficRows)> done) {
            ProcessNetworkService::shared().sample({}, [done = std::move(done)](const TrafficRows& rows) { done(rows); });
        };
    }
    if (!m_facts) {
        m_facts = [gate = m_gate](bool volume, bool battery, std::function<void(MonitoringCenter::Facts)> done) {
            // The volume list may hang on a dead network mount: never on the sampling
            // thread, whose post brings the readout.
            BaseKit::WorkerPool::shared().post([gate, volume, battery, done = std::move(done)] {
                auto facts = MonitoringCenter::readSlowFacts(volume, battery);
                gate->post([done, facts = std::move(facts)] { done(facts); });
            });
        };
    }
    if (!m_sampleFacts) m_sampleFacts = &MonitoringCenter::readSampleFacts;

    // Both start at 5 s; applyIntervals moves them to the profile's cadence before the start.
    if (deps.systemSource)
        m_monitor = std::make_unique<SystemMonitorModel>(deps.systemSource, 5.0);
    else {
        m_monitor = std::make_unique<SystemMonitorModel>();
        m_monitor->setInterval(5.0);
    }
    if (deps.sensorSource) {
        m_sensors = std::make_unique<SensorMonitorModel>(deps.sensorSource, 5.0, sensorProcessLimit,
                                                         deps.sensorSupportProbe ? deps.sensorSupportProbe
                                                                                 : std::function<bool()>([] { return true; }));
    } else {
        m_sensors = std::make_unique<SensorMonitorModel>();
        m_sensors->setInterval(5.0);
        m_sensors->setProcessLimit(sensorProcessLimit);
    }
    // The accelerator's share and power reach the readout, the panel and the history;
    // the core clusters' frequencies are shown by no part of the tray, so its sensor
    // monitor leaves them to the screens that show them.
    if (deps.hardwareProviders) m_sensors->setMeasuresAcceleratorPower(true);

    // A pass is one chain: the sensor sample and the tick's facts are taken on the system
    // monitor's loop thread right after its sample, and reach the GUI thread in the post
    // that brings the snapshot, ahead of it, so the tick it starts finds them there.
    m_monitor->setCompanion([this, gate = m_gate, sensorPass = m_sensors->pass(),
                             readFacts = m_sampleFacts]() -> BaseKit::Executor::Task {
        BaseKit::Executor::Task publishSensors = sensorPass();
        return [this, gate, publishSensors = std::move(publishSensors), facts = readFacts()] {
            if (!gate->isOpen()) return;
            m_latestFacts = facts;
            // The system snapshot is published right after this, in the same call: the
            // readout waits for it (and the tick it starts) instead of being made for
            // the sensors alone first.
            m_passOpen = true;
            if (publishSensors) publishSensors();
        };
    });

    // Each of the three arrives once a tick, all in the one post of a pass; the readout is
    // made once at the end of the pass, and only when an input it is made of came.
    connect(m_monitor.get(), &SystemMonitorModel::snapshotChanged, this, &MenuBarController::finishPass);
    connect(m_sensors.get(), &SensorMonitorModel::snapshotChanged, this,
            [this] { updateStatusTitleFor(ReadoutInput::sensors); });
    connect(m_center, &MonitoringCenter::historyChanged, this, [this] { updateStatusTitleFor(ReadoutInput::history); });
    m_settingsObserver = m_settings->addObserver([this](HealthKit::MonitoringSettings::Field field) {
        using Field = HealthKit::MonitoringSettings::Field;
        if (field == Field::menuBarReadout) {
            // Another readout may show the same text under another symbol.
            const QString before = m_statusTitle;
            updateStatusTitle();
            if (m_statusTitle == before) emit statusChanged();
        }
        if (field == Field::profile || field == Field::alerts) applyIntervals();
    });

    applyIntervals();
    // The sensors first: the system monitor's first pass, at once, takes their sample too.
    m_sensors->start();
    m_monitor->start();

    updateStatusTitle();
}

MenuBarController::~MenuBarController() {
    m_gate->close();
    m_settings->removeObserver(m_settingsObserver);
    // The inhibition goes with its unique_ptr.
}

double MenuBarController::tickInterval() const {
    if (m_popoverOpen) return popoverInterval;
    return HealthKit::interval(m_settings->profile(), false);
}

double MenuBarController::sensorInterval() const {
    if (m_popoverOpen) return popoverInterval;
    return HealthKit::sensorInterval(m_settings->profile(), false);
}

bool MenuBarController::wantsProcessSampling() const {
    return m_popoverOpen || m_settings->profile() == HealthKit::SamplingProfile::diagnostic ||
           m_settings->alerts().isEnabled(HealthKit::AlertKind::processCPU);
}

double MenuBarController::sensorMaxAge() const {
    return std::max(MonitorKit::SensorFreshness::maxAge.count(), 2 * sensorInterval() + 1);
}

void MenuBarController::applyIntervals() {
    // Whole milliseconds, as the monitors only restart on a real change.
    const auto roundMs = [](double seconds) { return std::round(seconds * 1000) / 1000; };
    const double system = roundMs(tickInterval());
    const double sensor = roundMs(sensorInterval());
    // Before the system monitor restarts below, so that its first pass samples with it.
    m_sensors->setSamplesProcesses(wantsProcessSampling());
    m_sensors->setInterval(sensor);
    m_sensors->setDriven(sensor == system);
    m_monitor->setInterval(system);
}

void MenuBarController::setPopoverOpen(bool open) {
    if (m_popoverOpen == open) return;
    m_popoverOpen = open;
    ++m_popoverGeneration;
    // Before the system monitor restarts, so that its first pass takes the sensor sample.
    if (open) m_sensors->start();
    applyIntervals();
    if (open) {
        // The monitor restarts at the new cadence with a sample at once, and the tick with it.
        refreshNetworkProcesses();
    } else {
        m_networkRunning = false;
    }
    emit popoverOpenChanged();
}

void MenuBarController::setTrafficShown(bool shown) {
    if (m_trafficShown == shown) return;
    m_trafficShown = shown;
    // A sample under way when the rows go is dropped like one of a closed panel.
    ++m_popoverGeneration;
    m_networkRunning = false;
    if (shown) {
        refreshNetworkProcesses();
    } else if (!m_networkProcesses.empty()) {
        m_networkProcesses.clear();
        ++m_networkRevision;
        emit networkProcessesChanged();
    }
}

void MenuBarController::refreshNetworkProcesses() {
    if (!m_popoverOpen || !m_trafficShown || m_networkRunning) return;
    m_networkRunning = true;
    const std::uint64_t generation = m_popoverGeneration;
    m_traffic([this, gate = m_gate, generation](TrafficRows rows) {
        if (!gate->isOpen()) return;
        // A sample taken for a panel that has closed since is dropped.
        if (generation != m_popoverGeneration) return;
        m_networkRunning = false;
        if (rows == m_networkProcesses) return;
        m_networkProcesses = std::move(rows);
        ++m_networkRevision;
        emit networkProcessesChanged();
    });
}

void MenuBarController::tick() {
    if (m_tickRunning) return;
    // The cadence is not re-applied here: every input of it (the panel, the profile,
    // the alerts) applies it when it changes.
    const HealthKit::Moment now = m_clock->now();
    const bool volume = m_center->volumeDue(now);
    const bool battery = m_center->batteryDue(now);
    if (!volume && !battery) {
        evaluate(m_latestFacts);
        return;
    }
    m_tickRunning = true;
    m_facts(volume, battery,
            [this, gate = m_gate, facts = m_latestFacts](MonitoringCenter::Facts slow) mutable {
                if (!gate->isOpen()) return;
                facts.systemVolumeFreeFraction = slow.systemVolumeFreeFraction;
                facts.battery = slow.battery;
                m_tickRunning = false;
                evaluate(facts);
            });
}

void MenuBarController::evaluate(const MonitoringCenter::Facts& facts) {
    m_center->evaluate(m_monitor->current(), m_sensors->current(), m_clock->now(), facts, sensorMaxAge());
    if (m_popoverOpen) refreshNetworkProcesses();
    emit ticked();
}

MonitorKit::MenuBarReadings MenuBarController::statusValues() const {
    MonitorKit::MenuBarReadings readings;
    if (const auto& system = m_monitor->current()) {
        if (system->cpuValue()) readings.cpu = system->cpuValue()->overallUsage;
        if (const auto& memory = system->memoryValue())
            readings.memory =
                memory->total == 0 ? 0.0 : static_cast<double>(memory->used) / static_cast<double>(memory->total);
    }
    if (const auto& sensor = m_sensors->current()) {
        const auto fresh = [&] {
            return !MonitorKit::SensorFreshness::isStale(sensor->monotonicTime, m_clock->now().monotonic,
                                                               std::chrono::duration<double>(sensorMaxAge()));
        };
        if (sensor->gpu && fresh()) readings.gpu = sensor->gpu->utilizationPercent / 100;
        if (sensor->ane && sensor->ane->isAvailable && sensor->ane->utilizationPercent && fresh())
            readings.ane = *sensor->ane->utilizationPercent / 100;
        if (sensor->power && sensor->power->totalWatts && fresh()) readings.watts = sensor->power->totalWatts;
    }
    const auto& samples = m_center->history().samples();
    if (!samples.empty()) {
        readings.downloadBytesPerSecond = samples.back().networkInBytesPerSecond;
        readings.uploadBytesPerSecond = samples.back().networkOutBytesPerSecond;
    }
    return readings;
}

QString MenuBarController::readoutSymbol() const {
    const std::string_view name = MonitorKit::symbolName(m_settings->menuBarReadout());
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool MenuBarController::readoutUses(MonitorKit::MenuBarReadout readout, ReadoutInput input) {
    using MonitorKit::MenuBarReadout;
    switch (readout) {
        case MenuBarReadout::cpu:
        case MenuBarReadout::memory:
            return input == ReadoutInput::system;
        case MenuBarReadout::gpu:
        case MenuBarReadout::ane:
        case MenuBarReadout::power:
            // The tick too: a sensor snapshot that stops coming must age out of the readout.
            return input != ReadoutInput::system;
        case MenuBarReadout::download:
        case MenuBarReadout::upload:
            return input == ReadoutInput::history;
    }
    return true;
}

void MenuBarController::updateStatusTitleFor(ReadoutInput input) {
    if (m_passOpen) {
        m_passInputs |= 1u << static_cast<unsigned>(input);
        return;
    }
    if (readoutUses(m_settings->menuBarReadout(), input)) updateStatusTitle();
}

void MenuBarController::finishPass() {
    m_passOpen = true;
    m_passInputs |= 1u << static_cast<unsigned>(ReadoutInput::system);
    // A tick evaluates each new system snapshot as it arrives, on the monitor's cadence,
    // which is the tick's: no timer of its own wakes the GUI thread between two samples.
    if (m_autoTick) tick();
    m_passOpen = false;
    const unsigned inputs = std::exchange(m_passInputs, 0u);
    const MonitorKit::MenuBarReadout readout = m_settings->menuBarReadout();
    for (const ReadoutInput input : {ReadoutInput::system, ReadoutInput::sensors, ReadoutInput::history}) {
        if ((inputs & (1u << static_cast<unsigned>(input))) && readoutUses(readout, input)) {
            updateStatusTitle();
            return;
        }
    }
}

void MenuBarController::updateStatusTitle() {
    ++m_readoutsMade;
    std::string text = MonitorKit::MenuBarFormat::text(m_settings->menuBarReadout(), statusValues());
    // The readout is mostly made again to the same text: its count and its QString are
    // kept for the text they were taken of, and the title is only put together again
    // when the text or its width changed.
    if (text != m_readoutText) {
        m_readoutCharacters = readoutCharacterCount(text);
        m_readoutText = std::move(text);
        m_readoutTitle = QString::fromUtf8(m_readoutText.data(), static_cast<qsizetype>(m_readoutText.size()));
        m_titleWidth = -1;
    }
    const int width = m_width.update(m_readoutCharacters, m_clock->now().monotonic);
    if (width == m_titleWidth) return;
    m_titleWidth = width;
    QString title = m_readoutTitle;
    if (width > m_readoutCharacters) title.prepend(QString(width - m_readoutCharacters, QChar(0x2007)));
    if (title == m_statusTitle) return;
    m_statusTitle = std::move(title);
    emit statusChanged();
}

void MenuBarController::setKeepAwake(bool on) {
    if (m_keepAwake == on) return;
    m_keepAwake = on;
    ++m_keepAwakeGeneration;
    m_keepAwakeFailure.clear();
    if (!on) {
        m_inhibition.reset();
        emit keepAwakeChanged();
        return;
    }
    emit keepAwakeChanged();
    const std::uint64_t generation = m_keepAwakeGeneration;
    m_inhibitor->acquire(QString::fromUtf8(keepAwakeReason),
                         [this, gate = m_gate, generation](
                             std::unique_ptr<SleepInhibition> inhibition, const QString& failure) {
                             // An answer for a switch that was turned off meanwhile is dropped
                             // (and with it the inhibition).
                             if (!gate->isOpen() || generation != m_keepAwakeGeneration) return;
                             if (inhibition) {
                                 m_inhibition = std::move(inhibition);
                                 return;
                             }
                             // The switch must not claim a keep-awake the system refused.
                             m_keepAwake = false;
                             ++m_keepAwakeGeneration;
                             m_keepAwakeFailure = failure.isEmpty() ? tr("系统拒绝了防休眠请求") : failure;
                             emit keepAwakeChanged();
                         });
}

}  // namespace ZelkorPro
