#pragma once

#include <QObject>
#include <QString>

#include "PrivilegedHelperKit/HelperInstallState.hpp"

namespace ZelkorPro {

/// The privileged daemon's install state as the main window shows it: the helper client's
/// own state (the one the tuning card shows), mirrored here. Starts as not installed.
/// GUI thread only. QML sees `shared()` as the singleton HelperStatus (QmlSingletons.hpp).
class HelperStatus : public QObject {
    Q_OBJECT
    /// True while the daemon is enabled and current.
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)
    /// True while the daemon is installed and answered the helper client's last call:
    /// enablement alone does not say it runs.
    Q_PROPERTY(bool running READ running NOTIFY installedChanged)
    /// The sidebar's status line for the install state and whether the daemon answers.
    Q_PROPERTY(QString footText READ footText NOTIFY installedChanged)
    /// The daemon's own version as it reports it (getVersion); empty while unknown.
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)

public:
    /// The one instance, created on first use and never released.
    static HelperStatus& shared();

    explicit HelperStatus(QObject* parent = nullptr);

    bool installed() const { return m_state == PrivilegedHelperKit::HelperInstallState::enabled; }
    bool running() const { return installed() && m_answering; }
    bool answering() const { return m_answering; }
    PrivilegedHelperKit::HelperInstallState installState() const { return m_state; }
    QString footText() const;
    /// Records the daemon's install state; notifies only on change.
    void setInstallState(PrivilegedHelperKit::HelperInstallState state);
    /// Enabled or not registered.
    void setInstalled(bool installed);

    /// Records whether the daemon answered the last call; notifies only on change.
    void setAnswering(bool answering);

    QString version() const { return m_version; }
    /// Records the version the daemon reported; notifies only on change.
    void setVersion(const QString& version);

    /// Asks whoever talks to the daemon (the helper client) to re-read its state.
    Q_INVOKABLE void requestRefresh() { emit refreshRequested(); }

signals:
    void installedChanged();
    void versionChanged();
    void refreshRequested();

private:
    PrivilegedHelperKit::HelperInstallState m_state = PrivilegedHelperKit::HelperInstallState::notRegistered;
    bool m_answering = false;
    QString m_version;
};

}  // namespace ZelkorPro
