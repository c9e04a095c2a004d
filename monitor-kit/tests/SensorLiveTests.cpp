/*
 * Runs the process sampler and the sensor monitor against the real machine, so expectations are
 * relative rather than fixed figures. The first test forks a busy child and compares the sampler's
 * CPU fraction with the child's own CPU clock over nearly the same interval. The second takes one
 * snapshot and checks that data and unavailability reasons exclude each other, whatever hardware
 * is present. Both print what they found.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "MonitorKit/SMCClient.hpp"
#include "MonitorKit/SensorMonitor.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace MonitorKit;
using namespace std::chrono_literals;

namespace {

// Works for a process CPU clock as well as for wall time; 1 s and 500000000 ns give 1.5.
double seconds(clockid_t clock) {
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Reads only: this machine's processes and sensors.
TEST(SensorLive, ASpinningChildReadsAboutOneCore) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto end = std::chrono::steady_clock::now() + ZelkorTest::hangBound;  // bounded even if the parent dies
        // Being volatile, the counter must really be written on each pass.
        volatile unsigned long spin = 0;
        while (std::chrono::steady_clock::now() < end) spin = spin + 1;
        ::_exit(0);
    }
    clockid_t childClock{};
    ASSERT_EQ(::clock_getcpuclockid(child, &childClock), 0);

    ProcessScanner scanner;  // a scanner of its own: no walk shared with other tests
    ProcessSampler sampler(scanner);
    // Both start readings are taken just before the first pass, so the reference interval encloses
    // the time between the two passes.
    const double cpuBefore = seconds(childClock), wallBefore = seconds(CLOCK_MONOTONIC);
    auto first = sampler.sampleAll();
    std::this_thread::sleep_for(1s);
    auto second = sampler.sampleAll();
    // Must be read before the child is killed and reaped, since its CPU clock goes away with it.
    // For example, 0.9 s of CPU over 1.0 s of wall time gives 0.9.
    const double reference = (seconds(childClock) - cpuBefore) / (seconds(CLOCK_MONOTONIC) - wallBefore);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // The result points into the vector passed in, so that vector must outlive it; null means the
    // child was not listed.
    auto find = [&](const std::vector<ProcessReading>& readings) -> const ProcessReading* {
        for (const auto& r : readings) {
            if (r.pid == child) return &r;
        }
        return nullptr;
    };
    ASSERT_NE(find(first), nullptr);
    // A fraction needs two passes to compare, so the first one reports 0.
    EXPECT_EQ(find(first)->cpuFraction, 0) << "first pass";
    const ProcessReading* spinning = find(second);
    ASSERT_NE(spinning, nullptr);
    std::printf("spinning child: sampler %.3f, child's own CPU clock %.3f of one core\n", spinning->cpuFraction,
                reference);
    // A busy machine may give the child less than a core; the child's own CPU clock
    // tells how much it really got.
    EXPECT_NEAR(spinning->cpuFraction, reference, 0.2);
    EXPECT_LE(spinning->cpuFraction, 1.25);
    // The lower bound applies only if the child really got most of a core; otherwise a loaded
    // machine would fail the test.
    if (reference > 0.7) {
        EXPECT_GE(spinning->cpuFraction, 0.5);
    }
    EXPECT_TRUE(spinning->path.has_value()) << "our own child's executable is readable";
}

TEST(SensorLive, EveryMissingSourceSaysWhy) {
    auto source = std::make_shared<MachineSensorSource>();
    auto snapshot = SensorMonitor::sample(*source, true, 15, nullptr, nullptr);
    const SensorStatus& s = snapshot.status;
    // Equality of the two conditions checks both directions: an empty list needs a reason, and a
    // filled list must have none.
    EXPECT_EQ(snapshot.fans.empty(), s.fans.has_value());
    EXPECT_EQ(snapshot.temperatures.empty(), s.temperatures.has_value());
    // Power readings without a total count as missing too, so they also need a reason.
    EXPECT_EQ(!snapshot.power || !snapshot.power->totalWatts, s.systemPower.has_value());
    EXPECT_EQ(snapshot.gpu.has_value(), !s.gpu.has_value());
    EXPECT_EQ(snapshot.ane.has_value(), !s.ane.has_value());
    EXPECT_FALSE(snapshot.topProcesses.empty());
    EXPECT_LE(snapshot.topProcesses.size(), 15u);
    EXPECT_TRUE(SensorMonitor::isSupported()) << "process listing works here";

    // No reason means that the source was read.
    auto name = [](const std::optional<SensorUnavailableReason>& r) -> const char* {
        if (!r) return "read";
        switch (*r) {
            case SensorUnavailableReason::unsupportedPlatform: return "unsupported platform";
            case SensorUnavailableReason::sandboxed: return "sandboxed";
            case SensorUnavailableReason::smcUnavailable: return "controller unavailable";
            case SensorUnavailableReason::notPresentOnThisMac: return "not present";
            case SensorUnavailableReason::notExposedByThisMac: return "not exposed";
        }
        return "?";
    };
    std::printf("controller: %s\nfans %s, temperatures %s, system power %s, component power %s, gpu %s, "
                "accelerator %s, core frequency %s; %zu processes in %zu groups\n",
                SMCClient::shared() ? "open" : SMCClient::sharedOpenError().c_str(), name(s.fans), name(s.temperatures),
                name(s.systemPower), name(s.componentPower), name(s.gpu), name(s.ane), name(s.coreFrequency),
                snapshot.topProcesses.size(), snapshot.processGroups.size());
    if (!SMCClient::shared()) {
        EXPECT_FALSE(SMCClient::sharedOpenError().empty());
    }
}

}  // namespace
