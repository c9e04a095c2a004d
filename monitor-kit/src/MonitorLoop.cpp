#include "MonitorKit/MonitorLoop.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "Platform/WakeableSleeper.hpp"

namespace MonitorKit {

struct MonitorLoop::Run {
    Platform::WakeableSleeper sleeper;
    std::atomic<bool> finished{false};
    std::thread thread;
};

MonitorLoop::MonitorLoop() = default;

MonitorLoop::~MonitorLoop() {
    stop();
    reapFinished(true);
}

bool MonitorLoop::start(Tick tick) {
    if (m_current) return false;
    reapFinished(false);
    auto run = std::make_shared<Run>();
    try {
        run->thread = std::thread(&MonitorLoop::run, run, std::move(tick));
    } catch (const std::system_error&) {
        // Out of threads (or memory for one): the caller stays stopped instead of
        // seeing an exception leave the engine.
        return false;
    }
    m_current = std::move(run);
    return true;
}

void MonitorLoop::stop() {
    if (!m_current) return;
    // No join here: the owner thread must not wait for a sample in progress.
    m_current->sleeper.wake();
    m_retired.push_back(std::move(m_current));
}

bool MonitorLoop::isRunning() const {
    return m_current != nullptr;
}

void MonitorLoop::reapFinished(bool waitForAll) {
    auto keep = std::remove_if(m_retired.begin(), m_retired.end(), [&](const std::shared_ptr<Run>& run) {
        if (!waitForAll && !run->finished.load()) return false;
        if (run->thread.joinable()) run->thread.join();
        return true;
    });
    m_retired.erase(keep, m_retired.end());
}

void MonitorLoop::run(const std::shared_ptr<Run>& run, const Tick& tick) {
    while (!run->sleeper.isWoken()) {
        std::optional<Duration> pause = tick();
        if (!pause) break;
        run->sleeper.sleepFor(std::max(*pause, minimumPause));
    }
    run->finished.store(true);
}

}  // namespace MonitorKit
