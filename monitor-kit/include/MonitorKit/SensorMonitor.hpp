#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "BaseKit/Executor.hpp"
#include "MonitorKit/ANEReading.hpp"
#include "MonitorKit/CoreCluster.hpp"
#include "MonitorKit/MonitorLoop.hpp"
#include "MonitorKit/SensorMonitorSource.hpp"
#include "MonitorKit/SensorSnapshot.hpp"

namespace MonitorKit {

/// Samples the hardware side (controller, GPU, accelerator, core clusters,
/// processes) on a fixed cadence and publishes each result as `current`.
///
/// Threading: every member is called on the owner's thread, the one that `owner`
/// (the executor given at construction) runs its tasks on; in the application
/// that is the GUI thread. Sampling, provider calls included, runs on a loop
/// thread of the monitor, never on the owner's thread; each snapshot reaches the
/// owner through `owner.post`, where `current` is set and the change handler is
/// told. A snapshot is shared, never copied, on the owner's thread: its consumers
/// keep the pointer, and the one the monitor replaces is let go on the loop thread,
/// so a snapshot of every process of a crowded machine costs the owner no copy and
/// no release. The loop sleeps on the boot-time clock.
///
/// Lifecycle: start() ticks at once, then after every pause of `snapshotInterval`;
/// stop() cancels the loop (a tick already sampling still publishes once).
/// `current` and the process sampler's memory survive stop(). Changing the
/// interval while running restarts the loop with an immediate tick.
///
/// Driven (see setDriven), the monitor has no loop of its own: another loop on the
/// same cadence takes its ticks through pass(), so that both share one wake-up.
class SensorMonitor {
public:
    using Duration = std::chrono::nanoseconds;
    /// Per-cluster core frequencies; nothing when nothing was measured. Called on
    /// the loop thread, possibly at the same time as another monitor's call.
    using CoreFrequencyProvider = std::function<std::optional<std::vector<CoreCluster>>()>;
    /// A measured accelerator reading; nothing lets the monitor use its own probe.
    using ANEProvider = std::function<std::optional<ANEReading>()>;

    /// What changed. Provider changes are always reported; the others only when
    /// the value differs.
    enum class Change { current, isRunning, snapshotInterval, samplesProcesses, coreFrequencyProvider, aneProvider };
    using ChangeHandler = std::function<void(Change)>;
    /// One tick of a driven monitor, called on the driver's thread: samples when the
    /// monitor runs and is driven, and returns the task that publishes the snapshot,
    /// which the driver runs on the owner's thread; returns nothing otherwise. Holds
    /// the monitor weakly: a task of a destroyed monitor does nothing.
    using Pass = std::function<BaseKit::Executor::Task()>;

    /// Groups a list of the busiest draws per ranking (CPU and memory); `processGroups`
    /// itself keeps every group.
    static constexpr int groupLimit = 32;
    /// The loop never pauses less than this, whatever the interval says.
    static constexpr Duration minimumPause = MonitorLoop::minimumPause;

    /// A stopped monitor without a snapshot that samples processes and has no
    /// providers. A negative `processLimit` counts as 0.
    SensorMonitor(Duration snapshotInterval, int processLimit, BaseKit::Executor& owner,
                  std::shared_ptr<SensorMonitorSource> source = std::make_shared<MachineSensorSource>());
    /// Cancels the loop and waits for its thread (at most one tick); snapshots still
    /// queued on the owner are dropped.
    ~SensorMonitor();
    SensorMonitor(const SensorMonitor&) = delete;
    SensorMonitor& operator=(const SensorMonitor&) = delete;

    /// Does nothing when running; otherwise starts a new loop that ticks at once.
    /// When no thread can be created the monitor stays stopped; nothing is thrown.
    void start();
    /// Stops the loop; harmless when stopped.
    void stop();

    bool isRunning() const;
    /// The latest snapshot; null until the first tick has been published.
    const std::shared_ptr<const SensorSnapshot>& current() const;

    Duration snapshotInterval() const;
    void setSnapshotInterval(Duration interval);

    /// Whether ticks sample processes; read once per tick.
    bool samplesProcesses() const;
    void setSamplesProcesses(bool samples);

    /// Read once per tick; an empty function clears the provider.
    void setCoreFrequencyProvider(CoreFrequencyProvider provider);
    void setANEProvider(ANEProvider provider);
    bool hasCoreFrequencyProvider() const;
    bool hasANEProvider() const;

    /// Called on the owner's thread after a value changed.
    void setChangeHandler(ChangeHandler handler);

    /// Whether another loop takes this monitor's ticks through pass() instead of a loop
    /// of its own; off at first. While driven, start() starts no loop and neither it
    /// nor an interval change ticks at once: the driver's next pass samples. Switching
    /// off while running starts the own loop, which ticks at once.
    void setDriven(bool driven);
    bool isDriven() const;
    /// The pass a driver calls; valid for the monitor's life, driven or not.
    Pass pass() const;

    /// True when the controller opened or process listing works: false means no
    /// hardware telemetry can be read here at all. Any thread.
    static bool isSupported();

    /// Samples one tick from `source`: the controller pass, processes (when asked:
    /// the first `processLimit` as top processes, all folded into groups, every
    /// group kept), the GPU, the accelerator (the provider,
    /// else the source's own probe), the core clusters (the provider), and the
    /// status of each source.
    static SensorSnapshot sample(SensorMonitorSource& source, bool samplesProcesses, int processLimit,
                                 const CoreFrequencyProvider& coreFrequencyProvider, const ANEProvider& aneProvider);

private:
    struct Core;

    static std::optional<Duration> tick(const std::weak_ptr<Core>& weakCore);
    bool startLoop();
    void updatePasses();
    void notify(Change change);

    std::shared_ptr<Core> m_core;
    MonitorLoop m_loop;
};

}  // namespace MonitorKit
