/*
 * Keeps the screen from going idle by asking two sides at once: the desktop on the session bus and
 * logind on the system bus. The desktop side tries the portal first and the screensaver service
 * only if that fails. Both sides write into one shared attempt under its mutex and must each
 * finish exactly once; the later one builds the outcome and calls back on its own bus's thread.
 * The hold in the outcome releases whatever was obtained when it is destroyed.
 */
#include "Platform/IdleInhibitor.hpp"

#include <fcntl.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

#include "BusThread.hpp"
#include "Platform/UniqueFd.hpp"

namespace Platform {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenSaverService = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
// The portal's flag for "the session must not go idle"; logout, user switch and suspend
// are left alone.
constexpr std::uint32_t kPortalIdleFlag = 8;

// Gives an empty string when the reply carries no error or the error has no message.
std::string wordsOf(sd_bus_message* reply) {
    const sd_bus_error* error = BusThread::errorOf(reply);
    return error && error->message ? error->message : "";
}

// What keeps the screen on: a portal request to close, or a screensaver cookie. Its
// destructor releases it on the session bus's thread, so there is only ever the one object.
struct DesktopHold {
    // Weak, so a hold does not keep the session connection alive after the inhibitor has gone; the
    // destructor then sends nothing.
    std::weak_ptr<BusThread> bus;
    std::string portalHandle;
    std::optional<std::uint32_t> screenSaverCookie;

    ~DesktopHold() {
        const auto thread = bus.lock();
        if (!thread) return;
        // The closure runs later on the bus's thread, when this object no longer exists, so it
        // takes copies of the handle and the cookie.
        thread->post([handle = portalHandle, cookie = screenSaverCookie](sd_bus* connection) {
            if (!connection) return;
            sd_bus_message* release = nullptr;
            int rc = 0;
            // An empty handle means the portal gave no request, so the cookie is looked at
            // instead.
            if (!handle.empty()) {
                rc = sd_bus_message_new_method_call(connection, &release, kPortalService, handle.c_str(),
                                                    "org.freedesktop.portal.Request", "Close");
            } else if (cookie) {
                rc = sd_bus_message_new_method_call(connection, &release, kScreenSaverService, kScreenSaverPath,
                                                    kScreenSaverService, "UnInhibit");
                if (rc >= 0) rc = sd_bus_message_append(release, "u", *cookie);
            }
            // A message whose argument could not be added is not sent. The null cookie pointer
            // tells sd-bus that no reply is wanted.
            if (release && rc >= 0) sd_bus_send(connection, release, nullptr);
            sd_bus_message_unref(release);
        });
    }
};

class Held final : public IdleInhibitor::Hold {
  public:
    // Either part may be empty, when only one side agreed; destroying the object releases the
    // parts that are there.
    Held(std::unique_ptr<DesktopHold> desktop, UniqueFd logind)
        : m_desktop(std::move(desktop)), m_logind(std::move(logind)) {}

  private:
    std::unique_ptr<DesktopHold> m_desktop;
    // Closing the descriptor is what ends the lock in logind.
    UniqueFd m_logind;
};

// Collects the answers of the desktop and logind sides, each on its own bus's thread,
// then reports once.
struct Attempt {
    // Guards all the fields below, since the two sides write them from different threads.
    std::mutex mutex;
    // One for each side, desktop and logind. The fall-back from portal to screensaver stays within
    // the desktop's one.
    int outstanding = 2;
    IdleInhibitor::Outcome outcome;
    std::unique_ptr<DesktopHold> desktop;
    UniqueFd logind;
    std::function<void(IdleInhibitor::Outcome)> done;

