/*
 * Keeps the monitoring preferences in memory, mirrors them to the user defaults and tells
 * observers which field changed. The constructor loads the stored values; after that the setters
 * compare with the current value, update the member, write to the store and notify last, so an
 * observer that reads back sees the new value. The setters for a single alert edit a copy and hand
 * it to setAlerts, which does the saving and notifying for them.
 */
#include "HealthKit/MonitoringSettings.hpp"

#include <Platform/UserDefaults.hpp>

#include <string>
#include <utility>

namespace HealthKit {

using MonitorKit::MenuBarReadout;

MonitoringSettings& MonitoringSettings::shared() {
    // The store is created first, so it outlives this instance at exit.
    static MonitoringSettings instance(Platform::UserDefaults::standard());
    return instance;
}

MonitoringSettings::MonitoringSettings(Platform::UserDefaults& defaults) : m_defaults(defaults) {
    // Each key is read on its own: a missing value, or one the parser rejects, leaves the member
    // as it was initialised and does not affect the other settings.
    if (const auto raw = m_defaults.stringValue(profileKey)) {
        if (const auto profile = samplingProfileFromRawValue(*raw)) m_profile = *profile;
    }
    if (const auto data = m_defaults.dataValue(alertsKey)) {
        const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
        if (auto alerts = decodeAlertSettings(text)) m_alerts = std::move(*alerts);
    }
    m_notificationsEnabled = m_defaults.boolOr(notificationsKey, true);
    m_soundEnabled = m_defaults.boolOr(soundKey, false);
    if (const auto raw = m_defaults.stringValue(readoutKey)) {
        if (const auto readout = MonitorKit::menuBarReadoutFromRawValue(*raw)) m_menuBarReadout = *readout;
    }
}

void MonitoringSettings::setProfile(SamplingProfile profile) {
    // Compared before the assignment, because afterwards both sides would be equal and no observer
    // would be told. The store is written even when nothing changed.
    const bool changed = profile != m_profile;
    m_profile = profile;
    m_defaults.setString(profileKey, std::string(rawValue(profile)));
    if (changed) notify(Field::profile);
}

void MonitoringSettings::setAlerts(AlertSettings alerts) {
    const bool changed = alerts != m_alerts;
    m_alerts = std::move(alerts);
    saveAlerts();
    if (changed) notify(Field::alerts);
}

void MonitoringSettings::setAlertEnabled(AlertKind kind, bool on) {
    AlertSettings edited = m_alerts;
    edited.enabled[kind] = on;
    setAlerts(std::move(edited));
}

void MonitoringSettings::setAlertThreshold(AlertKind kind, double threshold) {
    AlertSettings edited = m_alerts;
    edited.thresholds[kind] = threshold;
    setAlerts(std::move(edited));
}

void MonitoringSettings::setNotificationsEnabled(bool on) {
    const bool changed = on != m_notificationsEnabled;
    m_notificationsEnabled = on;
    m_defaults.setBool(notificationsKey, on);
    if (changed) notify(Field::notificationsEnabled);
}

void MonitoringSettings::setSoundEnabled(bool on) {
    const bool changed = on != m_soundEnabled;
    m_soundEnabled = on;
    m_defaults.setBool(soundKey, on);
    if (changed) notify(Field::soundEnabled);
}

void MonitoringSettings::setMenuBarReadout(MenuBarReadout readout) {
    const bool changed = readout != m_menuBarReadout;
    m_menuBarReadout = readout;
    m_defaults.setString(readoutKey, std::string(MonitorKit::rawValue(readout)));
    if (changed) notify(Field::menuBarReadout);
}

void MonitoringSettings::saveAlerts() {
    const auto json = encodeAlertSettings(m_alerts);
    // When encoding fails, the store keeps its earlier alerts while m_alerts already holds the new
    // ones, and setAlerts still notifies.
    if (!json) return;
    m_defaults.setData(alertsKey, std::vector<std::uint8_t>(json->begin(), json->end()));
}

int MonitoringSettings::addObserver(Observer observer) {
    // Ids only count up, so removing with an old id cannot drop an observer added later.
    const int id = m_nextObserverId++;
    m_observers.emplace_back(id, std::move(observer));
    return id;
}

void MonitoringSettings::removeObserver(int id) {
    std::erase_if(m_observers, [id](const auto& entry) { return entry.first == id; });
}

void MonitoringSettings::notify(Field field) {
    // A copy, so an observer may add or remove observers while being called.
    const auto observers = m_observers;
    // Because of the copy, an observer removed during this loop is still called for this change,
    // and one added during it is first called for the next.
    for (const auto& [id, observer] : observers) observer(field);
}

}  // namespace HealthKit
