#include "Platform/DesktopBus.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "Platform/UniqueFd.hpp"

namespace Platform {

namespace {

constexpr const char* kNotificationsService = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";
constexpr const char* kFileManagerService = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";
constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

using Answer = std::function<void(sd_bus_message* reply)>;

// Milliseconds until the bus's next deadline (absolute, on the monotonic clock), for poll().
int pollTimeoutMs(sd_bus* bus) {
    std::uint64_t deadline = 0;
    if (sd_bus_get_timeout(bus, &deadline) < 0 || deadline == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs =
        static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    if (deadline <= nowUs) return 0;
    // Rounded up, so the wait never ends just before the deadline and spins.
    return static_cast<int>(std::min<std::uint64_t>((deadline - nowUs + 999) / 1000, 60'000));
}

int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    (*static_cast<Answer*>(userdata))(reply);
    return 0;
}

bool isError(sd_bus_message* reply) { return sd_bus_message_get_error(reply) != nullptr; }

}  // namespace

/// Everything but post() runs on the bus thread, the only one that touches the
/// connection (sd-bus connections are not thread-safe).
struct DesktopBus::Worker {
    using Task = std::function<void(sd_bus* bus)>;

    explicit Worker(std::string address) : address(std::move(address)), wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    std::string address;
    UniqueFd wake;
    std::thread thread;
    std::mutex mutex;
    std::vector<Task> tasks;
    bool stopping = false;
    sd_bus* bus = nullptr;

    void post(Task task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return;
            tasks.push_back(std::move(task));
        }
        poke();
    }

    void poke() {
        const std::uint64_t one = 1;
        // Only fails when the counter is full, and then the thread is being woken anyway.
        [[maybe_unused]] const auto written = ::write(wake.get(), &one, sizeof one);
    }

    int open() {
        if (address.empty()) return sd_bus_open_user(&bus);
        int rc = sd_bus_new(&bus);
        if (rc < 0) return rc;
        if ((rc = sd_bus_set_address(bus, address.c_str())) < 0 || (rc = sd_bus_set_bus_client(bus, 1)) < 0 ||
            (rc = sd_bus_start(bus)) < 0) {
            bus = sd_bus_unref(bus);
            return rc;
        }
        return 0;
    }

    /// Runs what was posted; false once the owner is going.
    bool runTasks() {
        std::vector<Task> due;
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            due.swap(tasks);
        }
        for (Task& task : due) task(bus);
        return true;
    }

