/*
 * Keeps the worst thermal state seen while a background thread reads it at each interval. The
 * first reading is taken in the constructor; finish() joins the thread before it takes the last,
 * so the readings never overlap.
 */
#include "BenchmarkKit/ThermalWatch.hpp"

#include "BenchmarkKit/ThermalState.hpp"

namespace BenchmarkKit {

ThermalWatch::ThermalWatch(std::function<std::string()> read, std::chrono::milliseconds interval)
    : m_read(std::move(read)), m_worst(m_read()) {
    m_thread = std::thread([this, interval] {
        std::unique_lock lock(m_mutex);
        while (!m_stopping) {
            if (m_wake.wait_for(lock, interval, [&] { return m_stopping; })) break;
            // Reading without the lock lets stop() set its flag meanwhile; the loop condition then
            // sees it.
            lock.unlock();
            const std::string now = m_read();
            lock.lock();
            m_worst = worstThermalState(m_worst, now);
        }
    });
}

ThermalWatch::~ThermalWatch() { stop(); }

void ThermalWatch::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

std::string ThermalWatch::finish() {
    stop();
    const std::string now = m_read();
    std::lock_guard lock(m_mutex);
    m_worst = worstThermalState(m_worst, now);
    return m_worst;
}

}  // namespace BenchmarkKit
