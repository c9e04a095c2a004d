#pragma once

#include <QObject>

namespace ZelkorPro {

/// Whether the privileged daemon is installed, as the main window shows it. Starts as not
/// installed; the helper client sets it from the daemon's real registration status.
/// GUI thread only. QML sees `shared()` as the singleton HelperStatus (QmlSingletons.hpp).
class HelperStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool installed READ installed NOTIFY installedChanged)

public:
    /// The one instance, created on first use and never released.
    static HelperStatus& shared();

    explicit HelperStatus(QObject* parent = nullptr);

    bool installed() const { return m_installed; }
    /// Records the daemon's install state; notifies only on change.
    void setInstalled(bool installed);

signals:
    void installedChanged();

private:
    bool m_installed = false;
};

}  // namespace ZelkorPro
