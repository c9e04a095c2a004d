#pragma once

#include <QObject>
#include <QString>

namespace ZelkorPro {

/// Whether the privileged daemon is installed, as the main window shows it. Starts as not
/// installed; the helper client sets it from the daemon's real registration status.
/// GUI thread only. QML sees `shared()` as the singleton HelperStatus (QmlSingletons.hpp).
class HelperStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)
    /// The daemon's own version as it reports it (getVersion); empty while unknown.
    Q_PROPERTY(QString version READ version NOTIFY versionChanged)

public:
    /// The one instance, created on first use and never released.
    static HelperStatus& shared();

    explicit HelperStatus(QObject* parent = nullptr);

    bool installed() const { return m_installed; }
    /// Records the daemon's install state; notifies only on change.
    void setInstalled(bool installed);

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
    bool m_installed = false;
    QString m_version;
};

}  // namespace ZelkorPro
