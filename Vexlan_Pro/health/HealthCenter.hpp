#pragma once

#include <QObject>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "HealthKit/AlertEvent.hpp"
#include "HealthKit/HealthClock.hpp"
#include "HealthKit/HealthItem.hpp"
#include "HealthKit/HistoryBuffer.hpp"

namespace ZelkorPro {

/// What the health screen reads and drives of the monitoring center: the last
/// check-up's findings, the alert log (newest first), the metric history, and the
/// check-up and clear actions. GUI thread only; `changed` follows every change of
/// what it offers.
class HealthCenter : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual const std::vector<HealthKit::HealthItem>& healthItems() const = 0;
    /// When the last check-up finished; absent before the first.
    virtual std::optional<HealthKit::WallTime> healthUpdatedAt() const = 0;
    virtual bool isRefreshingHealth() const = 0;
    virtual const std::vector<HealthKit::AlertEvent>& alertLog() const = 0;
    /// The metric history, oldest first.
    virtual const std::deque<HealthKit::HistorySample>& historySamples() const = 0;
    /// Starts a check-up unless one runs.
    virtual void refreshHealth() = 0;
    virtual void clearAlerts() = 0;

    /// The center of this application, shared by every health screen.
    static HealthCenter& shared();

signals:
    void changed();
};

/// The center's check-up on its own: runs the probes on the worker pool with the last
/// known hottest temperature and keeps the findings. The alert log and the history
/// stay empty here, since they come from the monitoring ticks.
class CheckupCenter final : public HealthCenter {
    Q_OBJECT

public:
    explicit CheckupCenter(QObject* parent = nullptr);

    const std::vector<HealthKit::HealthItem>& healthItems() const override { return m_items; }
    std::optional<HealthKit::WallTime> healthUpdatedAt() const override { return m_updatedAt; }
    bool isRefreshingHealth() const override { return m_refreshing; }
    const std::vector<HealthKit::AlertEvent>& alertLog() const override { return m_alerts; }
    const std::deque<HealthKit::HistorySample>& historySamples() const override { return m_history.samples(); }
    void refreshHealth() override;
    void clearAlerts() override;

private:
    std::vector<HealthKit::HealthItem> m_items;
    std::optional<HealthKit::WallTime> m_updatedAt;
    bool m_refreshing = false;
    std::vector<HealthKit::AlertEvent> m_alerts;
    HealthKit::HistoryBuffer m_history;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace ZelkorPro
