#pragma once

#include <functional>
#include <memory>
#include <string>

namespace Platform {

class BusThread;

/// Keeps the session from going idle while something runs. The screen is kept from
/// blanking through the desktop portal's Inhibit (idle) on the session bus, or, where no
/// portal answers, through org.freedesktop.ScreenSaver.Inhibit; logind gets an "idle"
/// block lock on the system bus (a file descriptor held until release). No "sleep" lock
/// is ever taken: a suspend the user asks for always goes ahead. Each bus is reached
/// over a connection of its own on a thread of its own, so a caller never waits for it.
/// Thread-safe.
class IdleInhibitor {
  public:
    /// Releases on destruction: closes the portal request, or un-inhibits the
    /// screensaver cookie, and closes logind's descriptor. A hold that outlives its
    /// inhibitor only closes the descriptor; the closed connections end the rest.
    class Hold {
      public:
        virtual ~Hold() = default;
    };

    /// What each side answered.
    struct Outcome {
        /// Null when neither side granted its part.
        std::unique_ptr<Hold> hold;
        bool desktopHeld = false;
        bool sessionBusMissing = false;
        /// The portal's and the screensaver's own words when they refused; empty when
        /// they gave no answer worth a word (no request, no cookie).
        std::string portalRefusal, screenSaverRefusal;
        bool logindHeld = false;
        bool systemBusMissing = false;
        /// logind's own words when it refused; empty when it handed out no descriptor.
        std::string logindRefusal;
    };

    /// Addresses are D-Bus addresses ("unix:path=..."); empty means the user's session
    /// bus and the system bus.
    explicit IdleInhibitor(std::string sessionAddress = {}, std::string systemAddress = {});
    ~IdleInhibitor();
    IdleInhibitor(const IdleInhibitor&) = delete;
    IdleInhibitor& operator=(const IdleInhibitor&) = delete;

    /// Asks both sides for `why` on behalf of `application`. `done` runs exactly once, on
    /// one of the bus threads, when both have answered; it is dropped, and what was
    /// granted released, when the inhibitor goes first.
    void acquire(const std::string& application, const std::string& why, std::function<void(Outcome)> done);

  private:
    std::shared_ptr<BusThread> m_session;
    std::shared_ptr<BusThread> m_system;
};

}  // namespace Platform
