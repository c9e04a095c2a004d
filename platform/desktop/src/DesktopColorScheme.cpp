/*
 * Watches the desktop's colour scheme over the session bus and hands each change to a callback
 * through an executor. One thread owns the connection: it subscribes to the portal's change
 * signal, asks for the current value, then alternates between processing bus messages and sleeping
 * in poll. The read's answer and later signals both go through the same parser and then through
 * one filter, which drops repeats. The destructor raises a wake-up event that the poll also
 * watches, then joins the thread.
 */
#include "Platform/DesktopColorScheme.hpp"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

#include "BusThread.hpp"
#include "Platform/WakeEvent.hpp"
#include "PortalColorScheme.hpp"

namespace Platform {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceGroup = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
// Five seconds, in microseconds. When it runs out, sd-bus answers the read itself with an error,
// so a silent portal still leads to a report of unknown.
constexpr std::uint64_t kReadTimeoutUs = 5'000'000;

// A portal's value is a variant, a variant in a variant when Read answers; a deeper
// nesting is not a colour scheme.
constexpr int kMaxVariantDepth = 4;

// sd-bus returns errors as negated errno values, so the sign is turned back before the lookup: -2
// gives the text for errno 2.
std::string errnoText(int negativeErrno) {
    return std::error_code(-negativeErrno, std::generic_category()).message();
}

}  // namespace

// Peels off variants until a basic value turns up, then reads it by its own width. Only 1 means
// dark; 0, 2 and other numbers give light. Unknown is left for a value that is missing, not an
// unsigned integer, or nested too deep. The containers are not exited, so the message's read
// position stays inside them afterwards.
ColorScheme parsePortalColorScheme(sd_bus_message* message) {
    int entered = 0;
    ColorScheme scheme = ColorScheme::unknown;
    for (;;) {
        char type = 0;
        const char* contents = nullptr;
        if (sd_bus_message_peek_type(message, &type, &contents) <= 0) break;
        if (type == SD_BUS_TYPE_VARIANT) {
            // With a limit of 4, a fifth variant inside the fourth ends the loop and the scheme
            // stays unknown.
            if (entered == kMaxVariantDepth || sd_bus_message_enter_container(message, type, contents) < 0)
                break;
            ++entered;
            continue;
        }
        // A number that is not wrapped in at least one variant is not accepted as an answer.
        if (entered == 0) break;
        std::uint64_t value = 0;
        bool number = true;
        // sd-bus writes exactly as many bytes as the type has, so each width needs a variable of
        // its own size before it is widened.
        switch (type) {
            case SD_BUS_TYPE_BYTE: {
                std::uint8_t v = 0;
                number = sd_bus_message_read_basic(message, type, &v) >= 0;
                value = v;
                break;
            }
            case SD_BUS_TYPE_UINT16: {
                std::uint16_t v = 0;
                number = sd_bus_message_read_basic(message, type, &v) >= 0;
                value = v;
                break;
            }
            case SD_BUS_TYPE_UINT32: {
                std::uint32_t v = 0;
                number = sd_bus_message_read_basic(message, type, &v) >= 0;
                value = v;
                break;
            }
            case SD_BUS_TYPE_UINT64:
                number = sd_bus_message_read_basic(message, type, &value) >= 0;
                break;
            default:
                number = false;
        }
        if (number) scheme = value == 1 ? ColorScheme::dark : ColorScheme::light;
        break;
    }
    return scheme;
}

/// Everything here but the constructor and the destructor runs on the watcher's thread,
/// the only one that touches the bus (sd-bus connections are not thread-safe).
struct DesktopColorSchemeWatcher::Worker {
    Worker(BaseKit::Executor& executor, Callback onChange, std::string address)
        : executor(executor), onChange(std::move(onChange)), address(std::move(address)) {}

    // Held by reference, so the executor must outlive the worker's thread, which posts to it.
    BaseKit::Executor& executor;
    Callback onChange;
    std::string address;
    WakeEvent wake;
    std::thread thread;

    sd_bus* bus = nullptr;
    sd_bus_slot* signalSlot = nullptr;
    sd_bus_slot* readSlot = nullptr;
    // Together with the last scheme this is the filter's state; both are used only on the worker's
    // thread and so need no lock.
    bool reported = false;
    ColorScheme last = ColorScheme::unknown;

    // The first report passes whatever it says, so the callback learns of a failure too. After
    // that, unknown and an unchanged scheme are dropped: dark, dark, unknown, light reaches the
    // callback as dark, light.
    void report(ColorScheme scheme, std::string why) {
        if (reported && (scheme == last || scheme == ColorScheme::unknown)) return;
        reported = true;
        last = scheme;
        // The task carries its own copies of the callback, the scheme and the reason, so it needs
        // nothing from the worker when it runs.
        executor.post([onChange = onChange, scheme, why = std::move(why)] { onChange(scheme, why); });
    }

    int open() { return openSessionBus(address, &bus); }

    static int onSettingChanged(sd_bus_message* message, void* userdata, sd_bus_error*) {
        const char* group = nullptr;
        const char* key = nullptr;
        // Reading the two strings leaves the read position on the third argument, the variant that
        // the parser expects.
        if (sd_bus_message_read(message, "ss", &group, &key) < 0) return 0;
        if (std::strcmp(group, kAppearanceGroup) != 0 || std::strcmp(key, kColorSchemeKey) != 0) return 0;
        // A value of the wrong type tells nothing; the last scheme stands.
        if (const ColorScheme scheme = parsePortalColorScheme(message); scheme != ColorScheme::unknown)
            static_cast<Worker*>(userdata)->report(scheme, {});
        return 0;
    }

