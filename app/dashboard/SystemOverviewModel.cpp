/*
 * Turns the snapshots of two monitors, plus machine facts read once in the background, into the
 * header, rings and cards the overview draws. A new snapshot is first recorded in the rate tracker
 * and histories, then pairOrWait decides whether to draw now or hold it for the other monitor's
 * sample. Drawing is refresh, which reads both current snapshots and rebuilds everything;
 * attaching a monitor and the arrival of the facts call it directly. The card builders are static
 * and work from their arguments alone, leaving out keys for what is missing.
 */
#include "SystemOverviewModel.hpp"

#include <QCoreApplication>
#include <algorithm>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "GuiGate.hpp"
#include "MonitorKit/CoreFrequencyMath.hpp"
#include "MonitorKit/MenuBarFormat.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "MonitorKit/SystemInfo.hpp"
#include "NotifyingAssign.hpp"
#include "OverviewFormat.hpp"
#include "Platform/BatteryCharging.hpp"
#include "Platform/MachineIdentity.hpp"
#include "RunTimeText.hpp"

namespace ZelkorPro {

using namespace MonitorKit;
namespace Format = OverviewFormat;

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }
QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Boxes each number on its own, giving a plain variant list that can sit inside a card's map.
QVariantList series(const std::vector<double>& values) {
    QVariantList list;
    for (double v : values) list << v;
    return list;
}

// Takes the first summary of the group; nullopt when the group has none lets a caller try another
// group or leave the figure out.
std::optional<double> groupMean(const std::vector<TemperatureGroupSummary>& summaries, TemperatureGroup group) {
    for (const auto& s : summaries) {
        if (s.group == group) return s.meanCelsius;
    }
    return std::nullopt;
}

// The clamp keeps a bar within its track whatever the caller computed: a part of 12 W against a
// total of 10 W gives 1.2 and is drawn as 1.0.
QVariantMap bar(const QString& label, const QString& value, double fraction, const QString& color, bool highlighted) {
    return {{"label", label}, {"value", value}, {"fraction", std::clamp(fraction, 0.0, 1.0)}, {"color", color},
            {"highlighted", highlighted}};
}

QVariantMap stat(const QString& icon, const QString& color, const QString& value, const QString& label) {
    return {{"icon", icon}, {"color", color}, {"value", value}, {"label", label}};
}

// Runs on the worker pool, so it fills a local value and touches no model. Uptime and swap are
// figures of this moment and stay as read for the life of the model.
SystemOverviewModel::Facts readFacts() {
    SystemOverviewModel::Facts facts;
    facts.volumes = SystemFacts::volumes();
    facts.battery = SystemFacts::battery();
    facts.charging = Platform::readBatteryCharging();
    facts.uptimeSeconds = SystemFacts::secondsSinceBoot(std::chrono::system_clock::now());
    facts.swapUsedBytes = SystemFacts::swapUsedBytes();
    facts.processorName = Platform::readProcessorName();
    return facts;
}

}  // namespace

SystemOverviewModel::SystemOverviewModel(QObject* parent)
    : SystemOverviewModel([] { return std::chrono::steady_clock::now(); }, readFacts, parent) {}

// The ring rows and the card map are children of this object, which deletes them. loadFacts comes
// last because it copies the gate and the reader into its job.
SystemOverviewModel::SystemOverviewModel(Clock now, FactsReader facts, QObject* parent)
    : QObject(parent), m_gate(GuiGate::make(this)), m_now(std::move(now)), m_readFacts(std::move(facts)), m_rings(new OverviewRingRows(this)), m_cardMap(new QQmlPropertyMap(this)) {
    // One start gives one timeout: the timer bounds a single wait and does not tick on its own.
    m_pairing.setSingleShot(true);
    m_pairing.setInterval(std::chrono::milliseconds(600));
    connect(&m_pairing, &QTimer::timeout, this, [this] {
        // The other sample did not come in time. The hold is cleared so that the next sample opens
        // a new pair instead of completing this one.
        m_held = Held::none;
        refresh();
    });
    loadFacts();
}

// The facts job may still be waiting on a slow mount and shares ownership of the gate, so the gate
// is closed before the model goes.
SystemOverviewModel::~SystemOverviewModel() { m_gate->close(); }

