#pragma once

#include <QObject>
#include <memory>

namespace Platform {
class DesktopColorSchemeWatcher;
}

namespace ZelkorPro {

class GuiGateExecutor;

/// The desktop's light or dark preference. `watchDesktopPortal()` follows the
/// freedesktop settings portal ("org.freedesktop.appearance" "color-scheme") on the
/// session bus; without a bus or a portal the preference stays light. Tests set it
/// directly. GUI thread only.
class SystemColorScheme : public QObject {
    Q_OBJECT

  public:
    explicit SystemColorScheme(QObject* parent = nullptr);
    ~SystemColorScheme() override;

    /// The one instance watching the portal, started on first use.
    static SystemColorScheme& shared();

    bool prefersDark() const { return m_prefersDark; }
    /// Records the preference; emits changed() only when it differs.
    void setPrefersDark(bool dark);

    /// Starts following the portal; its answers arrive later on this object's thread.
    /// An unknown answer (no bus, no portal) leaves the preference as it is.
    void watchDesktopPortal();

  signals:
    void changed();

  private:
    bool m_prefersDark = false;
    // Declared after the executor, so destroyed before it: the watcher posts through it
    // until its thread is joined.
    std::unique_ptr<GuiGateExecutor> m_executor;
    std::unique_ptr<Platform::DesktopColorSchemeWatcher> m_watcher;
};

}  // namespace ZelkorPro
