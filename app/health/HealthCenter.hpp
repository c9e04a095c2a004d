#pragma once

#include <QObject>

#include <deque>
#include <optional>
#include <vector>

#include "HealthKit/AlertEvent.hpp"
#include "HealthKit/HealthClock.hpp"
#include "HealthKit/HealthItem.hpp"
#include "HealthKit/HistoryBuffer.hpp"
#include "HealthKit/MonitoringSettings.hpp"

namespace ZelkorPro {

class MonitoringCenter;

/// What the health screen reads and drives of the monitoring center: the last
/// check-up's findings, the alert log (newest first), the metric history, the
/// settings the center applies, and the check-up and clear actions. GUI thread only;
/// `changed` follows every change of what it offers.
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
    /// The switches, thresholds and profile the center works with; what the screen
    /// edits here is what the next tick applies.
    virtual HealthKit::MonitoringSettings& settings() const = 0;
    /// Starts a check-up unless one runs.
    virtual void refreshHealth() = 0;
    virtual void clearAlerts() = 0;

    /// The application's monitoring center as the health screens see it.
    static HealthCenter& shared();

signals:
    void changed();
};

/// The health screen's view of a monitoring center: reads and actions go straight to
/// it, and its alert, history and check-up signals all become `changed`. The center
/// must outlive the adapter.
class MonitoringHealthCenter final : public HealthCenter {
    Q_OBJECT

public:
    explicit MonitoringHealthCenter(MonitoringCenter& center, QObject* parent = nullptr);

    const std::vector<HealthKit::HealthItem>& healthItems() const override;
    std::optional<HealthKit::WallTime> healthUpdatedAt() const override;
    bool isRefreshingHealth() const override;
    const std::vector<HealthKit::AlertEvent>& alertLog() const override;
    const std::deque<HealthKit::HistorySample>& historySamples() const override;
    HealthKit::MonitoringSettings& settings() const override;
    void refreshHealth() override;
    void clearAlerts() override;

private:
    MonitoringCenter& m_center;
};

}  // namespace ZelkorPro