void SystemOverviewModel::loadFacts() {
    // Volumes and battery touch mounts and sysfs: a dead network mount may hang
    // statvfs, so they are read on the worker pool and the screen never waits.
    BaseKit::WorkerPool::shared().post([gate = m_gate, reader = m_readFacts] {
        // The job works on copies of the gate and reader and never on the model, which may be gone
        // by the time the reader returns.
        Facts facts = reader();
        // Support is learnt here too; until it is delivered m_supported stays true and the screen
        // reads "waiting".
        const bool supported = SensorMonitor::isSupported();
        // Machine facts are read once per process; the first read happens here.
        SystemInfo::topology();
        // The results are dropped on purpose: headerContent asks for the same facts again, and by
        // then the slow first read is over.
        SystemInfo::modelIdentifier();
        SystemInfo::gpuCoreCount();
        SystemInfo::totalMemory();
        SystemInfo::logicalCoreCount();
        // mutable lets the captured facts be moved into the model; in a const lambda the move
        // would quietly become a copy.
        gate->post([facts = std::move(facts), supported](SystemOverviewModel& self) mutable {
            self.m_facts = std::move(facts);
            self.m_supported = supported;
            self.refresh();
        });
    });
}

void SystemOverviewModel::setSystemMonitor(SystemMonitorModel* monitor) {
    if (monitor == m_system) return;
    // Left connected, the old monitor would keep adding its samples to the same rates and
    // histories.
    if (m_system) disconnect(m_system, nullptr, this, nullptr);
    m_system = monitor;
    if (m_system) {
        connect(m_system, &SystemMonitorModel::snapshotChanged, this, [this] {
            // Recording comes before pairOrWait, which may refresh at once: the rings read their
            // newest value from the history.
            if (m_system && m_system->current()) recordSystemSample(*m_system->current());
            // Whether the other monitor runs is asked for each sample, so starting or stopping it
            // takes effect with the next one.
            pairOrWait(Held::system, m_sensor && m_sensor->running());
        });
    }
    emit monitorsChanged();
    // Draws what the new monitor already holds without recording it, or clears the old monitor's
    // figures when null was passed.
    refresh();
}

void SystemOverviewModel::setSensorMonitor(SensorMonitorModel* monitor) {
    if (monitor == m_sensor) return;
    if (m_sensor) disconnect(m_sensor, nullptr, this, nullptr);
    m_sensor = monitor;
    if (m_sensor) {
        connect(m_sensor, &SensorMonitorModel::snapshotChanged, this, [this] {
            // Same order as for the system monitor: record first, then draw or wait.
            if (m_sensor && m_sensor->current()) recordSensorSample(*m_sensor->current());
            pairOrWait(Held::sensor, m_system && m_system->running());
        });
    }
    emit monitorsChanged();
    refresh();
}

// The two monitors sample the same second a few tens of milliseconds apart; published one
// by one they would draw the window twice (and start every animation twice) each second.
// Either may come first (on a busy machine the usual order flips), so whichever does
// waits for the other, up to the pairing wait.
void SystemOverviewModel::pairOrWait(Held arrived, bool otherRuns) {
    // The other monitor's sample is the one held, so the pair is complete. A system sample at 0 ms
    // and a sensor sample at 40 ms give one refresh, at 40 ms.
    if (m_held != Held::none && m_held != arrived) {
        m_pairing.stop();
        m_held = Held::none;
        refresh();
        return;
    }
    // Also reached when the same monitor delivers twice in a row. The running timer is not
    // restarted, so with a 600 ms wait a sample held at 0 ms is drawn by about 600 ms however many
    // follow it.
    if (otherRuns) {
        m_held = arrived;
        if (!m_pairing.isActive()) m_pairing.start();
        return;
    }
    // The other monitor is not running, so there is nothing to wait for; a wait left over from
    // when it ran is ended as well, or it would draw a second time.
    m_pairing.stop();
    m_held = Held::none;
    refresh();
}

// A reading that is missing adds nothing: the history gets no zero for it and simply goes on with
// the next sample that has one.
void SystemOverviewModel::recordSystemSample(const SystemSnapshot& snapshot) {
    if (const auto& network = snapshot.network.value()) m_rates.update(*network, snapshot.monotonicTime);
    if (const auto& cpu = snapshot.cpu.value()) m_history.push(cpu->overallUsage, MetricHistory::Series::cpu);
    if (const auto& memory = snapshot.memory.value()) {
        // Stored as a fraction, 8 of 32 GB being 0.25; a total of zero counts as 0 instead of
        // dividing by it.
        const double fraction =
            memory->total == 0 ? 0.0 : static_cast<double>(memory->used) / static_cast<double>(memory->total);
        m_history.push(fraction, MetricHistory::Series::mem);
    }
}

