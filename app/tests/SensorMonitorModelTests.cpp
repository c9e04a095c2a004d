/*
 * Drives a sensor monitor through start, interval changes and stop, and checks what it publishes
 * through its signals. A fake source supplies one fan and five processes, so expected sizes are
 * fixed numbers. Results arrive asynchronously, so the tests spin the event loop with a time limit
 * until a signal count or flag changes. Settings such as the process limit have to be made before
 * start() to take effect.
 */
#include "MonitorKit/IOReportCoreFrequency.hpp"
#include "SensorMonitorModel.hpp"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace MonitorKit;

namespace {

/// One fan and a few processes; counts controller passes.
class FakeSensors final : public SensorMonitorSource {
public:
    SensorSnapshot sampleSMC() override {
        ++passes;
        SensorSnapshot snapshot;
        snapshot.fans = {{0, 1500, std::nullopt, std::nullopt}};
        return snapshot;
    }
    std::vector<ProcessReading> sampleProcesses() override {
        std::vector<ProcessReading> readings;
        // Five processes are more than the limit of 3 set below and fewer than the default of 15,
        // so a list of three proves that the changed limit was applied.
        for (int pid = 1; pid <= 5; ++pid) readings.push_back(ProcessReading::make(pid, "p", 0, 1, std::nullopt, std::nullopt));
        return readings;
    }
    std::optional<GPUReading> sampleGPU() override { return std::nullopt; }
    std::optional<ANEReading> sampleANE() override { return std::nullopt; }
    bool isSandboxed() override { return false; }

    std::atomic<int> passes{0};
};

}  // namespace

TEST(SensorMonitorModel, PublishesOnTheGuiThreadWithItsLimits) {
    auto source = std::make_shared<FakeSensors>();
    // With so long an interval, the second snapshot further down can be credited to setInterval()
    // and not to a pass that fell due by itself.
    SensorMonitorModel model(source, 3600, 15, [] { return true; });
    QSignalSpy running(&model, &SensorMonitorModel::runningChanged);
    QSignalSpy has(&model, &SensorMonitorModel::hasSnapshotChanged);
    QSignalSpy snapshots(&model, &SensorMonitorModel::snapshotChanged);
    QSignalSpy limit(&model, &SensorMonitorModel::processLimitChanged);
    EXPECT_FALSE(model.hasSnapshot());
    EXPECT_FALSE(model.current());

    model.setProcessLimit(3);
    EXPECT_EQ(limit.count(), 1);
    model.start();
    // A repeated start() must change nothing: the running signal still counts 1.
    model.start();
    EXPECT_TRUE(model.running());
    EXPECT_EQ(running.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots.count() == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(model.hasSnapshot());
    EXPECT_EQ(has.count(), 1);
    EXPECT_EQ(model.current()->topProcesses.size(), 3u);
    EXPECT_EQ(model.current()->fans.size(), 1u);

    model.setProcessLimit(9);
    EXPECT_EQ(model.processLimit(), 3) << "fixed once the monitor started";
    QSignalSpy interval(&model, &SensorMonitorModel::intervalChanged);
    // Setting the value already in force emits nothing, while 1800 counts as a change and triggers
    // a pass.
    model.setInterval(3600);
    EXPECT_EQ(interval.count(), 0);
    model.setInterval(1800);
    EXPECT_EQ(interval.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots.count() == 2; }, ZelkorTest::hangBoundMs)) << "a new interval samples at once";
    EXPECT_EQ(has.count(), 1);

    model.setSamplesProcesses(false);
    model.stop();
    EXPECT_FALSE(model.running());
    EXPECT_TRUE(model.hasSnapshot()) << "the last sample stays after stop()";
}

TEST(SensorMonitorModel, LearnsOffTheGuiThreadWhetherTelemetryIsSupported) {
    // Starts as true so that the final check fails unless the probe really ran and found itself on
    // another thread.
    std::atomic<bool> probedOnGui{true};
    const auto gui = QThread::currentThread();
    SensorMonitorModel model(std::make_shared<FakeSensors>(), 1, 15, [&] {
        probedOnGui = QThread::currentThread() == gui;
        return false;
    });
    QSignalSpy supported(&model, &SensorMonitorModel::supportedChanged);
    EXPECT_TRUE(model.supported()) << "assumed until known, so screens first show the initialising state";
    ASSERT_TRUE(QTest::qWaitFor([&] { return supported.count() == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_FALSE(model.supported());
    EXPECT_FALSE(probedOnGui);
}

TEST(SensorMonitorModel, CoreFrequencySamplerIsAskedOnceSetAndTheLimitBesideItStillCounts) {
    auto source = std::make_shared<FakeSensors>();
    SensorMonitorModel model(source, 3600, 15, [] { return true; });
    QSignalSpy measures(&model, &SensorMonitorModel::measuresCoreFrequenciesChanged);
    // QML assigns properties in no set order: the flag may come before the limit.
    model.setMeasuresCoreFrequencies(true);
    model.setMeasuresCoreFrequencies(true);
    model.setProcessLimit(3);
    EXPECT_EQ(measures.count(), 1);
    model.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.hasSnapshot(); }, ZelkorTest::hangBoundMs));
    model.stop();
    EXPECT_EQ(model.current()->topProcesses.size(), 3u);
    // Whether a shared sampler exists depends on the machine. With one, the first pass must carry
    // no reason; without one, the status must name the reason.
    if (MonitorKit::IOReportCoreFrequency::shared()) {
        EXPECT_FALSE(model.current()->status.coreFrequency.has_value());
    } else {
        EXPECT_EQ(model.current()->status.coreFrequency, SensorUnavailableReason::notExposedByThisMac);
    }
}
