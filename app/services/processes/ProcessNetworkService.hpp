#pragma once

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "GuiGate.hpp"
#include "MonitorKit/ProcessTraffic.hpp"

namespace ZelkorPro {

/// Per-process network traffic for the screens: one sample of the shared traffic
/// sampler on the worker pool, with the owning service of every listening
/// process. One sample is in flight at a time. A request made meanwhile shares
/// that sample when it asks for no listening ports or for the same ones; one that
/// asks for other ports gets the next sample, taken with its ports as soon as the
/// current one ends (the latest such request's ports win). One process-wide
/// instance (`shared()`, the QML singleton).
class ProcessNetworkService : public QObject {
    Q_OBJECT
    /// The rows of the latest sample: maps with pid, name, bytesIn, bytesOut,
    /// downloadRate, uploadRate, listeningPorts and service.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool sampling READ sampling NOTIFY samplingChanged)

  public:
    using Rows = std::vector<MonitorKit::ProcessNetworkItem>;

    explicit ProcessNetworkService(QObject* parent = nullptr);
    ~ProcessNetworkService() override;
    static ProcessNetworkService& shared();

    void sample(std::vector<MonitorKit::ListeningPortItem> listening, std::function<void(const Rows&)> done);
    const Rows& latest() const { return m_latest; }
    QVariantList rows() const;
    bool sampling() const { return m_inFlight; }

    /// Samples without listening ports (the light form for frequent ticks).
    Q_INVOKABLE void refresh();
    /// One row as a map of `rows`.
    static QVariantMap rowMap(const MonitorKit::ProcessNetworkItem& row);

  signals:
    void rowsChanged();
    void samplingChanged();

  private:
    using Listening = std::vector<MonitorKit::ListeningPortItem>;
    void start(Listening listening);

    std::shared_ptr<GuiGate> m_gate;
    bool m_inFlight = false;
    Listening m_inFlightListening;
    std::vector<std::function<void(const Rows&)>> m_waiting;
    std::optional<Listening> m_nextListening;
    std::vector<std::function<void(const Rows&)>> m_nextWaiting;
    Rows m_latest;
};

}  // namespace ZelkorPro