void SystemOverviewModel::recordSensorSample(const SensorSnapshot& snapshot) {
    // Percent becomes a fraction to match the CPU and memory series: 45 is stored as 0.45, and the
    // ring multiplies by 100 again for its text.
    if (snapshot.gpu) m_history.push(snapshot.gpu->utilizationPercent / 100.0, MetricHistory::Series::gpu);
    if (snapshot.ane && snapshot.ane->isAvailable && snapshot.ane->utilizationPercent) {
        m_history.push(*snapshot.ane->utilizationPercent / 100.0, MetricHistory::Series::ane);
    }
    // This series is in watts, not a fraction, and goes to the power card, not to a ring.
    if (snapshot.power && snapshot.power->totalWatts) m_history.push(*snapshot.power->totalWatts, MetricHistory::Series::power);
}

void SystemOverviewModel::refresh() {
    // Either pointer may be null, when no monitor is attached or it has no snapshot yet; each
    // builder below copes with that.
    const SensorSnapshot* sensor = m_sensor ? m_sensor->current().get() : nullptr;
    const SystemSnapshot* system = m_system && m_system->current() ? &*m_system->current() : nullptr;

    // Lack of support wins over a snapshot, and only the sensor monitor's snapshot makes the
    // screen live; system figures alone leave it "waiting".
    assign(m_state,
           QString(!m_supported ? QStringLiteral("unsupported") : sensor ? QStringLiteral("live") : QStringLiteral("waiting")),
           &SystemOverviewModel::stateChanged, this);
    const bool stale = sensor && sensor->isStale(m_now());
    assign(m_stale, stale, &SystemOverviewModel::staleChanged, this);

    // Worked out once and shared, so the header and the CPU and GPU cards speak of the same
    // temperatures.
    const std::vector<TemperatureGroupSummary> summaries = sensor ? sensor->temperatureSummaries() : std::vector<TemperatureGroupSummary>{};
    assign(m_header, headerContent(summaries), &SystemOverviewModel::headerChanged, this);
    m_rings->setRings(ringsContent(sensor));
    assign(m_cards, cardsContent(system, sensor, summaries), &SystemOverviewModel::cardsChanged, this);
    // A card that went away reads undefined again; the map notifies only the names whose
    // value differs from what it holds.
    for (const QString& name : m_cardMap->keys())
        if (!m_cards.contains(name)) m_cardMap->insert(name, QVariant());
    // Runs after m_cards was assigned, so both ways of reading the cards end each refresh with the
    // same content.
    for (auto it = m_cards.cbegin(); it != m_cards.cend(); ++it) m_cardMap->insert(it.key(), it.value());
}

QVariantMap SystemOverviewModel::headerContent(const std::vector<TemperatureGroupSummary>& summaries) const {
    QVariantMap header;
    // Until the worker has answered, these keys are absent; waiting for the facts also keeps the
    // first, slow SystemInfo reads off this thread.
    if (m_facts) {
        header["title"] = Format::chipTitle(SystemInfo::modelIdentifier(), m_facts->processorName);
        header["coreSummary"] = Format::coreSummary(SystemInfo::logicalCoreCount(), SystemInfo::topology(),
                                                    SystemInfo::gpuCoreCount(), SystemInfo::totalMemory());
        header["powerSource"] = Format::powerSource(m_facts->battery, m_facts->charging);
        if (auto up = Format::uptime(m_facts->uptimeSeconds)) header["uptime"] = tr("已运行 %1").arg(*up);
    }
    // The header's thermal state follows the hottest of the processor and GPU groups.
    std::optional<double> hottest;
    for (const auto& s : summaries) {
        if (s.group == TemperatureGroup::cpuPerformance || s.group == TemperatureGroup::cpuEfficiency ||
            s.group == TemperatureGroup::gpu) {
            // value_or seeds the maximum with the first group found. Means of 61, 55 and 70 give
            // 70; the comparison is between group means, not single sensors.
            hottest = std::max(hottest.value_or(s.meanCelsius), s.meanCelsius);
        }
    }
    // Called even when no group was found, so the thermal label and colour are set in every
    // header.
    const auto thermal = Format::thermal(hottest);
    header["thermalLabel"] = thermal.label;
    header["thermalColor"] = thermal.color;
    return header;
}

