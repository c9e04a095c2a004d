#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QVariant>

#include <optional>

namespace ZelkorPro {

/// The desktop's light or dark preference. `watchDesktopPortal()` follows the
/// freedesktop settings portal ("org.freedesktop.appearance" "color-scheme") on the
/// session bus; without a bus or a portal the preference stays light. Tests set it
/// directly. GUI thread only.
class SystemColorScheme : public QObject {
    Q_OBJECT

public:
    explicit SystemColorScheme(QObject* parent = nullptr);

    /// The one instance watching the portal, started on first use.
    static SystemColorScheme& shared();

    bool prefersDark() const { return m_prefersDark; }
    /// Records the preference; emits changed() only when it differs.
    void setPrefersDark(bool dark);

    /// Reads the portal's value asynchronously and subscribes to its changes. Returns
    /// false when no session bus is reachable (the preference then stays as it is).
    bool watchDesktopPortal();

    /// Whether a portal "color-scheme" value asks for dark: 1 is "prefer dark", 0 "no
    /// preference" and 2 "prefer light". Unwraps the nested variants the Read method
    /// returns; none for a value that is not an unsigned number.
    static std::optional<bool> parsePortalColorScheme(const QVariant& value);

signals:
    void changed();

private slots:
    void portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    bool m_prefersDark = false;
};

}  // namespace ZelkorPro