    // Without the subscription only the first answer is known; that is no reason to drop the connection.
    static int onMatchInstalled(sd_bus_message*, void*, sd_bus_error*) { return 0; }

    static int onReadAnswer(sd_bus_message* reply, void* userdata, sd_bus_error*) {
        auto* self = static_cast<Worker*>(userdata);
        // Unref returns null, so the clean-up at the end of the run does not release the slot a
        // second time.
        self->readSlot = sd_bus_slot_unref(self->readSlot);
        // Time-outs and a lost connection arrive here as error replies too. If a signal has
        // already reported a scheme, the filter drops this unknown and the scheme stands.
        if (const sd_bus_error* error = sd_bus_message_get_error(reply)) {
            self->report(ColorScheme::unknown, std::string(error->name ? error->name : "error") + ": " +
                                                   (error->message ? error->message : ""));
            return 0;
        }
        const ColorScheme scheme = parsePortalColorScheme(reply);
        self->report(scheme,
                     scheme == ColorScheme::unknown ? "the portal's color-scheme is not a number" : "");
        return 0;
    }

    // Subscribes before reading, so that a change made between the two steps still arrives as a
    // signal. Both calls are asynchronous: a negative result here means that a request could not
    // be built or queued, while the portal's own refusal comes to the reply handler.
    int subscribeAndRead() {
        int rc = sd_bus_match_signal_async(bus, &signalSlot, kPortalService, kPortalPath, kPortalInterface,
                                           "SettingChanged", &Worker::onSettingChanged,
                                           &Worker::onMatchInstalled, this);
        if (rc < 0) return rc;
        sd_bus_message* read = nullptr;
        rc =
            sd_bus_message_new_method_call(bus, &read, kPortalService, kPortalPath, kPortalInterface, "Read");
        if (rc >= 0) rc = sd_bus_message_append(read, "ss", kAppearanceGroup, kColorSchemeKey);
        if (rc >= 0)
            rc = sd_bus_call_async(bus, &readSlot, read, &Worker::onReadAnswer, this, kReadTimeoutUs);
        // The queued call keeps its own reference to the message. Unref accepts null, which covers
        // a message that was never created.
        sd_bus_message_unref(read);
        return rc;
    }

    // The thread's whole life. Failures before the loop are reported and end the thread early; the
    // destructor can still join it.
    void run() {
        // Without the wake-up descriptor the destructor could not stop a bus wait.
        if (!wake.valid()) {
            report(ColorScheme::unknown, "no wake-up descriptor for the bus thread");
            return;
        }
        if (const int rc = open(); rc < 0) {
            report(ColorScheme::unknown, "no session bus: " + errnoText(rc));
            return;
        }
        // A refused read does not end the run: the subscription may be in place, and a later
        // signal can still report a scheme.
        if (const int rc = subscribeAndRead(); rc < 0)
            report(ColorScheme::unknown, "the bus refused the read: " + errnoText(rc));
        bool connected = true;
        for (;;) {
            // Processing goes on until sd-bus returns 0, meaning nothing is left to do. Sleeping
            // earlier could leave messages that are already read into its queue waiting for new
            // socket traffic.
            while (connected) {
                const int rc = sd_bus_process(bus, nullptr);
                if (rc < 0) {
                    // A lost connection has already answered a pending read with an error.
                    report(ColorScheme::unknown, "the session bus went away: " + errnoText(rc));
                    connected = false;
                }
                if (rc <= 0) break;
            }
            // Built afresh each round, so the result fields are zero even when poll is interrupted
            // by a signal and fills in nothing.
            pollfd fds[2] = {{wake.descriptor(), POLLIN, 0}, {-1, 0, 0}};
            int timeout = -1;
            if (connected) {
                const int events = sd_bus_get_events(bus);
                fds[1] = {sd_bus_get_fd(bus), static_cast<short>(events > 0 ? events : 0), 0};
                timeout = busPollTimeoutMs(bus);
            }
            // After the connection is lost only the wake-up descriptor is polled, with no time
            // limit, so the thread sleeps until the destructor signals it.
            if (::poll(fds, connected ? 2 : 1, timeout) < 0 && errno != EINTR) break;
            if (fds[0].revents != 0) break;
        }
        sd_bus_close(bus);
        // Each slot holds a reference to the bus, so the slots go first and the last unref can
        // then free the connection.
        signalSlot = sd_bus_slot_unref(signalSlot);
        readSlot = sd_bus_slot_unref(readSlot);
        bus = sd_bus_unref(bus);
    }
};

DesktopColorSchemeWatcher::DesktopColorSchemeWatcher(BaseKit::Executor& executor, Callback onChange,
                                                     std::string busAddress)
    : m_worker(std::make_unique<Worker>(executor, std::move(onChange), std::move(busAddress))) {
    // Started only once the worker is fully built, because the thread uses its fields at once.
    m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

DesktopColorSchemeWatcher::~DesktopColorSchemeWatcher() {
    // Signal first, then join: the thread may be in a poll without a time limit. The join must
    // finish before the worker is freed, since the thread holds a plain pointer to it.
    m_worker->wake.signal();
    m_worker->thread.join();
}

}  // namespace Platform