    void run() {
        // Without a session bus every call answers at once that nothing was sent.
        if (open() < 0) bus = nullptr;
        bool connected = bus != nullptr;
        for (;;) {
            if (!runTasks()) break;
            while (connected) {
                const int rc = sd_bus_process(bus, nullptr);
                // A lost connection has answered every pending call with an error already.
                if (rc < 0) connected = false;
                if (rc <= 0) break;
            }
            pollfd fds[2] = {{wake.get(), POLLIN, 0}, {-1, 0, 0}};
            int timeout = -1;
            if (connected) {
                const int events = sd_bus_get_events(bus);
                fds[1] = {sd_bus_get_fd(bus), static_cast<short>(events > 0 ? events : 0), 0};
                timeout = pollTimeoutMs(bus);
            }
            if (::poll(fds, connected ? 2 : 1, timeout) < 0 && errno != EINTR) break;
            if (fds[0].revents != 0) {
                std::uint64_t count = 0;
                [[maybe_unused]] const auto read = ::read(wake.get(), &count, sizeof count);
            }
        }
        if (bus) {
            // Frees the calls still waiting, and with them their answers, unrun.
            sd_bus_close(bus);
            bus = sd_bus_flush_close_unref(bus);
        }
    }
};

namespace {

// Sends `message` and hands its reply (or the error reply the bus makes up for a call
// that fails or times out) to `answer`; the answer is dropped with the connection.
bool callAsync(sd_bus* bus, sd_bus_message* message, Answer answer) {
    auto* pending = new Answer(std::move(answer));
    sd_bus_slot* slot = nullptr;
    if (sd_bus_call_async(bus, &slot, message, onReply, pending, kCallTimeoutUs) < 0) {
        delete pending;
        return false;
    }
    sd_bus_slot_set_destroy_callback(slot, [](void* userdata) { delete static_cast<Answer*>(userdata); });
    // The connection owns the call from here; it frees the slot after the answer.
    sd_bus_slot_set_floating(slot, 1);
    sd_bus_slot_unref(slot);
    return true;
}

bool sendNotify(sd_bus* bus, const DesktopBus::Notification& n, std::function<void(bool)> done) {
    sd_bus_message* message = nullptr;
    int rc = sd_bus_message_new_method_call(bus, &message, kNotificationsService, kNotificationsPath,
                                            kNotificationsService, "Notify");
    const std::string body = DesktopBus::escapeBody(n.body);
    if (rc >= 0) rc = sd_bus_message_append(message, "susss", n.appName.c_str(), 0u, "zelkor-pro", n.title.c_str(), body.c_str());
    if (rc >= 0) rc = sd_bus_message_append(message, "as", 0);
    if (rc >= 0) {
        rc = n.sound ? sd_bus_message_append(message, "a{sv}", 3, "desktop-entry", "s", "zelkor-pro",
                                             "x-zelkor-identifier", "s", n.identifier.c_str(), "sound-name", "s",
                                             "message-new-instant")
                     : sd_bus_message_append(message, "a{sv}", 3, "desktop-entry", "s", "zelkor-pro",
                                             "x-zelkor-identifier", "s", n.identifier.c_str(), "suppress-sound", "b", 1);
    }
    if (rc >= 0) rc = sd_bus_message_append(message, "i", -1);
    const bool sent = rc >= 0 && callAsync(bus, message, [done](sd_bus_message* reply) {
        if (done) done(!isError(reply));
    });
    sd_bus_message_unref(message);
    return sent;
}

}  // namespace

std::string DesktopBus::escapeBody(const std::string& body) {
    std::string escaped;
    escaped.reserve(body.size());
    for (const char c : body) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

DesktopBus::DesktopBus(std::string address) : m_worker(std::make_unique<Worker>(std::move(address))) {
    m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

DesktopBus::~DesktopBus() {
    {
        std::lock_guard lock(m_worker->mutex);
        m_worker->stopping = true;
    }
    m_worker->poke();
    m_worker->thread.join();
}

DesktopBus& DesktopBus::session() {
    static DesktopBus bus;
    return bus;
}

void DesktopBus::notify(Notification notification, std::function<void(bool sent)> done) {
    m_worker->post([notification = std::move(notification), done = std::move(done)](sd_bus* bus) {
        sd_bus_message* ask = nullptr;
        bool asked = bus && sd_bus_message_new_method_call(bus, &ask, kNotificationsService, kNotificationsPath,
                                                           kNotificationsService, "GetCapabilities") >= 0;
        // No server, or one that does not answer: not authorised.
        asked = asked && callAsync(bus, ask, [bus, notification, done](sd_bus_message* reply) {
                    if (isError(reply) || !sendNotify(bus, notification, done)) {
                        if (done) done(false);
                    }
                });
        sd_bus_message_unref(ask);
        if (!asked && done) done(false);
    });
}

void DesktopBus::showItem(std::string uri, std::function<void(bool shown)> done) {
    m_worker->post([uri = std::move(uri), done = std::move(done)](sd_bus* bus) {
        sd_bus_message* call = nullptr;
        bool sent = bus && sd_bus_message_new_method_call(bus, &call, kFileManagerService, kFileManagerPath,
                                                          kFileManagerService, "ShowItems") >= 0;
        sent = sent && sd_bus_message_append(call, "ass", 1, uri.c_str(), "") >= 0;
        sent = sent && callAsync(bus, call, [done](sd_bus_message* reply) { done(!isError(reply)); });
        sd_bus_message_unref(call);
        if (!sent) done(false);
    });
}

}  // namespace Platform
