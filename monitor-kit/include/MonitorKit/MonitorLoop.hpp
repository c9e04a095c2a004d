#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace MonitorKit {

/// The worker loop of the system and sensor monitors: a thread that runs a tick,
/// then sleeps the pause the tick asked for on the boot-time clock, until it is
/// stopped or the tick says its monitor is gone.
///
/// Threading: start(), stop() and the destructor are called on the owner's thread.
/// stop() never waits for a tick in progress (that tick still finishes once); the
/// thread of a stopped run is joined later, when it has ended, by the next start()
/// or by the destructor, which waits for it.
class MonitorLoop {
  public:
    using Duration = std::chrono::nanoseconds;
    /// Samples and publishes one tick on the loop thread; returns the pause before
    /// the next one, or nothing to end the loop. Never throws.
    using Tick = std::function<std::optional<Duration>()>;

    /// A pause shorter than this is stretched to it: a zero or negative interval
    /// would spin and flood the owner with results.
    static constexpr Duration minimumPause = std::chrono::milliseconds(50);

    MonitorLoop();
    /// Stops the run and waits for every loop thread to end.
    ~MonitorLoop();
    MonitorLoop(const MonitorLoop&) = delete;
    MonitorLoop& operator=(const MonitorLoop&) = delete;

    /// Starts a run that ticks at once. False, with nothing started, when a run is
    /// already going or no thread can be created.
    bool start(Tick tick);
    /// Ends the current run after its tick in progress; harmless when stopped.
    void stop();
    /// Whether a run was started and not stopped since.
    bool isRunning() const;

  private:
    struct Run;

    static void run(const std::shared_ptr<Run>& run, const Tick& tick);
    void reapFinished(bool waitForAll);

    std::shared_ptr<Run> m_current;
    std::vector<std::shared_ptr<Run>> m_retired;
};

}  // namespace MonitorKit
