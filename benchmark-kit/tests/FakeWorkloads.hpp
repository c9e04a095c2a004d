/*
 * Lets benchmark tests run with scripted results and made-up time. A workload takes its next step,
 * calls the test's hook, then moves the clock by the step's duration and returns a measurement
 * stamped with the time before the move. The hooks read time from a clock too, so workloads and
 * hooks must share one clock for their times to agree.
 */
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "BenchmarkKit/Benchmark.hpp"

namespace BenchmarkTest {

/// A clock the fake workloads move forward by the durations they are scripted with.
struct FakeClock {
    std::mutex mutex;
    double now = 0;
    double read() {
        std::lock_guard lock(mutex);
        return now;
    }
    // Reading the start and moving the clock happen under one lock, so concurrent callers get
    // back-to-back intervals: from 10, advances of 2 and then 3 start at 10 and 12 and leave 15.
    double advance(double seconds) {
        std::lock_guard lock(mutex);
        const double start = now;
        now += seconds;
        return start;
    }
};

struct Step {
    double elapsed;
    double work;
};

/// Replays scripted measurements in order (the last one repeats) and advances
/// the fake clock by each duration. `onMeasure` runs inside each measurement.
template <class Base>
class Scripted : public Base {
  public:
    Scripted(std::string name, BenchmarkKit::WorkloadCategory category, double reference,
             std::shared_ptr<FakeClock> clock, std::deque<Step> steps, bool valid = true)
        : Base(std::move(name), category, "u/s", reference),
          m_clock(std::move(clock)),
          m_steps(std::move(steps)),
          m_valid(valid) {}

    BenchmarkKit::Measurement measure() const override { return next(); }
    bool validate() const override { return m_valid; }

    // Set this before measuring starts, since it is read without a lock.
    std::function<void(int call)> onMeasure;
    mutable std::atomic<int> calls{0};

  protected:
    BenchmarkKit::Measurement next() const {
        Step step;
        {
            std::lock_guard lock(m_mutex);
            // The script needs at least one step. Steps a and b give a, b, b and so on.
            step = m_steps.front();
            if (m_steps.size() > 1) m_steps.pop_front();
        }
        const int call = ++calls;
        // Runs outside the lock, so the hook may block or measure again without deadlock, and
        // before this call's own clock advance.
        if (onMeasure) onMeasure(call);
        const double start = m_clock->advance(step.elapsed);
        return {step.elapsed, step.work, this->unit(), start};
    }

  private:
    std::shared_ptr<FakeClock> m_clock;
    mutable std::mutex m_mutex;
    mutable std::deque<Step> m_steps;
    bool m_valid;
};

using ScriptedWorkload = Scripted<BenchmarkKit::Workload>;

class ScriptedCooperative : public Scripted<BenchmarkKit::CooperativeWorkload> {
  public:
    using Scripted::Scripted;
    // Starts no threads: it records the requested count and draws from the same script as
    // measure().
    BenchmarkKit::Measurement runCooperative(int threads) const override {
        cooperativeThreads = threads;
        return next();
    }
    mutable std::atomic<int> cooperativeThreads{0};
};

/// Hooks on the fake clock with a fixed environment and thermal reader.
inline BenchmarkKit::Benchmark::Hooks fakeHooks(std::shared_ptr<FakeClock> clock,
                                                std::function<std::string()> thermal = [] { return "nominal"; }) {
    BenchmarkKit::Benchmark::Hooks hooks;
    // The copied pointer keeps the clock alive as long as the hooks.
    hooks.clock = [clock] { return clock->read(); };
    hooks.thermalState = std::move(thermal);
    hooks.captureEnvironment = [] {
        return BenchmarkKit::BenchmarkEnvironment{false, "nominal", 8, 1ULL << 34, "Test OS", false};
    };
    hooks.now = [] { return BenchmarkKit::BenchmarkDate(std::chrono::microseconds(1'700'000'000'000'000)); };
    hooks.thermalPollInterval = std::chrono::milliseconds(1);
    return hooks;
}

}  // namespace BenchmarkTest
