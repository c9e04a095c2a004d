#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/NetworkInterfaces.hpp"
#include "Platform/NetworkPathWatcher.hpp"
#include "Platform/SystemRoots.hpp"
#include "MonitorKit/NetworkSnapshot.hpp"

namespace MonitorKit {

/// Follows the machine's network path in the background: online or not, over which
/// kind of interface, and the kind of each available interface. Updates arrive on
/// the watcher's own thread (rtnetlink); the current* reads are consistent in
/// themselves and may be called from any thread.
///
/// On Linux the path is satisfied when a unicast default route of the main table
/// (IPv4 or IPv6) leaves through an interface that is up with carrier. Linux has no
/// path that "requires a connection", so that status never occurs here.
class PathMonitor {
  public:
    struct ResolvedInterface {
        std::string name;
        InterfaceFamily family = InterfaceFamily::other;

        bool operator==(const ResolvedInterface&) const = default;
    };

    struct State {
        PathStatus status = PathStatus::unknown();
        std::vector<ResolvedInterface> interfaces;

        bool operator==(const State&) const = default;
    };

    /// Idle until start(); the status is unknown and the list empty until the first
    /// update.
    explicit PathMonitor(Platform::SystemRoots roots = {});
    /// Stops the watcher thread.
    ~PathMonitor();
    PathMonitor(const PathMonitor&) = delete;
    PathMonitor& operator=(const PathMonitor&) = delete;

    /// Starts observing (again); the first update follows at once. Does nothing when
    /// already observing.
    void start();
    /// Stops observing; the last state stays readable.
    void stop();
    bool isObserving() const;

    PathStatus currentStatus() const;
    std::vector<ResolvedInterface> currentInterfaces() const;

    /// The state for one view of links and routes: the available interfaces (up with
    /// carrier) with those carrying a default route first (by route priority), then
    /// the others in index order; satisfied with the first of wifi, cellular, wired,
    /// loopback among the default-route interfaces' families, else other.
    static State resolve(const Platform::NetworkPathState& path, const Platform::SystemRoots& roots = {});
    /// wireless → wifi, wwan → cellular, ethernet → wired, loopback → loopback.
    static InterfaceFamily family(Platform::LinkKind kind);

  private:
    void update(const Platform::NetworkPathState& path);

    Platform::SystemRoots m_roots;
    mutable std::mutex m_mutex;
    State m_state;
    // Last member: destroyed (and its thread joined) before the state it writes.
    Platform::NetworkPathWatcher m_watcher;
};

}  // namespace MonitorKit
