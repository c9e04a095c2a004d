#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Platform/WakeEvent.hpp"

namespace Platform {

/// The kernel's cumulative 64-bit traffic counters of one link.
struct LinkCounters {
    std::uint64_t rxBytes = 0;
    std::uint64_t txBytes = 0;
    std::uint64_t rxPackets = 0;
    std::uint64_t txPackets = 0;

    bool operator==(const LinkCounters&) const = default;
};

/// One network interface as rtnetlink reports it.
struct NetworkLinkState {
    int index = 0;
    std::string name;
    /// IFF_* flags, including IFF_LOWER_UP (carrier).
    unsigned int flags = 0;
    /// ARPHRD_* hardware type.
    unsigned short hardwareType = 0;
    /// The driver kind of a software device ("veth", "bridge", "tun", "dummy", …);
    /// empty for hardware.
    std::string kind;
    /// IFLA_STATS64 (else the 32-bit IFLA_STATS widened); absent when the kernel sent
    /// neither.
    std::optional<LinkCounters> counters;

    bool operator==(const NetworkLinkState&) const = default;

    /// Administratively up and with carrier (IFF_UP and IFF_LOWER_UP).
    bool isUpWithCarrier() const;
};

/// A unicast default route (0.0.0.0/0 or ::/0) of the main routing table; a
/// multipath route gives one entry per next hop.
struct DefaultRoute {
    /// AF_INET or AF_INET6.
    int family = 0;
    int outputIndex = 0;
    std::uint32_t priority = 0;

    bool operator==(const DefaultRoute&) const = default;
};

/// The links and default routes of this process's network namespace at one moment.
struct NetworkPathState {
    std::vector<NetworkLinkState> links;
    std::vector<DefaultRoute> defaultRoutes;

    bool operator==(const NetworkPathState&) const = default;
};

/// Dumps links (with their counters) and, with `withRoutes`, routes of this
/// process's network namespace over one rtnetlink socket; absent when the kernel
/// refuses. Without routes `defaultRoutes` stays empty.
std::optional<NetworkPathState> readNetworkPathState(bool withRoutes = true);

/// readNetworkPathState for a sampler that asks again and again, with the same
/// results at a fraction of the kernel's work: one rtnetlink socket stays open,
/// subscribed to link changes. The first read, and the first one after the kernel
/// announced a link change (added, removed, renamed, flags changed) or lost such an
/// announcement (ENOBUFS), dumps the links whole; every other read asks only for the
/// 64-bit counters (RTM_GETSTATS, without the per-protocol statistics of the whole
/// dump) and lays them onto the links it kept. Counters of a link it does not know,
/// a kept link missing from the counters, a change announced while the counters were
/// read, or a kernel without RTM_GETSTATS dump the links whole again in the same
/// read. Default routes are dumped afresh whenever asked for. Not thread-safe: one
/// owner.
class NetworkLinkReader {
  public:
    NetworkLinkReader();
    ~NetworkLinkReader();
    NetworkLinkReader(const NetworkLinkReader&) = delete;
    NetworkLinkReader& operator=(const NetworkLinkReader&) = delete;

    /// As readNetworkPathState(withRoutes); absent when the kernel refuses (the
    /// socket is then opened again by the next read).
    std::optional<NetworkPathState> read(bool withRoutes = false);
    /// The default routes alone, as read(true) gives them.
    std::optional<std::vector<DefaultRoute>> readDefaultRoutes();
    /// Counts the whole dumps: a new value means the kept links were read afresh.
    std::uint64_t generation() const { return m_generation; }

  private:
    bool open();
    void closeSocket();
    bool dumpLinks();
    bool readCounters(bool& complete);

    int m_fd = -1;
    bool m_subscribed = false;
    bool m_stale = true;
    bool m_countersRefused = false;
    std::vector<NetworkLinkState> m_links;
    std::vector<char> m_buffer;
    std::uint64_t m_generation = 0;
};

/// Follows link and route changes over rtnetlink on a thread of its own and hands
/// the whole new state to the handler, on that thread, once at start and after each
/// burst of changes. start() and stop() may be called from any thread, repeatedly;
/// the destructor stops and joins the thread.
class NetworkPathWatcher {
  public:
    using Handler = std::function<void(const NetworkPathState&)>;

    explicit NetworkPathWatcher(Handler handler);
    ~NetworkPathWatcher();
    NetworkPathWatcher(const NetworkPathWatcher&) = delete;
    NetworkPathWatcher& operator=(const NetworkPathWatcher&) = delete;

    /// Opens the subscription and starts the thread; does nothing when already
    /// running. False when the netlink socket cannot be opened (the handler is then
    /// never called).
    bool start();
    /// Ends the thread; returns once it has ended. Does nothing when not running.
    void stop();
    bool isRunning() const;

  private:
    void run(int netlinkFd, int wakeFd);

    Handler m_handler;
    mutable std::mutex m_mutex;
    std::thread m_thread;
    std::optional<WakeEvent> m_wake;
};

}  // namespace Platform