// Builds the rings in display order. CPU, GPU and memory are always there, unknown or not, while
// the neural engine's ring comes and goes with its availability.
std::vector<OverviewRingRows::Ring> SystemOverviewModel::ringsContent(const SensorSnapshot* sensor) const {
    std::vector<OverviewRingRows::Ring> rings;
    // A value of 0.426 reads "43"; an absent one becomes -1 with a dash as text and takes the tint
    // of zero usage. The history is passed separately, so an unknown ring can still carry its
    // past.
    auto ring = [&](const QString& label, std::optional<double> value, const QString& base, const std::vector<double>& values) {
        rings.push_back({label, value ? *value : -1.0,
                         value ? QString::number(std::lround(*value * 100)) : QStringLiteral("—"),
                         Format::usageTint(value.value_or(0), base), base, QList<double>(values.begin(), values.end()),
                         Format::showsSparkline(values)});
    };
    // CPU and memory show the last recorded sample, so they keep their figure through a missing
    // reading and stay unknown until a first one is recorded.
    auto last = [](const std::vector<double>& v) { return v.empty() ? std::nullopt : std::optional<double>(v.back()); };
    ring(QStringLiteral("CPU"), last(m_history.cpu), "blue", m_history.cpu);
    // Taken from the current snapshot instead of the history: the ring turns unknown as soon as a
    // snapshot has no GPU reading.
    ring(QStringLiteral("GPU"), sensor && sensor->gpu ? std::optional(sensor->gpu->utilizationPercent / 100.0) : std::nullopt,
         "orange", m_history.gpu);
    if (sensor && sensor->ane && sensor->ane->isAvailable) {
        // An engine that is available but gives no utilization shows 0, not a dash.
        ring(tr("神经引擎"), sensor->ane->utilizationFraction().value_or(0), "purple", m_history.ane);
    }
    ring(tr("内存"), last(m_history.mem), "indigo", m_history.mem);
    return rings;
}

QVariantMap SystemOverviewModel::cardsContent(const SystemSnapshot* system, const SensorSnapshot* sensor,
                                              const std::vector<TemperatureGroupSummary>& summaries) const {
    // An absent key is an absent card.
    QVariantMap cards;
    // The CPU, memory and network cards are set on every refresh, even without a snapshot, because
    // they can carry a reason in place of figures; the others need a reading to exist.
    cards["cpu"] = cpuCard(system, sensor, summaries);
    if (sensor && sensor->gpu) cards["gpu"] = gpuCard(*sensor->gpu, summaries);
    cards["memory"] = memoryCard(system, m_facts ? m_facts->swapUsedBytes : std::nullopt);
    cards["network"] = networkCard(system, m_rates);
    if (sensor && sensor->power && sensor->power->hasAnyFigure())
        cards["power"] = powerCard(*sensor->power, m_history.power);
    if (sensor && sensor->ane && sensor->ane->isAvailable) cards["ane"] = aneCard(*sensor->ane);
    // Absent until the facts have arrived, and also when they list no volume.
    if (m_facts && !m_facts->volumes.empty()) cards["storage"] = storageCard(m_facts->volumes);
    return cards;
}

