#pragma once

#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <vector>

#include "GuiGate.hpp"
#include "MonitorKit/ProcessTraffic.hpp"

namespace ZelkorPro {

/// Per-process network traffic for the screens: one sample of the shared traffic
/// sampler on the worker pool, with the owning service of every listening
/// process. One sample is in flight at a time; a request made meanwhile gets
/// that sample's rows. One process-wide instance (`shared()`, the QML singleton).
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
    std::shared_ptr<GuiGate> m_gate;
    bool m_inFlight = false;
    std::vector<std::function<void(const Rows&)>> m_waiting;
    Rows m_latest;
};

}  // namespace ZelkorPro
