#pragma once

#include <functional>
#include <memory>
#include <string>

#include "BaseKit/Executor.hpp"

namespace Platform {

enum class ColorScheme { unknown, light, dark };

/// Follows the desktop's light or dark preference: the freedesktop settings portal's
/// "org.freedesktop.appearance" "color-scheme" on the session bus, read once and then
/// followed through the portal's SettingChanged signal. The bus is reached on a thread
/// of the watcher's own, over a connection of its own, so the caller never waits for it
/// (a portal being started by D-Bus activation can take seconds).
///
/// `onChange` runs through `executor`: first with the portal's answer, or with unknown
/// and the reason when there is no bus, no portal, or no answer within 5 s; then with
/// every change the portal announces. Never twice in a row with the same scheme, and
/// never unknown after a known scheme. Destroying the watcher closes the connection
/// and joins the thread without waiting for the bus; nothing is posted after the
/// destructor returns, so `executor` must outlive the watcher.
class DesktopColorSchemeWatcher {
  public:
    /// `why` says what failed when `scheme` is unknown, and is empty otherwise.
    using Callback = std::function<void(ColorScheme scheme, const std::string& why)>;

    /// `busAddress` is a D-Bus address ("unix:path=..."); empty means the user's
    /// session bus.
    DesktopColorSchemeWatcher(BaseKit::Executor& executor, Callback onChange, std::string busAddress = {});
    ~DesktopColorSchemeWatcher();
    DesktopColorSchemeWatcher(const DesktopColorSchemeWatcher&) = delete;
    DesktopColorSchemeWatcher& operator=(const DesktopColorSchemeWatcher&) = delete;

  private:
    struct Worker;
    std::unique_ptr<Worker> m_worker;
};

}  // namespace Platform
