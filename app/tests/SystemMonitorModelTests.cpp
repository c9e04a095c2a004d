#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <mutex>
#include <thread>

#include "SystemMonitorModel.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace MonitorKit;

namespace {

/// Fixed readings whose CPU load the test can change between samples.
class FixedSource final : public SystemMonitorSource {
  public:
    std::optional<PerCoreTicks> sampleTicks() override {
        std::lock_guard lock(mutex);
        busy += step;
        return PerCoreTicks{{{0, busy, 0, 0, 1000}}};
    }
    std::optional<MemorySnapshot> sampleMemory() override {
        return MemorySnapshot{1000, 100, 200, 300, 50, 0, 250};
    }
    std::optional<std::vector<InterfaceStats>> sampleInterfaces() override {
        return std::vector<InterfaceStats>{{"eth0", InterfaceFamily::other, 4000, 2000, 4, 2},
                                           {"wlan0", InterfaceFamily::other, 1000, 500, 1, 1}};
    }
    PathStatus pathStatus() override { return PathStatus::satisfied(InterfaceFamily::wired); }
    std::vector<PathMonitor::ResolvedInterface> pathInterfaces() override { return {}; }
    void startPathObserver() override {}
    void stopPathObserver() override {}

    std::mutex mutex;
    std::uint64_t busy = 0;
    std::uint64_t step = 0;
};

}  // namespace

TEST(SystemMonitorModel, PublishesOnTheGuiThreadAndNotifiesOnlyOnChange) {
    auto source = std::make_shared<FixedSource>();
    SystemMonitorModel model(source, 3600);
    QSignalSpy running(&model, &SystemMonitorModel::runningChanged);
    QSignalSpy interval(&model, &SystemMonitorModel::intervalChanged);
    QSignalSpy has(&model, &SystemMonitorModel::hasSnapshotChanged);
    QSignalSpy cpu(&model, &SystemMonitorModel::cpuChanged);
    QSignalSpy memory(&model, &SystemMonitorModel::memoryChanged);
    QSignalSpy snapshots(&model, &SystemMonitorModel::snapshotChanged);
    EXPECT_FALSE(model.hasSnapshot());
    EXPECT_EQ(model.cpuUsage(), -1.0);

    model.start();
    model.start();
    EXPECT_TRUE(model.running());
    EXPECT_EQ(running.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots.count() == 1; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(model.hasSnapshot());
    EXPECT_EQ(has.count(), 1);
    EXPECT_DOUBLE_EQ(model.memoryUsed(), 250);
    EXPECT_DOUBLE_EQ(model.memoryTotal(), 1000);
    EXPECT_EQ(model.networkStatus(), QStringLiteral("Online"));
    EXPECT_TRUE(model.online());
    EXPECT_DOUBLE_EQ(model.bytesIn(), 5000);
    EXPECT_DOUBLE_EQ(model.bytesOut(), 2500);
    EXPECT_TRUE(model.cpuReason().isEmpty());

    // A restart through the interval samples again at once; identical readings
    // publish a snapshot but leave every property signal quiet.
    model.setInterval(3600);
    EXPECT_EQ(interval.count(), 0);
    model.setInterval(7200);
    EXPECT_EQ(interval.count(), 1);
    EXPECT_DOUBLE_EQ(model.interval(), 7200);
    ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots.count() == 2; }, ZelkorTest::hangBoundMs));
    EXPECT_EQ(has.count(), 1);
    EXPECT_EQ(cpu.count(), 1);
    EXPECT_EQ(memory.count(), 1);

    model.stop();
    EXPECT_FALSE(model.running());
    EXPECT_EQ(running.count(), 4);  // start, and the restart's stop and start, and this stop
}

TEST(SystemMonitorModel, DiscardedWhileRunningDropsPendingResults) {
    // Counts the queued calls the event loop delivers to an address, without touching
    // what lives there: after the model is gone, none may reach it.
    struct DeliveryCounter : QObject {
        const QObject* watched = nullptr;
        int delivered = 0;
        bool eventFilter(QObject* receiver, QEvent* event) override {
            if (receiver == watched && event->type() == QEvent::MetaCall) ++delivered;
            return false;
        }
    } counter;
    QCoreApplication::instance()->installEventFilter(&counter);

    auto source = std::make_shared<FixedSource>();
    auto samples = [&] {
        std::lock_guard lock(source->mutex);
        return source->busy;
    };
    source->step = 1;
    {
        SystemMonitorModel model(source, 0.01);
        counter.watched = &model;
        model.start();
        // The event loop does not run here, so every result the worker posts stays
        // queued: once the third sample has begun, the first two are waiting.
        const auto deadline = std::chrono::steady_clock::now() + ZelkorTest::hangBound;
        while (samples() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_GE(samples(), 3u);
        EXPECT_EQ(counter.delivered, 0);
    }
    // The model joined its worker, which let go of the source, before it went.
    EXPECT_EQ(source.use_count(), 1);
    const std::uint64_t sampled = samples();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(counter.delivered, 0) << "a result queued for the destroyed model reached it";
    EXPECT_EQ(samples(), sampled);
    QCoreApplication::instance()->removeEventFilter(&counter);
}
