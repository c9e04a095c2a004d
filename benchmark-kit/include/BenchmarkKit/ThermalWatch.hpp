#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace BenchmarkKit {

/// Keeps the worst thermal state seen from the start of a run to its end, for
/// every benchmark runner. Linux has no change notification, so a thread of its
/// own reads the state at an interval; the worst is kept under a lock.
class ThermalWatch {
  public:
    /// Reads the state once at once, then every `interval` until stopped.
    ThermalWatch(std::function<std::string()> read, std::chrono::milliseconds interval);
    ~ThermalWatch();
    ThermalWatch(const ThermalWatch&) = delete;
    ThermalWatch& operator=(const ThermalWatch&) = delete;

    /// Ends the reading thread; the worst state seen so far stays.
    void stop();
    /// Stops, folds the current state in once more and returns the worst.
    std::string finish();

  private:
    std::function<std::string()> m_read;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::string m_worst;
    std::thread m_thread;
};

}  // namespace BenchmarkKit
