#include "BusThread.hpp"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace Platform {

namespace {

constexpr std::uint64_t kCallTimeoutUs = 5'000'000;

int onReply(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    (*static_cast<BusThread::Answer*>(userdata))(reply);
    return 0;
}

}  // namespace

int busPollTimeoutMs(sd_bus* bus) {
    std::uint64_t deadline = 0;
    if (sd_bus_get_timeout(bus, &deadline) < 0 || deadline == UINT64_MAX) return -1;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::uint64_t nowUs =
        static_cast<std::uint64_t>(now.tv_sec) * 1'000'000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000;
    if (deadline <= nowUs) return 0;
    return static_cast<int>(std::min<std::uint64_t>((deadline - nowUs + 999) / 1000, 60'000));
}

int openSessionBus(const std::string& address, sd_bus** bus) {
    if (address.empty()) return sd_bus_open_user(bus);
    int rc = sd_bus_new(bus);
    if (rc < 0) return rc;
    if ((rc = sd_bus_set_address(*bus, address.c_str())) < 0 || (rc = sd_bus_set_bus_client(*bus, 1)) < 0 ||
        (rc = sd_bus_start(*bus)) < 0) {
        *bus = sd_bus_unref(*bus);
        return rc;
    }
    return 0;
}

BusThread::BusThread(Bus bus, std::string address)
    : m_bus(bus), m_address(std::move(address)), m_thread([this] { run(); }) {}

BusThread::~BusThread() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    poke();
    m_thread.join();
}

void BusThread::post(Task task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return;
        m_tasks.push_back(std::move(task));
    }
    poke();
}

void BusThread::poke() {
    m_wake.signal();
}

bool BusThread::call(sd_bus* bus, sd_bus_message* message, Answer answer) {
    if (!bus || !message) return false;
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

int BusThread::open() {
    if (m_address.empty() && m_bus == Bus::system) return sd_bus_open_system(&m_connection);
    return openSessionBus(m_address, &m_connection);
}

bool BusThread::runTasks() {
    std::vector<Task> due;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        due.swap(m_tasks);
    }
    for (Task& task : due) task(m_connection);
    return true;
}

void BusThread::run() {
    // Without the bus every task runs with null and answers at once.
    if (!m_wake.valid() || open() < 0) m_connection = nullptr;
    bool connected = m_connection != nullptr;
    for (;;) {
        if (!runTasks()) break;
        while (connected) {
            const int rc = sd_bus_process(m_connection, nullptr);
            // A lost connection has answered every pending call with an error already.
            if (rc < 0) connected = false;
            if (rc <= 0) break;
        }
        pollfd fds[2] = {{m_wake.descriptor(), POLLIN, 0}, {-1, 0, 0}};
        int timeout = -1;
        if (connected) {
            const int events = sd_bus_get_events(m_connection);
            fds[1] = {sd_bus_get_fd(m_connection), static_cast<short>(events > 0 ? events : 0), 0};
            timeout = busPollTimeoutMs(m_connection);
        }
        if (::poll(fds, connected ? 2 : 1, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents != 0) m_wake.drain();
    }
    // Tasks posted while stopping are dropped unrun; their captures go here, outside the
    // lock, as one may post again (and be refused) as it goes.
    std::vector<Task> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_tasks);
    }
    dropped.clear();
    if (m_connection) {
        // Sends what is queued (a release), then frees the calls still waiting, unanswered.
        m_connection = sd_bus_flush_close_unref(m_connection);
    }
}

}  // namespace Platform
