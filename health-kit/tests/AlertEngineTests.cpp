/*
 * Checks how AlertEngine turns metric snapshots into conditions, and how conditions become raised
 * and resolved events over time. The first two tests call the static conditions() directly. The
 * others feed evaluate() a series of snapshots at chosen times and compare its return value, which
 * holds new raises, with events(), which also logs resolutions. Each engine carries its state from
 * one call to the next, so the order and times of the calls inside a test are part of what is
 * tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "HealthKit/AlertEngine.hpp"
#include "HealthTestSupport.hpp"

namespace {

using namespace HealthKit;
using HealthTest::at;

MetricSnapshot cpuAt(double fraction) {
    MetricSnapshot s;
    s.cpuFraction = fraction;
    return s;
}

MetricSnapshot busiest(std::int32_t pid, const char* name, double percent) {
    MetricSnapshot s;
    s.busiestProcess = MetricSnapshot::ProcessLoad{pid, name, percent};
    return s;
}

// Needed by the tests about the busiest process, since processCPU is off in default settings.
AlertSettings everythingOn() {
    AlertSettings settings;
    for (AlertKind kind : allAlertKinds) settings.enabled[kind] = true;
    return settings;
}

TEST(AlertEngine, BuildsConditionsFromThresholds) {
    struct Case {
        const char* name;
        MetricSnapshot snapshot;
        bool isOn;
        HealthLevel level;
        double value;
        double threshold;
    };
    // Sets one or two fields of an otherwise empty snapshot, so that each case yields exactly one
    // condition.
    auto with = [](auto set) {
        MetricSnapshot s;
        set(s);
        return s;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Fractions go in and percentages come out: a CPU fraction of 0.9 gives value 90 and meets the
    // threshold of 90. A level is expected even where isOn is false, as in the NaN and mains
    // cases.
    const Case cases[] = {
        {"cpu exactly at the threshold", cpuAt(0.9), true, HealthLevel::warning, 90, 90},
        {"cpu NaN never fires", cpuAt(nan), false, HealthLevel::warning, nan, 90},
        {"99.9 °C warns", with([](auto& s) { s.hottestCelsius = 99.9; }), true, HealthLevel::warning, 99.9, 90},
        {"100 °C is critical", with([](auto& s) { s.hottestCelsius = 100; }), true, HealthLevel::critical, 100, 90},
        {"free space exactly at the threshold", with([](auto& s) { s.systemVolumeFreeFraction = 0.1; }), true,
         HealthLevel::warning, 10, 10},
        {"3 % free is critical", with([](auto& s) { s.systemVolumeFreeFraction = 0.03; }), true,
         HealthLevel::critical, 3, 10},
        {"4 % free warns", with([](auto& s) { s.systemVolumeFreeFraction = 0.04; }), true, HealthLevel::warning, 4,
         10},
        {"swap in GiB", with([](auto& s) { s.swapBytes = 4ull << 30; }), true, HealthLevel::warning, 4, 4},
        {"memory pressure warning ignores the stored threshold",
         with([](auto& s) { s.memoryPressure = MemoryPressureLevel::warning; }), true, HealthLevel::warning, 1, 1},
        {"memory pressure critical", with([](auto& s) { s.memoryPressure = MemoryPressureLevel::critical; }), true,
         HealthLevel::critical, 2, 1},
        {"memory pressure normal", with([](auto& s) { s.memoryPressure = MemoryPressureLevel::normal; }), false,
         HealthLevel::warning, 0, 1},
        {"15 % on mains is off",
         with([](auto& s) {
             s.batteryPercent = 15;
             s.onBattery = false;
         }),
         false, HealthLevel::warning, 15, 20},
        {"10 % on battery is critical",
         with([](auto& s) {
             s.batteryPercent = 10;
             s.onBattery = true;
         }),
         true, HealthLevel::critical, 10, 20},
        {"11 % on battery warns",
         with([](auto& s) {
             s.batteryPercent = 11;
             s.onBattery = true;
         }),
         true, HealthLevel::warning, 11, 20},
    };
    AlertSettings settings;
    // A value the engine has to ignore: the memory pressure cases all expect threshold 1, not 7.
    settings.thresholds[AlertKind::memoryPressure] = 7;
    for (const Case& c : cases) {
        const auto conditions = AlertEngine::conditions(c.snapshot, settings);
        // Stops the test here when the count is wrong, because conditions[0] below would be out of
        // bounds on an empty result.
        ASSERT_EQ(conditions.size(), 1u) << c.name;
        const auto& condition = conditions[0];
        EXPECT_EQ(condition.isOn, c.isOn) << c.name;
        EXPECT_EQ(condition.level, c.level) << c.name;
        ASSERT_TRUE(condition.value) << c.name;
        // NaN compares unequal to itself, so EXPECT_DOUBLE_EQ could not confirm this case.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(*condition.value)) << c.name;
        } else {
            EXPECT_DOUBLE_EQ(*condition.value, c.value) << c.name;
        }
        EXPECT_EQ(condition.threshold, c.threshold) << c.name;
        EXPECT_FALSE(condition.subject) << c.name;
    }
}

TEST(AlertEngine, BuildsOnlyWhatIsMeasuredAndSwitchedOn) {
    MetricSnapshot s;
    s.batteryPercent = 5;  // without onBattery there is no battery condition
    s.busiestProcess = MetricSnapshot::ProcessLoad{123, "ffmpeg", 350};
    EXPECT_TRUE(AlertEngine::conditions(s, {}).empty()) << "processCPU is off by default";

    const auto conditions = AlertEngine::conditions(s, everythingOn());
    ASSERT_EQ(conditions.size(), 1u);
    EXPECT_EQ(conditions[0].key, "processCPU:123");
    EXPECT_EQ(conditions[0].subject, "ffmpeg");
    EXPECT_TRUE(conditions[0].isOn);

    MetricSnapshot all = s;
    // The battery percentage of 5 is already in the copy, so adding the power source is enough to
    // complete the battery condition.
    all.onBattery = true;
    all.cpuFraction = 0.1;
    all.hottestCelsius = 40;
    all.swapBytes = 0;
    all.memoryPressure = MemoryPressureLevel::normal;
    all.systemVolumeFreeFraction = 0.5;
    std::vector<AlertKind> order;
    // Conditions are built for readings that are far from alerting too, and they come out in the
    // order of allAlertKinds.
    for (const auto& c : AlertEngine::conditions(all, everythingOn())) order.push_back(c.kind);
    EXPECT_EQ(order, std::vector<AlertKind>(allAlertKinds.begin(), allAlertKinds.end()));
}

TEST(AlertEngine, HoldsThenRaisesThenCoolsDown) {
    AlertEngine engine;
    // With the default settings a condition must hold for 5 s and then stays quiet for 600 s after
    // a raise. Held from 0, it raises at 5, is still silent at 604.9 and raises again at 5 + 600 =
    // 605 without having cleared in between.
    const std::pair<double, bool> timeline[] = {{0, false}, {2, false}, {4, false}, {5, true},
                                                {6, false}, {300, false}, {604.9, false}, {605, true}};
    for (const auto& [t, raises] : timeline) {
        const auto raised = engine.evaluate(cpuAt(0.95), at(t));
        EXPECT_EQ(raised.size(), raises ? 1u : 0u) << "t = " << t;
        if (raises) {
            EXPECT_EQ(raised[0].kind, AlertKind::cpu);
            EXPECT_EQ(raised[0].level, HealthLevel::warning);
            EXPECT_FALSE(raised[0].resolved);
            EXPECT_EQ(raised[0].time, at(t).wall);
            EXPECT_DOUBLE_EQ(*raised[0].value, 95);
            EXPECT_EQ(raised[0].threshold, 90);
        }
    }
    ASSERT_EQ(engine.events().size(), 2u);
    EXPECT_EQ(engine.events()[0].time, at(605).wall) << "newest first";
    EXPECT_NE(engine.events()[0].id, engine.events()[1].id);
}

TEST(AlertEngine, LogsResolutionOnlyForRaisedConditions) {
    AlertEngine engine;
    engine.evaluate(cpuAt(0.95), at(0));
    engine.evaluate(cpuAt(0.2), at(3));
    EXPECT_TRUE(engine.events().empty()) << "a pending condition that clears logs nothing";

    // The dip at 3 s discarded the first hold, so counting starts here and the raise is due at 10
    // + 5 = 15, not earlier.
    engine.evaluate(cpuAt(0.95), at(10));
    EXPECT_TRUE(engine.evaluate(cpuAt(0.95), at(14)).empty()) << "the hold started again at 10 s";
    EXPECT_EQ(engine.evaluate(cpuAt(0.95), at(15)).size(), 1u);
    EXPECT_TRUE(engine.evaluate(cpuAt(0.5), at(16)).empty()) << "resolutions are never returned";
    ASSERT_EQ(engine.events().size(), 2u);
    const AlertEvent& resolution = engine.events()[0];
    EXPECT_TRUE(resolution.resolved);
    EXPECT_EQ(resolution.level, HealthLevel::ok);
    EXPECT_DOUBLE_EQ(*resolution.value, 50);

    // The hold is complete at 25, but the raise at 15 blocks another until 15 + 600 = 615. The
    // resolution at 16 did not shorten that.
    engine.evaluate(cpuAt(0.95), at(20));
    EXPECT_TRUE(engine.evaluate(cpuAt(0.95), at(25)).empty()) << "held again, but the cooldown runs to 615 s";
    EXPECT_EQ(engine.evaluate(cpuAt(0.95), at(615)).size(), 1u);
}

TEST(AlertEngine, ClockSetBackRestartsHoldAndDropsFutureRaise) {
    AlertEngine engine;
    engine.evaluate(cpuAt(0.95), at(100));
    ASSERT_EQ(engine.evaluate(cpuAt(0.95), at(105)).size(), 1u);
    // The condition had been on since 100, which now lies ahead of the clock, so the hold is
    // counted from 50 and ends at 55.
    EXPECT_TRUE(engine.evaluate(cpuAt(0.95), at(50)).empty()) << "hold restarts at 50 s";
    EXPECT_TRUE(engine.evaluate(cpuAt(0.95), at(54)).empty());
    // Had the raise at 105 been kept, its cooldown would have suppressed this one until 705.
    EXPECT_EQ(engine.evaluate(cpuAt(0.95), at(55)).size(), 1u) << "a raise time in the future is discarded";
}

TEST(AlertEngine, ZeroSustainRaisesInTheFirstTick) {
    // The numbers are the hold in seconds, the cooldown in seconds and the maximum number of log
    // entries.
    AlertEngine engine({}, 0, 600, 300);
    EXPECT_EQ(engine.evaluate(cpuAt(1), at(0)).size(), 1u);
}

TEST(AlertEngine, CapsTheLog) {
    // A requested log size of 0 is raised to 1, so the newest event is still kept.
    AlertEngine one({}, 0, 0, 0);
    EXPECT_EQ(one.maxEvents(), 1);
    one.evaluate(cpuAt(1), at(0));
    // The resolution takes the only place in the log and pushes out the raise from the call
    // before.
    one.evaluate(cpuAt(0), at(1));
    ASSERT_EQ(one.events().size(), 1u);
    EXPECT_TRUE(one.events()[0].resolved);

    AlertEngine engine({}, 0, 0, 300);
    // With no hold and no cooldown every tick raises: t = 0 to 300 gives 301 events for 300
    // places, so the one from t = 0 is dropped and t = 1 becomes the oldest.
    for (int t = 0; t < 301; ++t) engine.evaluate(cpuAt(1), at(t));
    ASSERT_EQ(engine.events().size(), 300u);
    EXPECT_EQ(engine.events().back().time, at(1).wall) << "the 301st entry pushed out the oldest";

    engine.clearLog();
    EXPECT_TRUE(engine.events().empty());
    // Clearing the log empties only the events, not the raised state, so this low reading still
    // produces a resolution.
    engine.evaluate(cpuAt(0), at(400));
    ASSERT_EQ(engine.events().size(), 1u) << "still raised after clearLog, so it resolves";
    EXPECT_TRUE(engine.events()[0].resolved);
}

TEST(AlertEngine, BusiestProcessKeyFollowsThePid) {
    AlertEngine engine(everythingOn(), 5, 600, 300);
    engine.evaluate(busiest(123, "ffmpeg", 300), at(0));
    const auto raised = engine.evaluate(busiest(123, "ffmpeg", 300), at(5));
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].subject, "ffmpeg");
    EXPECT_EQ(raised[0].kind, AlertKind::processCPU);

    // The key contains the pid, so this is a different condition with a hold of its own from 6 to
    // 11. The log stays at one entry because no resolution is written for pid 123.
    engine.evaluate(busiest(456, "cc1plus", 300), at(6));
    EXPECT_EQ(engine.events().size(), 1u) << "another process taking over ends the episode silently";
    EXPECT_EQ(engine.evaluate(busiest(456, "cc1plus", 300), at(11)).size(), 1u) << "its own key, own hold";
    // The new hold for pid 123 would be over at 17, yet its raise at 5 keeps it quiet until 605,
    // although another process was raised in the meantime.
    engine.evaluate(busiest(123, "ffmpeg", 300), at(12));
    EXPECT_TRUE(engine.evaluate(busiest(123, "ffmpeg", 300), at(20)).empty()) << "pid 123 is still cooling down";
}

TEST(AlertEngine, SwitchingOffResolvesAtOnceAndResetsTheHold) {
    AlertEngine engine;
    engine.evaluate(cpuAt(0.95), at(0));
    ASSERT_EQ(engine.evaluate(cpuAt(0.95), at(5)).size(), 1u);

    // Settings are changed on the live engine and take effect at the next evaluate() call.
    engine.settings.enabled[AlertKind::cpu] = false;
    engine.evaluate(cpuAt(0.95), at(6));
    ASSERT_EQ(engine.events().size(), 2u);
    EXPECT_TRUE(engine.events()[0].resolved) << "switched off while raised: resolved now, not when switched back";
    EXPECT_EQ(engine.events()[0].time, at(6).wall);
    EXPECT_EQ(engine.events()[0].kind, AlertKind::cpu);

    engine.settings.enabled[AlertKind::cpu] = true;
    // 700 lies past the end of the cooldown at 605, so only the new hold can delay the raise,
    // which then comes at 705.
    engine.evaluate(cpuAt(0.95), at(700));
    EXPECT_TRUE(engine.evaluate(cpuAt(0.95), at(704)).empty()) << "a new hold period starts when switched on";
    EXPECT_EQ(engine.evaluate(cpuAt(0.95), at(705)).size(), 1u);
    // The log holds the first raise, the resolution from switching off and the second raise.
    EXPECT_EQ(engine.events().size(), 3u);
}

TEST(AlertEngine, SwitchingOffBusiestProcessResolvesItWithItsName) {
    AlertEngine engine(everythingOn(), 0, 600, 300);
    ASSERT_EQ(engine.evaluate(busiest(123, "ffmpeg", 300), at(0)).size(), 1u);
    engine.settings.enabled[AlertKind::processCPU] = false;
    // The process is still just as busy, so the resolution can only come from the switch, and it
    // has to carry the name as well.
    engine.evaluate(busiest(123, "ffmpeg", 300), at(1));
    ASSERT_EQ(engine.events().size(), 2u);
    EXPECT_TRUE(engine.events()[0].resolved);
    EXPECT_EQ(engine.events()[0].subject, "ffmpeg");
}

TEST(AlertEngine, MissingInputResetsTheHoldButKeepsARaisedAlert) {
    AlertEngine engine;
    engine.evaluate(cpuAt(0.95), at(0));
    engine.evaluate(cpuAt(0.95), at(4));
    // An empty snapshot gives no CPU condition at all, which breaks the hold 4.5 s in. It restarts
    // at 5, so the raise moves from 5 to 10.
    engine.evaluate(MetricSnapshot{}, at(4.5));
    EXPECT_TRUE(engine.evaluate(cpuAt(0.95), at(5)).empty()) << "the gap started the hold again";
    EXPECT_TRUE(engine.evaluate(cpuAt(0.95), at(9)).empty());
    ASSERT_EQ(engine.evaluate(cpuAt(0.95), at(10)).size(), 1u);

    engine.evaluate(MetricSnapshot{}, at(11));
    EXPECT_EQ(engine.events().size(), 1u) << "no reading is not a recovery";
    // An actual low reading is what resolves the alert; the gap at 11 left it raised.
    engine.evaluate(cpuAt(0.1), at(12));
    ASSERT_EQ(engine.events().size(), 2u);
    EXPECT_TRUE(engine.events()[0].resolved);
}

TEST(AlertEngine, ForgetsRaiseTimesOnceTheirCooldownIsOver) {
    AlertEngine engine(everythingOn(), 0, 600, 300);
    // Each pid is a separate key and, with no hold, raises at once, leaving 50 raise times from 1
    // to 50.
    for (int pid = 1; pid <= 50; ++pid) engine.evaluate(busiest(pid, "worker", 300), at(pid));
    EXPECT_EQ(engine.cooldownCount(), 50u);
    // The last cooldown ends at 50 + 600 = 650, so by 700 all entries can go. The snapshot names
    // no process, which shows that the cleanup does not depend on seeing the same pid again.
    engine.evaluate(cpuAt(0.1), at(700));
    EXPECT_EQ(engine.cooldownCount(), 0u);
}

}  // namespace
