#pragma once

#include <QObject>
#include <QQmlPropertyMap>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "OverviewHistory.hpp"
#include "OverviewRingRows.hpp"
#include "MonitorKit/SystemFacts.hpp"
#include "SensorMonitorModel.hpp"
#include "SystemMonitorModel.hpp"

namespace ZelkorPro {

class GuiGate;

/// The overview screen's state over the monitor domain's two monitors: the rate
/// tracker and the five short histories, fed by each new snapshot after it was
/// attached (never by the one already present), the volumes and battery read
/// once per screen on the worker pool, and every card's content ready to draw.
/// It never starts or stops a monitor. GUI thread only; each property notifies
/// only when its value changed.
class SystemOverviewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(ZelkorPro::SystemMonitorModel* systemMonitor READ systemMonitor WRITE setSystemMonitor NOTIFY monitorsChanged)
    Q_PROPERTY(ZelkorPro::SensorMonitorModel* sensorMonitor READ sensorMonitor WRITE setSensorMonitor NOTIFY monitorsChanged)
    /// "unsupported", "waiting" or "live".
    Q_PROPERTY(QString state READ state NOTIFY stateChanged)
    /// The sensor snapshot is more than 6 s old on the monotonic clock.
    Q_PROPERTY(bool stale READ stale NOTIFY staleChanged)
    /// Chip header: title (the processor's name), coreSummary, thermalLabel, thermalColor,
    /// powerSource, uptime.
    Q_PROPERTY(QVariantMap header READ header NOTIFY headerChanged)
    /// The usage rings, one row each (OverviewRingRows), each role told only when it changed.
    Q_PROPERTY(ZelkorPro::OverviewRingRows* rings READ rings CONSTANT)
    /// One map per card, keyed by card name ("cpu", "gpu", …); an absent key is an absent card.
    Q_PROPERTY(QVariantMap cards READ cards NOTIFY cardsChanged)
    /// The same cards, one property per card name that notifies only when that card's
    /// content changed: a sample changes a few cards, and a screen bound to `cards` would
    /// convert and compare all of them every second. An absent card reads undefined.
    Q_PROPERTY(QQmlPropertyMap* cardMap READ cardMap CONSTANT)

public:
    /// Freshness is judged on the monotonic clock, as the snapshots' own rates are.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// What the worker pool reads once per screen: volumes, battery and whether it
    /// charges, uptime, swap and the processor's name (Platform::readProcessorName).
    struct Facts {
        std::optional<std::string> processorName;
        std::vector<MonitorKit::SystemFacts::Volume> volumes;
        MonitorKit::SystemFacts::Battery battery;
        bool charging = false;
        std::optional<double> uptimeSeconds;
        std::optional<std::uint64_t> swapUsedBytes;
    };
    using FactsReader = std::function<Facts()>;

    explicit SystemOverviewModel(QObject* parent = nullptr);
    ~SystemOverviewModel() override;
    /// Tests hand in the clock and the facts reader.
    SystemOverviewModel(Clock now, FactsReader facts, QObject* parent = nullptr);

    SystemMonitorModel* systemMonitor() const { return m_system; }
    void setSystemMonitor(SystemMonitorModel* monitor);
    SensorMonitorModel* sensorMonitor() const { return m_sensor; }
    void setSensorMonitor(SensorMonitorModel* monitor);

    QString state() const { return m_state; }
    bool stale() const { return m_stale; }
    QVariantMap header() const { return m_header; }
    OverviewRingRows* rings() const { return m_rings; }
    QVariantMap cards() const { return m_cards; }
    QQmlPropertyMap* cardMap() const { return m_cardMap; }

    const NetworkRateTracker& rates() const { return m_rates; }
    const MetricHistory& history() const { return m_history; }

    /// How long a system sample waits for the sensor sample of the same second while the
    /// sensor monitor runs, so that both reach the screen in one frame (600 ms unless a
    /// test sets it); without a sensor sample by then it is shown on its own.
    void setPairingWait(std::chrono::milliseconds wait) { m_pairing.setInterval(wait); }

    /// The feeds, public for tests: what each new snapshot adds.
    void recordSystemSample(const MonitorKit::SystemSnapshot& snapshot);
    void recordSensorSample(const MonitorKit::SensorSnapshot& snapshot);

    /// The CPU card: clusters, usage, the processor temperature and, for each of them
    /// that is missing, the reason ("reason", "clustersReason", "temperatureReason").
    static QVariantMap cpuCard(const MonitorKit::SystemSnapshot* system, const MonitorKit::SensorSnapshot* sensor,
                               const std::vector<MonitorKit::TemperatureGroupSummary>& summaries);

signals:
    void monitorsChanged();
    void stateChanged();
    void staleChanged();
    void headerChanged();
    void cardsChanged();

private:
    void loadFacts();
    /// Rebuilds every property from the current snapshots and facts; each notifies
    /// only when its content changed.
    void refresh();

    // The pieces of one refresh, each the content of one property or card.
    QVariantMap headerContent(const std::vector<MonitorKit::TemperatureGroupSummary>& summaries) const;
    std::vector<OverviewRingRows::Ring> ringsContent(const MonitorKit::SensorSnapshot* sensor) const;
    QVariantMap cardsContent(const MonitorKit::SystemSnapshot* system, const MonitorKit::SensorSnapshot* sensor,
                             const std::vector<MonitorKit::TemperatureGroupSummary>& summaries) const;
    static QVariantMap gpuCard(const MonitorKit::GPUReading& gpu,
                               const std::vector<MonitorKit::TemperatureGroupSummary>& summaries);
    static QVariantMap memoryCard(const MonitorKit::SystemSnapshot* system, std::optional<std::uint64_t> swapUsedBytes);
    static QVariantMap networkCard(const MonitorKit::SystemSnapshot* system, const NetworkRateTracker& rates);
    static QVariantMap powerCard(const MonitorKit::PowerReading& power, const std::vector<double>& history);
    static QVariantMap aneCard(const MonitorKit::ANEReading& ane);
    static QVariantMap storageCard(const std::vector<MonitorKit::SystemFacts::Volume>& volumes);

    std::shared_ptr<GuiGate> m_gate;
    Clock m_now;
    FactsReader m_readFacts;
    QPointer<SystemMonitorModel> m_system;
    QPointer<SensorMonitorModel> m_sensor;
    NetworkRateTracker m_rates;
    MetricHistory m_history;
    std::optional<Facts> m_facts;
    bool m_supported = true;
    // Holds a system sample's refresh until the sensor sample arrives (or the wait ends).
    QTimer m_pairing;
    /// Which monitor's sample waits on m_pairing for the other's sample of its second.
    enum class Held { none, system, sensor } m_held = Held::none;
    /// Shows a held sample with the one that completes its pair, or alone when `held`
    /// is what arrived and the other monitor runs: waits for the other's sample.
    void pairOrWait(Held arrived, bool otherRuns);

    QString m_state = QStringLiteral("waiting");
    bool m_stale = false;
    QVariantMap m_header;
    OverviewRingRows* m_rings;
    QVariantMap m_cards;
    QQmlPropertyMap* m_cardMap;
};

}  // namespace ZelkorPro
