#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace HealthKit {
class MonitoringSettings;
}

namespace ZelkorPro {

class Defaults;
class HelperStatus;

/// The general settings tab: the menu-bar readout and the sampling profile (the shared
/// monitoring settings, which the tray and the health screen use too), three stored
/// start-up preferences (each read from the defaults, with its default when the key is
/// absent or mistyped, and written at once on change), the privileged helper's status
/// row, and the relaunch after a language change. The start-up preferences are only
/// stored; the texts of the tab say so where a switch would otherwise promise an
/// effect. GUI thread only.
class GeneralSettingsModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// Positions in menuBarReadoutNames and samplingProfileNames.
    Q_PROPERTY(int menuBarReadout READ menuBarReadout WRITE setMenuBarReadout NOTIFY preferencesChanged)
    Q_PROPERTY(int samplingProfile READ samplingProfile WRITE setSamplingProfile NOTIFY preferencesChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY preferencesChanged)
    Q_PROPERTY(bool keepBackgroundMonitor READ keepBackgroundMonitor WRITE setKeepBackgroundMonitor NOTIFY
                   preferencesChanged)
    Q_PROPERTY(bool apfsSnapshotGuard READ apfsSnapshotGuard WRITE setApfsSnapshotGuard NOTIFY preferencesChanged)
    /// Picker options (translated): the readouts and the profiles in their declared order.
    Q_PROPERTY(QStringList menuBarReadoutNames READ menuBarReadoutNames CONSTANT)
    Q_PROPERTY(QStringList samplingProfileNames READ samplingProfileNames CONSTANT)
    /// The chosen profile's two intervals, in words.
    Q_PROPERTY(QString samplingDescription READ samplingDescription NOTIFY preferencesChanged)
    /// The helper status row: green dot and "运行中 (v…)" when installed.
    Q_PROPERTY(bool helperRunning READ helperRunning NOTIFY helperChanged)
    Q_PROPERTY(QString helperStatusText READ helperStatusText NOTIFY helperChanged)
    /// Why the last relaunch failed; empty otherwise.
    Q_PROPERTY(QString relaunchError READ relaunchError NOTIFY relaunchErrorChanged)

public:
    static constexpr const char* launchAtLoginKey = "zelkor_launch_at_login";
    static constexpr const char* keepBackgroundMonitorKey = "zelkor_keep_background_monitor";
    static constexpr const char* apfsSnapshotGuardKey = "zelkor_apfs_snapshot_guard";

    /// Starts the program again; returns an empty text on success, else why it failed.
    using Launcher = std::function<QString()>;

    /// Over the shared defaults, monitoring settings and helper status; relaunches this
    /// executable.
    explicit GeneralSettingsModel(QObject* parent = nullptr);
    GeneralSettingsModel(Defaults& defaults, HealthKit::MonitoringSettings& monitoring, HelperStatus& helper,
                         Launcher launcher, std::function<void()> quit, QObject* parent = nullptr);
    ~GeneralSettingsModel() override;

    int menuBarReadout() const;
    /// Ignores a position outside the options.
    void setMenuBarReadout(int index);
    int samplingProfile() const;
    /// Ignores a position outside the options.
    void setSamplingProfile(int index);
    QString samplingDescription() const;
    bool launchAtLogin() const;
    void setLaunchAtLogin(bool on);
    bool keepBackgroundMonitor() const;
    void setKeepBackgroundMonitor(bool on);
    bool apfsSnapshotGuard() const;
    void setApfsSnapshotGuard(bool on);

    QStringList menuBarReadoutNames() const;
    QStringList samplingProfileNames() const;

    bool helperRunning() const;
    QString helperStatusText() const;
    /// "运行中 (v<version>)" when installed (without the version while it is unknown),
    /// otherwise "未完全安装".
    static QString helperStatusText(bool installed, bool running, const QString& version);

    QString relaunchError() const { return m_relaunchError; }

    /// Starts a new instance of the application with this one's arguments and quits once
    /// it has started. When it cannot be started, this instance keeps running and
    /// `relaunchError` says why. Returns whether the new instance started.
    Q_INVOKABLE bool relaunch();
    /// Asks the helper client to re-read the daemon's state; the status row follows.
    Q_INVOKABLE void testHelperConnection();

signals:
    void preferencesChanged();
    void helperChanged();
    void relaunchErrorChanged();

private:
    Defaults& m_defaults;
    HealthKit::MonitoringSettings& m_monitoring;
    int m_monitoringObserver = 0;
    HelperStatus& m_helper;
    Launcher m_launcher;
    std::function<void()> m_quit;
    QString m_relaunchError;
};

}  // namespace ZelkorPro