QVariantMap SystemOverviewModel::cpuCard(const SystemSnapshot* system, const SensorSnapshot* sensor,
                                         const std::vector<TemperatureGroupSummary>& summaries) {
    // Stays an empty list without a sensor snapshot, so the "clusters" key is there in either
    // case.
    QVariantList clusters;
    if (sensor) {
        for (const CoreCluster& cluster : sensor->coreClusters) {
            QVariantList cores;
            for (const auto& core : cluster.cores) {
                // The label joins tag and index: tag "P" with index 3 gives "P3". A core without a
                // frequency keeps its bar and shows a dash.
                cores << bar(qs(cluster.tag) + QString::number(core.index),
                             core.frequencyMHz ? qs(CoreFrequencyFormat::frequency(*core.frequencyMHz)) : QStringLiteral("—"),
                             core.activeFraction, Format::usageTint(core.activeFraction, "blue"), false);
            }
            const auto peak = cluster.peakMHz();
            // tr fills %n with the core count itself, and arg then puts the cluster name into %1.
            // A cluster with no peak frequency is shown as idle.
            clusters << QVariantMap{
                {"title", tr("%1 · %n 核", nullptr, static_cast<int>(cluster.cores.size())).arg(RunTimeText::fixed(cluster.name))},
                {"peak", peak ? qs(CoreFrequencyFormat::frequency(*peak)) : tr("空闲")},
                {"cores", cores}};
        }
    }
    QVariantMap cpu{{"clusters", clusters}};
    // The performance cores speak for the processor; the efficiency group is used only when they
    // have no mean.
    auto mean = groupMean(summaries, TemperatureGroup::cpuPerformance);
    if (!mean) mean = groupMean(summaries, TemperatureGroup::cpuEfficiency);
    // Either a temperature or the reason for its absence is set, never both; with neither a mean
    // nor a reported reason both keys stay out.
    if (mean) {
        cpu["temperature"] = fixed(*mean, 0) + QStringLiteral(" °C");
    } else if (sensor && sensor->status.temperatures) {
        cpu["temperatureReason"] = Format::unavailableText(QStringLiteral("temperatures"), *sensor->status.temperatures);
    }
    // A reason is given only when a snapshot exists but lacks the CPU reading. With no snapshot at
    // all there is nothing to explain yet.
    if (system && system->cpu.value()) {
        cpu["usage"] = qs(MenuBarFormat::percent(system->cpu.value()->overallUsage));
    } else if (system) {
        cpu["reason"] = RunTimeText::shown(system->cpu.reason().value_or(""));
    }
    // An empty cluster list is explained only if the sensor pass reported why.
    if (sensor && sensor->coreClusters.empty() && sensor->status.coreFrequency) {
        cpu["clustersReason"] = Format::unavailableText(QStringLiteral("cores"), *sensor->status.coreFrequency);
    }
    return cpu;
}

QVariantMap SystemOverviewModel::gpuCard(const GPUReading& gpu, const std::vector<TemperatureGroupSummary>& summaries) {
    // Usage is always the first item; the two after it are added only when their reading exists,
    // so the list has one to three entries.
    QVariantList items{stat("gauge.with.dots.needle.67percent", "orange",
                            qs(MenuBarFormat::percent(gpu.utilizationPercent / 100.0)), tr("占用"))};
    if (gpu.inUseBytes) items << stat("memorychip", "orange", Format::memoryBytes(*gpu.inUseBytes), tr("显存"));
    if (auto m = groupMean(summaries, TemperatureGroup::gpu)) {
        // Colour and figure come from the same group mean, so they cannot disagree.
        items << stat("thermometer.medium", Format::thermal(m).color, fixed(*m, 0) + QStringLiteral(" °C"), tr("温度"));
    }
    return QVariantMap{{"items", items}};
}

QVariantMap SystemOverviewModel::memoryCard(const SystemSnapshot* system, std::optional<std::uint64_t> swapUsedBytes) {
    QVariantMap memory;
    if (system && system->memory.value()) {
        const MemorySnapshot& m = *system->memory.value();
        // Gives a part's share of all memory, 8 of 32 GB being 0.25, capped at 1; a total of zero
        // gives 0 instead of a division by zero.
        auto share = [&](std::uint64_t part) { return m.total == 0 ? 0.0 : std::min(1.0, double(part) / double(m.total)); };
        QVariantList rows{bar(tr("已用"), Format::memoryBytes(m.used), share(m.used), "indigo", true),
                          bar(tr("联动"), Format::memoryBytes(m.wired), share(m.wired), "indigo", false)};
        // Without zswap or zram nothing is compressed: no row rather than a zero.
        if (m.compressorPresent)
            rows << bar(tr("压缩"), Format::memoryBytes(m.compressed), share(m.compressed), "indigo", false);
        memory["rows"] = rows;
        // Swap comes from the facts read at the start, not from this snapshot, and is shown only
        // beside a live memory reading.
        if (swapUsedBytes) memory["swap"] = Format::memoryBytes(*swapUsedBytes);
    } else if (system) {
        memory["reason"] = RunTimeText::shown(system->memory.reason().value_or(""));
    }
    return memory;
}

