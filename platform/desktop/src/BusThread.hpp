#pragma once

#include <systemd/sd-bus.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/WakeEvent.hpp"

namespace Platform {

/// Milliseconds until the bus's next deadline, for poll(): -1 for none, rounded up so
/// that a wait never ends just before the deadline and spins, at most a minute.
int busPollTimeoutMs(sd_bus* bus);
/// Connects to `address` ("unix:path=..."), or with an empty address to the user's
/// session bus; 0 or a negative errno.
int openSessionBus(const std::string& address, sd_bus** bus);

/// One D-Bus connection served on a thread of its own: the only thread that touches it
/// (sd-bus connections are not thread-safe). Work is posted to it from any thread and
/// runs there with the connection, or with null when the bus cannot be reached.
/// Destroying it closes the connection and joins the thread without waiting for the
/// bus; calls still waiting are dropped with their answers.
class BusThread {
  public:
    enum class Bus { session, system };
    using Task = std::function<void(sd_bus* bus)>;
    using Answer = std::function<void(sd_bus_message* reply)>;

    /// `address` is a D-Bus address ("unix:path=..."); empty means the user's `bus`.
    BusThread(Bus bus, std::string address);
    ~BusThread();
    BusThread(const BusThread&) = delete;
    BusThread& operator=(const BusThread&) = delete;

    /// Runs `task` on the bus thread; dropped once the thread is stopping.
    void post(Task task);

    /// Sends `message` (on the bus thread) and hands its reply, or the error reply the
    /// bus makes up for a call that fails or takes longer than 5 s, to `answer`. False,
    /// with `answer` dropped, when it cannot be sent.
    static bool call(sd_bus* bus, sd_bus_message* message, Answer answer);
    /// The error a reply carries, or null for a method return.
    static const sd_bus_error* errorOf(sd_bus_message* reply) { return sd_bus_message_get_error(reply); }

  private:
    void run();
    bool runTasks();
    void poke();
    int open();

    Bus m_bus;
    std::string m_address;
    WakeEvent m_wake;
    std::mutex m_mutex;
    std::vector<Task> m_tasks;
    bool m_stopping = false;
    sd_bus* m_connection = nullptr;
    std::thread m_thread;  // last: starts once everything above exists
};

}  // namespace Platform