    // Called with the lock held, once per side. The first call only counts down and leaves
    // unlocking to its caller; the second unlocks the mutex itself before it reports.
    void finishOne(std::unique_lock<std::mutex>& lock) {
        if (--outstanding > 0) return;
        // Both flags are read before the next statement moves the two holds away, after which they
        // would look empty.
        outcome.desktopHeld = desktop != nullptr;
        outcome.logindHeld = logind.valid();
        // With neither side held there is no hold object, and the outcome carries only the
        // reasons.
        if (desktop || logind.valid()) outcome.hold = std::make_unique<Held>(std::move(desktop), std::move(logind));
        // The callback and the outcome are moved to locals so that the callback runs without the
        // mutex, however long it takes.
        auto report = std::move(done);
        IdleInhibitor::Outcome answer = std::move(outcome);
        lock.unlock();
        report(std::move(answer));
    }
};

// The desktop side's last resort, which therefore always finishes that side: in the reply handler,
// or below when the call was not sent.
void inhibitScreenSaver(sd_bus* bus, const std::weak_ptr<BusThread>& thread, const std::string& application,
                        const std::string& why, const std::shared_ptr<Attempt>& attempt) {
    sd_bus_message* inhibit = nullptr;
    if (sd_bus_message_new_method_call(bus, &inhibit, kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                       "Inhibit") < 0 ||
        sd_bus_message_append(inhibit, "ss", application.c_str(), why.c_str()) < 0) {
        // Unref returns null, so a message that was only partly built is never passed on.
        inhibit = sd_bus_message_unref(inhibit);
    }
    // The captured attempt keeps the shared state alive until the reply comes, long after the
    // function that started it has returned.
    const bool sent = BusThread::call(bus, inhibit, [thread, attempt](sd_bus_message* reply) {
        std::uint32_t cookie = 0;
        std::unique_lock lock(attempt->mutex);
        if (!BusThread::errorOf(reply) && sd_bus_message_read(reply, "u", &cookie) > 0) {
            attempt->desktop = std::make_unique<DesktopHold>();
            attempt->desktop->bus = thread;
            attempt->desktop->screenSaverCookie = cookie;
        } else {
            attempt->outcome.screenSaverRefusal = wordsOf(reply);
        }
        attempt->finishOne(lock);
    });
    sd_bus_message_unref(inhibit);
    // Finishing here relies on a false result meaning that the reply handler will not run;
    // otherwise this side would be counted twice.
    if (!sent) {
        std::unique_lock lock(attempt->mutex);
        attempt->finishOne(lock);
    }
}

// Runs on the session bus's thread. It finishes the side itself when there is no bus or the portal
// agrees; in the other cases it passes that duty on to the screensaver attempt.
void inhibitDesktop(sd_bus* bus, const std::weak_ptr<BusThread>& thread, const std::string& application,
                    const std::string& why, const std::shared_ptr<Attempt>& attempt) {
    if (!bus) {
        std::unique_lock lock(attempt->mutex);
        attempt->outcome.sessionBusMissing = true;
        attempt->finishOne(lock);
        return;
    }
    sd_bus_message* inhibit = nullptr;
    if (sd_bus_message_new_method_call(bus, &inhibit, kPortalService, kPortalPath, "org.freedesktop.portal.Inhibit",
                                       "Inhibit") < 0 ||
        sd_bus_message_append(inhibit, "su", "", kPortalIdleFlag) < 0 ||
        sd_bus_message_append(inhibit, "a{sv}", 1, "reason", "s", why.c_str()) < 0) {
        inhibit = sd_bus_message_unref(inhibit);
    }
    // Copies all it needs, because it may run from the reply handler after this function has
    // returned.
    auto fallBack = [bus, thread, application, why, attempt](std::string refusal) {
        {
            // The inner scope frees the mutex before the next call, which may lock it again on
            // this same thread when its message cannot be sent.
            std::lock_guard lock(attempt->mutex);
            attempt->outcome.portalRefusal = std::move(refusal);
        }
        inhibitScreenSaver(bus, thread, application, why, attempt);
    };
    const bool sent = BusThread::call(bus, inhibit, [thread, attempt, fallBack](sd_bus_message* reply) {
        const char* handle = nullptr;
        // An empty handle is treated as a refusal, because the hold could not tell it from having
        // no portal request to close.
        if (!BusThread::errorOf(reply) && sd_bus_message_read(reply, "o", &handle) > 0 && handle && *handle) {
            std::unique_lock lock(attempt->mutex);
            attempt->desktop = std::make_unique<DesktopHold>();
            attempt->desktop->bus = thread;
            // The handle points into the reply, so it is copied into a string that outlives it.
            attempt->desktop->portalHandle = handle;
            attempt->finishOne(lock);
            return;
        }
        fallBack(wordsOf(reply));
    });
    sd_bus_message_unref(inhibit);
    if (!sent) fallBack({});
}

// Asks logind for a lock, which comes back as a file descriptor and lasts while a copy of it is
// open. It does not depend on the desktop side's result.
void inhibitLogindIdle(sd_bus* bus, const std::string& application, const std::string& why,
                       const std::shared_ptr<Attempt>& attempt) {
    if (!bus) {
        std::unique_lock lock(attempt->mutex);
        attempt->outcome.systemBusMissing = true;
        attempt->finishOne(lock);
        return;
    }
    sd_bus_message* inhibit = nullptr;
    // "idle" only: a "sleep" block would also stop a suspend the user asks for.
    if (sd_bus_message_new_method_call(bus, &inhibit, "org.freedesktop.login1", "/org/freedesktop/login1",
                                       "org.freedesktop.login1.Manager", "Inhibit") < 0 ||
        sd_bus_message_append(inhibit, "ssss", "idle", application.c_str(), why.c_str(), "block") < 0) {
        inhibit = sd_bus_message_unref(inhibit);
    }
    const bool sent = BusThread::call(bus, inhibit, [attempt](sd_bus_message* reply) {
        int fd = -1;
        std::unique_lock lock(attempt->mutex);
        // The descriptor belongs to the reply: the lock lives on in a duplicate of our own.
        if (!BusThread::errorOf(reply) && sd_bus_message_read(reply, "h", &fd) > 0 && fd >= 0)
            attempt->logind = UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
        // Also reached when the reply was good but the duplicate failed; the refusal text is then
        // empty.
        if (!attempt->logind.valid()) attempt->outcome.logindRefusal = wordsOf(reply);
        attempt->finishOne(lock);
    });
    sd_bus_message_unref(inhibit);
    if (!sent) {
        std::unique_lock lock(attempt->mutex);
        attempt->finishOne(lock);
    }
}

}  // namespace

// The two connections are separate threads, so a slow or missing bus on one side does not hold up
// the request on the other.
IdleInhibitor::IdleInhibitor(std::string sessionAddress, std::string systemAddress)
    : m_session(std::make_shared<BusThread>(BusThread::Bus::session, std::move(sessionAddress))),
      m_system(std::make_shared<BusThread>(BusThread::Bus::system, std::move(systemAddress))) {}

IdleInhibitor::~IdleInhibitor() = default;

// Returns without waiting for an answer. The callback comes later on one of the two bus threads,
// whichever finishes last, so it must be fit to run there.
void IdleInhibitor::acquire(const std::string& application, const std::string& why,
                            std::function<void(Outcome)> done) {
    auto attempt = std::make_shared<Attempt>();
    attempt->done = std::move(done);
    // The task queued on the session thread carries a weak pointer, so it does not own the very
    // object that runs it. The desktop hold later gets the same pointer for its release.
    std::weak_ptr<BusThread> session = m_session;
    m_session->post([session, application, why, attempt](sd_bus* bus) {
        inhibitDesktop(bus, session, application, why, attempt);
    });
    m_system->post([application, why, attempt](sd_bus* bus) { inhibitLogindIdle(bus, application, why, attempt); });
}

}  // namespace Platform
