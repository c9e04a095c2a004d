#pragma once

#include <functional>
#include <vector>

#include <MonitorKit/MenuBarReadout.hpp>

#include "HealthKit/AlertSettings.hpp"
#include "HealthKit/SamplingProfile.hpp"

namespace Platform {
class UserDefaults;
}

namespace HealthKit {

/// The user's monitoring choices, kept in the user-defaults store under
/// "pro.monitoring.profile" (raw string), "pro.monitoring.alerts" (data: the JSON form
/// of AlertSettings), "pro.monitoring.notifications" (bool), "pro.monitoring.sound"
/// (bool) and "pro.menubar.readout" (raw string).
///
/// Values are read once, at construction: an absent key, a value of the wrong type, an
/// unknown raw string or undecodable alert data yields that field's default (standard,
/// empty alert maps, notifications on, sound off, cpu) and is left in the store as it
/// is. Every assignment writes its key, also when the value is unchanged; observers
/// hear only of real changes. Changes made to the store by others are not picked up.
/// GUI thread only.
class MonitoringSettings {
public:
    enum class Field { profile, alerts, notificationsEnabled, soundEnabled, menuBarReadout };
    using Observer = std::function<void(Field)>;

    static constexpr const char* profileKey = "pro.monitoring.profile";
    static constexpr const char* alertsKey = "pro.monitoring.alerts";
    static constexpr const char* notificationsKey = "pro.monitoring.notifications";
    static constexpr const char* soundKey = "pro.monitoring.sound";
    static constexpr const char* readoutKey = "pro.menubar.readout";

    /// The one instance over the standard store, created on first use (once, even when
    /// first touched from two threads) and never released.
    static MonitoringSettings& shared();

    /// Reads the five keys from `defaults`, which must outlive this object.
    explicit MonitoringSettings(Platform::UserDefaults& defaults);
    MonitoringSettings(const MonitoringSettings&) = delete;
    MonitoringSettings& operator=(const MonitoringSettings&) = delete;

    SamplingProfile profile() const { return m_profile; }
    const AlertSettings& alerts() const { return m_alerts; }
    bool notificationsEnabled() const { return m_notificationsEnabled; }
    bool soundEnabled() const { return m_soundEnabled; }
    MonitorKit::MenuBarReadout menuBarReadout() const { return m_menuBarReadout; }

    void setProfile(SamplingProfile profile);
    void setAlerts(AlertSettings alerts);
    /// Edits one entry of alerts() and saves the whole AlertSettings.
    void setAlertEnabled(AlertKind kind, bool on);
    void setAlertThreshold(AlertKind kind, double threshold);
    void setNotificationsEnabled(bool on);
    void setSoundEnabled(bool on);
    void setMenuBarReadout(MonitorKit::MenuBarReadout readout);

    /// Stores the JSON form of alerts(); when it cannot be encoded (a non-finite
    /// threshold) nothing is written and the previous data stays.
    void saveAlerts();

    /// Called on the assigning thread after a field changed value. Returns an id for
    /// removeObserver.
    int addObserver(Observer observer);
    void removeObserver(int id);

private:
    void notify(Field field);

    Platform::UserDefaults& m_defaults;
    SamplingProfile m_profile = SamplingProfile::standard;
    AlertSettings m_alerts;
    bool m_notificationsEnabled = true;
    bool m_soundEnabled = false;
    MonitorKit::MenuBarReadout m_menuBarReadout = MonitorKit::MenuBarReadout::cpu;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nextObserverId = 1;
};

}  // namespace HealthKit
