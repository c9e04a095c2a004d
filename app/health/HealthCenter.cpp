/*
 * Connects the health screens to the monitoring center through a narrower interface. Nothing is
 * cached: each read asks the center again, so a listener that gets `changed` simply reads anew.
 * `changed` doesn't say which of the three sources caused it.
 */
#include "HealthCenter.hpp"

#include <QCoreApplication>

#include "MonitoringCenter.hpp"

namespace ZelkorPro {

HealthCenter& HealthCenter::shared() {
    // Created on the first call and parented to the application object, which deletes it. The
    // first call must therefore come once that object exists, or the adapter has no parent.
    static auto* center = new MonitoringHealthCenter(MonitoringCenter::shared(), QCoreApplication::instance());
    return *center;
}

MonitoringHealthCenter::MonitoringHealthCenter(MonitoringCenter& center, QObject* parent)
    : HealthCenter(parent), m_center(center) {
    connect(&center, &MonitoringCenter::alertLogChanged, this, &HealthCenter::changed);
    connect(&center, &MonitoringCenter::historyChanged, this, &HealthCenter::changed);
    connect(&center, &MonitoringCenter::healthChanged, this, &HealthCenter::changed);
}

const std::vector<HealthKit::HealthItem>& MonitoringHealthCenter::healthItems() const { return m_center.healthItems(); }
std::optional<HealthKit::WallTime> MonitoringHealthCenter::healthUpdatedAt() const { return m_center.healthUpdatedAt(); }
bool MonitoringHealthCenter::isRefreshingHealth() const { return m_center.isRefreshingHealth(); }
const std::vector<HealthKit::AlertEvent>& MonitoringHealthCenter::alertLog() const { return m_center.alertLog(); }
const std::deque<HealthKit::HistorySample>& MonitoringHealthCenter::historySamples() const {
    return m_center.history().samples();
}
HealthKit::MonitoringSettings& MonitoringHealthCenter::settings() const { return m_center.settings(); }
void MonitoringHealthCenter::refreshHealth() { m_center.refreshHealth(); }
void MonitoringHealthCenter::clearAlerts() { m_center.clearAlerts(); }

}  // namespace ZelkorPro
