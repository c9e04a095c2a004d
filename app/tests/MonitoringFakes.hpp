#pragma once

#include "HealthKit/HealthClock.hpp"
#include "Notifier.hpp"

#include <chrono>
#include <vector>

namespace ZelkorPro::Testing {

/// A clock that stands still until a test moves it; both readings move together.
class FakeClock final : public HealthKit::HealthClock {
public:
    HealthKit::Moment moment{std::chrono::steady_clock::now(), std::chrono::system_clock::now()};
    HealthKit::Moment now() const override { return moment; }
    void advance(std::chrono::duration<double> by) {
        moment.monotonic += std::chrono::duration_cast<std::chrono::steady_clock::duration>(by);
        moment.wall += std::chrono::duration_cast<std::chrono::system_clock::duration>(by);
    }
};

/// Keeps every notification posted, in order.
class FakeNotifier final : public Notifier {
public:
    std::vector<Notification> posted;
    void post(const Notification& notification) override { posted.push_back(notification); }
};

}  // namespace ZelkorPro::Testing