QVariantMap SystemOverviewModel::networkCard(const SystemSnapshot* system, const NetworkRateTracker& rates) {
    // Written as the tray's panel and the inspector write a rate ("0 B/s"); the one-letter
    // form is the tray icon's, where room is short.
    const auto rate = [](std::optional<double> bytesPerSecond) {
        // No rate is not the same as a rate of zero: it shows the placeholder, while a measured 0
        // is written out as a figure.
        return bytesPerSecond ? qs(BaseKit::ByteFormat::rate(*bytesPerSecond)) : qs(std::string(MenuBarFormat::unavailable));
    };
    // The two rates come from the tracker, not from the snapshot, so both items are there even
    // when the snapshot has no network reading.
    QVariantMap network{{"items", QVariantList{stat("arrow.down", "cyan", rate(rates.downBytesPerSecond), tr("下载")),
                                               stat("arrow.up", "green", rate(rates.upBytesPerSecond), tr("上传"))}}};
    if (system && system->network.value()) {
        // There is no default branch: a kind added later would leave "connection" unset until it
        // gets a case here.
        switch (system->network.value()->pathStatus.kind()) {
            case PathStatus::Kind::unsatisfied: network["connection"] = QStringLiteral("Offline"); break;
            case PathStatus::Kind::requiresConnection: network["connection"] = QStringLiteral("Waiting"); break;
            case PathStatus::Kind::satisfied: network["connection"] = QStringLiteral("Online"); break;
            case PathStatus::Kind::unknown: network["connection"] = QStringLiteral("—"); break;
        }
    } else if (system) {
        network["reason"] = RunTimeText::shown(system->network.reason().value_or(""));
    }
    return network;
}

QVariantMap SystemOverviewModel::powerCard(const PowerReading& p, const std::vector<double>& history) {
    QVariantMap power;
    if (p.totalWatts) power["total"] = fixed(*p.totalWatts, 1);
    // A line needs two points; with fewer the key is left out.
    if (history.size() >= 2) power["series"] = series(history);
    QVariantList rows;
    // A component without a reading gets no row, so the rows keep the order of the calls below but
    // vary in number.
    auto component = [&](const QString& name, std::optional<double> watts) {
        if (!watts) return;
        // Without a total, a component's bar is measured against itself.
        const double denominator = p.totalWatts ? *p.totalWatts : *watts;
        // With a total of 20 W, 6 W fills 0.3 of the bar; without a total it is 6 / 6, a full bar.
        // The test for a positive denominator covers a reading of 0 W, which would otherwise
        // divide zero by zero.
        rows << bar(name, fixed(*watts, 2) + QStringLiteral(" W"), denominator > 0 ? *watts / denominator : 0.0, "orange", false);
    };
    component(QStringLiteral("CPU"), p.cpuWatts);
    component(QStringLiteral("GPU"), p.gpuWatts);
    component(tr("神经引擎"), p.aneWatts);
    power["rows"] = rows;
    return power;
}

// Both figures keep their place when a reading is missing; power then shows "--".
QVariantMap SystemOverviewModel::aneCard(const ANEReading& a) {
    QVariantMap ane{{"items", QVariantList{stat("gauge.with.dots.needle.67percent", "purple", qs(MenuBarFormat::percent(a.utilizationFraction())), tr("占用")),
                                           stat("bolt.fill", "purple", a.powerWatts ? fixed(*a.powerWatts, 2) + QStringLiteral(" W") : QStringLiteral("--"), tr("功耗"))}}};
    // The number of clients, not their names; with none the key is left out, so no zero is shown.
    if (!a.activeClients.empty()) ane["clients"] = QString::number(a.activeClients.size());
    return ane;
}

QVariantMap SystemOverviewModel::storageCard(const std::vector<SystemFacts::Volume>& volumes) {
    QVariantList rows;
    for (const auto& v : volumes) {
        // Free space is compared with the total before subtracting, since a larger free figure
        // would not give a usable difference. 500 GB with 125 GB free gives 0.75.
        const double used = v.totalBytes == 0 || v.freeBytes >= v.totalBytes
                                ? 0.0
                                : double(v.totalBytes - v.freeBytes) / double(v.totalBytes);
        // The text tells what is free while the bar shows what is used. A volume of unknown size,
        // with a total of zero, keeps the plain base colour and an empty bar.
        rows << bar(Format::volumeLabel(v.mount), tr("%1 可用").arg(Format::fileBytes(v.freeBytes)), std::min(used, 1.0),
                    v.totalBytes == 0 ? QStringLiteral("teal") : Format::usageTint(used, "teal"), false);
    }
    return QVariantMap{{"rows", rows}};
}

}  // namespace ZelkorPro
