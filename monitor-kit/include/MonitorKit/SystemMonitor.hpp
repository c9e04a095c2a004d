#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BaseKit/Executor.hpp"
#include "MonitorKit/MonitorLoop.hpp"
#include "MonitorKit/PerCoreTicks.hpp"
#include "MonitorKit/SystemMonitorSource.hpp"
#include "MonitorKit/SystemSnapshot.hpp"

namespace MonitorKit {

/// Samples CPU load, memory and network traffic on a fixed cadence and publishes
/// each result as `current`.
///
/// Threading: every member is called on the owner's thread, the one that `owner`
/// (the executor given at construction) runs its tasks on; in the application that
/// is the GUI thread. Sampling runs on a loop thread of the monitor, never on the
/// owner's thread; each result reaches the owner through `owner.post`, where
/// `current` is set and the change handler is told. The loop sleeps on the
/// boot-time clock, so a pause that ran out during suspend ends at resume.
///
/// Lifecycle: start() ticks at once, then after every pause of `snapshotInterval`;
/// stop() cancels the loop (a tick already sampling still publishes once) and the
/// path observer. `current` and the previous CPU counters survive stop(). Changing
/// the interval while running restarts the loop with an immediate tick.
///
/// A companion (see setCompanion) rides along with every tick, so that a caller's own
/// reads on the same cadence share the monitor's wake-up and its post to the owner.
class SystemMonitor {
  public:
    using Duration = std::chrono::nanoseconds;

    /// Which sections are sampled; all by default.
    struct Enabled {
        bool cpu = true;
        bool memory = true;
        bool network = true;

        bool operator==(const Enabled&) const = default;
    };

    /// What changed; reported only when the new value differs from the old one.
    enum class Change { current, isRunning, snapshotInterval, enabled };
    using ChangeHandler = std::function<void(Change)>;
    /// Called on the loop thread right after each sample, in the same wake; the task it
    /// returns (it may return none) runs on the owner's thread in the same post as the
    /// snapshot, before `current` is set and the handler told. Its time comes off the
    /// pause that follows. Never throws.
    using Companion = std::function<BaseKit::Executor::Task()>;

    /// The result of sampling one tick: the snapshot and the CPU counters it read
    /// (absent when the CPU section was off or its counters could not be read).
    struct Tick {
        SystemSnapshot snapshot;
        std::optional<PerCoreTicks> ticks;
    };

    /// A stopped monitor without a snapshot. The loop never pauses less than
    /// `minimumPause`, whatever the interval says.
    SystemMonitor(Duration snapshotInterval, BaseKit::Executor& owner,
                  std::shared_ptr<SystemMonitorSource> source = std::make_shared<MachineSystemSource>());
    /// Cancels the loop and the path observer and waits for the loop thread to end
    /// (at most one sample); results still queued on the owner are dropped.
    ~SystemMonitor();
    SystemMonitor(const SystemMonitor&) = delete;
    SystemMonitor& operator=(const SystemMonitor&) = delete;

    /// Does nothing when running. Otherwise starts the path observer and a new loop;
    /// when no thread can be created the monitor stays stopped.
    void start();
    /// Stops the loop (when running) and always the path observer.
    void stop();

    bool isRunning() const;
    /// The latest snapshot; absent until the first tick has been published.
    const std::optional<SystemSnapshot>& current() const;

    Duration snapshotInterval() const;
    void setSnapshotInterval(Duration interval);

    Enabled enabled() const;
    /// Takes effect at the next tick.
    void setEnabled(Enabled enabled);

    /// Called on the owner's thread after a value changed.
    void setChangeHandler(ChangeHandler handler);
    /// Read once per tick; an empty function removes it.
    void setCompanion(Companion companion);

    /// Samples one tick from `source`: CPU load against `previousTicks`, memory, and
    /// the network counters with the families the path observer knows. A section
    /// that is off is unavailable with "turned off in settings"; a failed read makes
    /// only its own section unavailable, naming the reader that failed in the platform
    /// reader's own words (Platform::processorTicksUnreadable,
    /// Platform::vmStatisticsUnreadable, "rtnetlink could not list the network links").
    static Tick sample(SystemMonitorSource& source, const Enabled& enabled,
                       const std::optional<PerCoreTicks>& previousTicks);

    static constexpr Duration minimumPause = MonitorLoop::minimumPause;

  private:
    struct Core;

    /// One pass of a loop; `previous` is the loop's own room for the previous counters.
    static std::optional<Duration> tick(const std::weak_ptr<Core>& weakCore, std::optional<PerCoreTicks>& previous);
    void notify(Change change);

    std::shared_ptr<Core> m_core;
    MonitorLoop m_loop;
};

}  // namespace MonitorKit
