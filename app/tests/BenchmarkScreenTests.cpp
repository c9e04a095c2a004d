// The benchmark screen's model: single runs and Run All on real (small) workloads of this
// machine, records in a temporary history, keep-awake balance after finishing and after a
// cancel, the GUI thread handling events while a run is in progress, history details and
// the share states.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#include "BenchmarkPresenter.hpp"
#include "BenchmarkViewModel.hpp"
#include "GpuBenchmarkKit/ComputeDevice.hpp"
#include "HelperTestSupport.hpp"
#include "HistoryStore.hpp"
#include "KeepAwakeManager.hpp"
#include "QmlTestSupport.hpp"
#include "QuietLoadGauge.hpp"
#include "ReviewPromptManager.hpp"
#include "SleepInhibitor.hpp"
#include "TempDefaults.hpp"
#if ZELKOR_HAS_AI_BENCHMARK
#include "AIBenchmarkKit/AIWorkloads.hpp"
#endif
#include "MonitorKit/SystemInfo.hpp"

#include <QDir>
#include <QElapsedTimer>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// With the AI benchmark built, a Run All has one more kind.
constexpr int aiKinds = ZELKOR_HAS_AI_BENCHMARK ? 1 : 0;

class GrantingInhibitor : public SleepInhibitor {
public:
    class Inhibition : public SleepInhibition {};
    void acquire(const QString&, Done done) override { done(std::make_unique<Inhibition>(), QString()); }
};

/// Called at the start of every sample, on the thread that measures it.
using SampleHook = std::function<void()>;

/// Real work on this machine: a checksum over a buffer for about `millis` per sample,
/// stopping early once the run is cancelled.
class BusyWorkload final : public BenchmarkKit::Workload {
public:
    BusyWorkload(std::string name, BenchmarkKit::WorkloadCategory category, int millis, SampleHook onSample = {})
        : Workload(std::move(name), category, "Mops/s", 50), m_millis(millis), m_onSample(std::move(onSample)) {}
    BenchmarkKit::Measurement measure() const override {
        if (m_onSample) m_onSample();
        const auto start = std::chrono::steady_clock::now();
        const auto seconds = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        std::uint64_t sum = 0;
        double operations = 0;
        while (seconds() * 1000 < m_millis) {
            if (BenchmarkKit::benchmarkIsCancelled()) return noWork(seconds());
            for (std::uint64_t i = 0; i < 100'000; ++i) sum = sum * 31 + i;
            operations += 0.1;
        }
        m_sink.store(sum, std::memory_order_relaxed);
        const double elapsed = seconds();
        return {elapsed, operations / elapsed, unit()};
    }

private:
    int m_millis;
    SampleHook m_onSample;
    mutable std::atomic<std::uint64_t> m_sink{0};
};

std::vector<BenchmarkKit::Benchmark::WorkloadPtr> busyWorkloads(int millis, const SampleHook& onSample = {}) {
    return {std::make_shared<BusyWorkload>("Checksum", BenchmarkKit::WorkloadCategory::integer, millis, onSample),
            std::make_shared<BusyWorkload>("Mandelbrot", BenchmarkKit::WorkloadCategory::float_, millis, onSample),
            std::make_shared<BusyWorkload>("Stream copy", BenchmarkKit::WorkloadCategory::memory, millis, onSample)};
}

GpuBenchmarkKit::GPUWorkload gpuWorkload(const char* name, GpuBenchmarkKit::GPUWorkloadCategory category) {
    return {name, category, [name = std::string(name), category] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                GpuBenchmarkKit::GPUWorkloadResult r;
                r.name = name;
                r.category = category;
                r.raw = 100;
                r.score = 120;
                r.unit = "GFLOPS";
                return r;
            }};
}

class BenchmarkScreenTest : public ::testing::Test {
protected:
    ~BenchmarkScreenTest() override {
        settle();
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    }

    std::unique_ptr<BenchmarkViewModel> makeModel(bool gpuDevice = true, int millis = 20, SampleHook onSample = {}) {
        BenchmarkViewModel::Services services;
        services.history = &history;
        services.keepAwake = &keepAwake;
        services.reviewPrompt = &review;
        services.makeCPU = [millis, onSample] {
            auto hooks = BenchmarkKit::Benchmark::liveHooks();
            hooks.loadGauge = quietLoadGauge();
            return std::make_shared<BenchmarkKit::Benchmark>(busyWorkloads(millis, onSample), 2, std::move(hooks));
        };
        services.makeGPU = [this, gpuDevice] {
            ++computeDevicesOpened;
            using C = GpuBenchmarkKit::GPUWorkloadCategory;
            std::optional<GpuBenchmarkKit::GPUDeviceInfo> device;
            if (gpuDevice) device = GpuBenchmarkKit::GPUDeviceInfo{"Test device", "GPU"};
            return std::make_shared<GpuBenchmarkKit::GPUBenchmark>(device, [] {
                return std::vector<GpuBenchmarkKit::GPUWorkload>{gpuWorkload("GPU Matrix Multiply", C::compute),
                                                                   gpuWorkload("GPU Image Blur", C::imageProcessing)};
            }, quietLoadGauge());
        };
        services.makeDisk = [] {
            auto disk = std::make_shared<DiskBenchmarkKit::DiskBenchmark>();
            disk->setSequentialSize(8 * 1024 * 1024);
            disk->setRandomOperations(400);
            return disk;
        };
#if ZELKOR_HAS_AI_BENCHMARK
        services.makeAI = [this] {
            auto hooks = AIBenchmarkKit::AIBenchmark::liveHooks();
            if (aiTable)
                hooks.workloadTable = aiTable;
            else
                hooks.workloadTable = [] {
                    std::vector<AIBenchmarkKit::AIBenchmark::Entry> table;
                    for (const char* name : {"Matrix FP32", "LLM Decode"}) {
                        table.push_back({name, [name = std::string(name)] {
                                             std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                             AIBenchmarkKit::AIWorkloadResult r;
                                             r.name = name;
                                             r.score = 200;
                                             r.raw = 40;
                                             r.unit = "tok/s";
                                             r.backend = "OpenBLAS";
                                             r.computeUnit = "CPU";
                                             r.precision = "FP32";
                                             return r;
                                         }});
                    }
                    return table;
                };
            return std::make_shared<AIBenchmarkKit::AIBenchmark>(hooks);
        };
#endif
        const std::string folder = diskDir.path().toStdString();
        services.listVolumes = [folder] { return QList<BenchmarkViewModel::Volume>{{folder, QStringLiteral("scratch")}}; };
        services.submit = [this](const ZelkorAPI::SubmitPayload& payload) -> std::optional<std::string> {
            submitted.push_back(payload);
            if (submitDelay.count() > 0) std::this_thread::sleep_for(submitDelay);
            return submitError;
        };
        auto model = std::make_unique<BenchmarkViewModel>(std::move(services));
        EXPECT_TRUE(waitUntil([&] { return model->volumeLabels().size() == 2; }));
        model->setSelectedVolume(1);
        return model;
    }

    bool waitForRun(BenchmarkViewModel&, QSignalSpy& finished, int milliseconds = ZelkorTest::hangBoundMs) {
        return waitUntil([&] { return finished.count() > 0; }, milliseconds) && (settle(), true);
    }

    WarningCollector warnings;
#if ZELKOR_HAS_AI_BENCHMARK
    /// The AI runner's workloads when set; a quick fake pair otherwise.
    std::function<std::vector<AIBenchmarkKit::AIBenchmark::Entry>()> aiTable;
#endif
    // How often the screen made its GPU runner (opened the compute device); on a worker.
    std::atomic<int> computeDevicesOpened{0};
    QTemporaryDir dir;
    QTemporaryDir diskDir;
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    TempDefaults temp;
    GrantingInhibitor inhibitor;
    KeepAwakeManager keepAwake{temp.defaults, inhibitor};
    ReviewPromptManager review{temp.defaults};
    std::vector<ZelkorAPI::SubmitPayload> submitted;
    std::optional<std::string> submitError;
    std::chrono::milliseconds submitDelay{0};
};

TEST(BenchmarkProgress, FractionPercentTextAndElapsedTime) {
    EXPECT_DOUBLE_EQ(*progressFraction(BenchmarkType::cpu, {QStringLiteral("Sort"), 0.5, false}), 0.25);
    EXPECT_DOUBLE_EQ(*progressFraction(BenchmarkType::cpu, {QStringLiteral("Sort"), 0.5, true}), 0.75);
    EXPECT_DOUBLE_EQ(*progressFraction(BenchmarkType::disk, {QStringLiteral("x"), 0.4, false}), 0.4);
    EXPECT_EQ(percentText(0.375), QStringLiteral("37%"));
    EXPECT_EQ(percentText(-0.2), QStringLiteral("0%"));
    EXPECT_EQ(percentText(1.7), QStringLiteral("100%"));
    EXPECT_EQ(progressText(BenchmarkType::cpu, {QStringLiteral("Hash"), 0, true}), QStringLiteral("CPU: Multi core · Hash"));
    EXPECT_EQ(progressText(BenchmarkType::cpu, {QStringLiteral("Sort"), 0, false}), QStringLiteral("CPU: Single core · Sort"));
    EXPECT_EQ(progressText(BenchmarkType::disk, {QStringLiteral("Seq Read"), 0, false}), QStringLiteral("Disk: Seq Read"));
    EXPECT_EQ(elapsedText(0), QStringLiteral("00:00:00"));
    EXPECT_EQ(elapsedText(3723), QStringLiteral("01:02:03"));
}

TEST_F(BenchmarkScreenTest, CpuRunSavesItsRecordShowsItsResultAndBalancesKeepAwake) {
    auto model = makeModel();
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->startCPU();
    EXPECT_EQ(keepAwake.depth(), 1);
    EXPECT_EQ(model->elapsedLabel(), QStringLiteral("00:00:00"));
    EXPECT_EQ(model->shareStateOf(BenchmarkType::cpu), ShareState::idle);
    // A second press before the runner reports running starts nothing beside it.
    model->startGPU();
    ASSERT_TRUE(waitUntil([&] { return model->isAnyRunning(); }));
    EXPECT_EQ(model->screen(), 1);
    EXPECT_EQ(model->runningKind(), QStringLiteral("cpu"));
    bool sawMultiCore = false;
    bool fractionInRange = true;
    QMetaObject::Connection watch = QObject::connect(model.get(), &BenchmarkViewModel::progressChanged, [&] {
        if (!model->isAnyRunning()) return;
        const double f = model->progress();
        const bool multi = model->progressLabel().startsWith(QStringLiteral("CPU: Multi core · "));
        sawMultiCore = sawMultiCore || multi;
        fractionInRange = fractionInRange && (multi ? f >= 0.5 && f <= 1.0 : f >= 0 && f <= 0.5);
    });
    ASSERT_TRUE(waitForRun(*model, finished));
    QObject::disconnect(watch);
    EXPECT_TRUE(sawMultiCore);
    EXPECT_TRUE(fractionInRange);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_EQ(model->screen(), 4);
    EXPECT_EQ(model->resultData()[QStringLiteral("kind")], QStringLiteral("cpu"));
    EXPECT_EQ(temp.defaults.integerValue(QStringLiteral("reviewPrompt.events"), 0), 1);
    const auto runs = history.benchmarkRunRecords();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].kind, QStringLiteral("cpu"));
    const auto result = model->cpuRunner()->lastResult();
    ASSERT_TRUE(result);
    EXPECT_EQ(runs[0].score, result->multiCore.totalScore);
    EXPECT_GT(runs[0].score, 0);
    EXPECT_EQ(runs[0].summary, cpuRunSummary(result->singleCore.totalScore, result->multiCore.totalScore));
    EXPECT_TRUE(readRunPayload(runs[0].kind, runs[0].payload));
    // The store writes on its own thread and tells the screen's list on the GUI thread;
    // reading the store above waited for the row, the list may not have heard of it yet.
    EXPECT_TRUE(waitUntil([&] { return !model->moduleCards()[0].toMap()[QStringLiteral("score")].toString().isEmpty(); }));
    EXPECT_EQ(model->moduleCards()[0].toMap()[QStringLiteral("score")].toString().isEmpty(), false);
    EXPECT_EQ(model->moduleCards()[1].toMap()[QStringLiteral("caption")], QStringLiteral("Not run"));

    // The result and a history detail close back to the main list.
    model->dismissResult();
    EXPECT_EQ(model->screen(), 0);
    model->openHistory(0);
    EXPECT_EQ(model->screen(), 2);
    EXPECT_EQ(model->detailData()[QStringLiteral("kind")], QStringLiteral("cpu"));
    model->dismissDetail();
    EXPECT_EQ(model->screen(), 0);
}

// The run's elapsed time ticks only while its screen is seen, and the run goes on unseen:
// back in sight, the screen shows the time the run has reached at once, then ticks again.
TEST_F(BenchmarkScreenTest, TheElapsedTimeTicksOnlyOnScreenAndShowsTheTimeReachedAtOnce) {
    // The first sample holds the run until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    bool sampling = false;
    bool released = false;
    auto model = makeModel(true, 20, [&] {
        std::unique_lock lock(mutex);
        sampling = true;
        changed.notify_all();
        changed.wait_for(lock, ZelkorTest::hangBound, [&] { return released; });
    });
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->setOnScreen(false);
    QElapsedTimer sinceStart;
    sinceStart.start();
    model->startCPU();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        return sampling;
    }));
    EXPECT_FALSE(model->elapsedTicking()) << "unseen, nothing ticks for the run";
    // Over a second of the run, unseen: the screen's figure stands.
    ASSERT_TRUE(waitUntil([&] { return sinceStart.elapsed() > 1200; }));
    EXPECT_EQ(model->elapsedSeconds(), 0);
    EXPECT_TRUE(model->isAnyRunning());

    model->setOnScreen(true);
    EXPECT_GE(model->elapsedSeconds(), 1) << "in sight again, the time reached shows at once";
    EXPECT_EQ(model->elapsedLabel(), elapsedText(model->elapsedSeconds()));
    EXPECT_TRUE(model->elapsedTicking());
    model->setOnScreen(false);
    EXPECT_FALSE(model->elapsedTicking());

    release();
    model->cancel();
    ASSERT_TRUE(waitForRun(*model, finished));
    EXPECT_FALSE(model->elapsedTicking());
}

TEST_F(BenchmarkScreenTest, CancelAndLeavingEndKeepAwakeOnceAndOpenNoResult) {
    auto model = makeModel(true, 60);
    const auto other = keepAwake.begin();  // someone else's request stays open throughout
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->startCPU();
    ASSERT_TRUE(waitUntil([&] { return model->isAnyRunning(); }));
    EXPECT_EQ(keepAwake.depth(), 2);
    model->cancel();
    EXPECT_EQ(keepAwake.depth(), 1) << "cancelling closes the run's request at once";
    ASSERT_TRUE(waitForRun(*model, finished));
    EXPECT_EQ(keepAwake.depth(), 1) << "the returning run must not close someone else's request";
    EXPECT_EQ(model->screen(), 0);
    EXPECT_FALSE(model->showResults());
    EXPECT_TRUE(history.benchmarkRunRecords().isEmpty());
    EXPECT_EQ(temp.defaults.integerValue(QStringLiteral("reviewPrompt.events"), 0), 0);

    // Leaving the screen during a disk run cancels it the same way.
    model->startDisk();
    ASSERT_TRUE(waitUntil([&] { return model->isAnyRunning(); }));
    EXPECT_EQ(keepAwake.depth(), 2);
    model.reset();
    EXPECT_EQ(keepAwake.depth(), 1);
    settle(20);
    keepAwake.end(other.token);
    EXPECT_EQ(keepAwake.depth(), 0);
}

// An OpenCL driver once loaded stays in the process for good (with its compiler, tens of
// MiB): the screen opens the compute device for its first GPU run, not when it is shown.
TEST_F(BenchmarkScreenTest, TheComputeDeviceOpensWithTheFirstGpuRunOnly) {
    auto model = makeModel();
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->startCPU();
    ASSERT_TRUE(waitForRun(*model, finished));
    EXPECT_EQ(computeDevicesOpened, 0);
    EXPECT_FALSE(model->gpuRunner());
    for (int run = 2; run <= 3; ++run) {
        model->startGPU();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == run; }));
    }
    EXPECT_EQ(computeDevicesOpened, 1);
    EXPECT_TRUE(model->gpuRunner());
}

TEST_F(BenchmarkScreenTest, RunAllWithoutComputeDeviceEndsWithTheGpusFailureAndShowsOnlyThisPass) {
    auto model = makeModel(false);
    // A GPU run on its own fails inside its runner and saves nothing.
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->startGPU();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(model->screen(), 0);
    EXPECT_TRUE(history.benchmarkRunRecords().isEmpty());

    model->startAll();
    EXPECT_FALSE(model->activeBenchmarkType());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
    settle();
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_EQ(model->screen(), 4);
    const QVariantMap all = model->resultData();
    EXPECT_EQ(all[QStringLiteral("kind")], QStringLiteral("all"));
    const QVariantList cards = all[QStringLiteral("cards")].toList();
    // The GPU had no device: its card says so, in the kind's place; nothing of it is saved.
    ASSERT_EQ(cards.size(), 3 + aiKinds);
    EXPECT_EQ(cards[0].toMap()[QStringLiteral("icon")], QStringLiteral("cpu"));
    EXPECT_EQ(cards[1].toMap()[QStringLiteral("icon")], QStringLiteral("square.on.square"));
    EXPECT_TRUE(cards[1].toMap()[QStringLiteral("failed")].toBool());
    EXPECT_EQ(cards[1].toMap()[QStringLiteral("caption")],
              QString::fromUtf8(GpuBenchmarkKit::GPUBenchmark::unavailableMessage));
    EXPECT_EQ(cards[2].toMap()[QStringLiteral("icon")], QStringLiteral("internaldrive"));
    const auto runs = history.benchmarkRunRecords();
    ASSERT_EQ(runs.size(), 2 + aiKinds);
    EXPECT_EQ(runs[aiKinds].kind, QStringLiteral("disk"));
    EXPECT_EQ(runs[1 + aiKinds].kind, QStringLiteral("cpu"));
    if (aiKinds) {
        EXPECT_EQ(cards[3].toMap()[QStringLiteral("icon")], QStringLiteral("sparkles"));
        EXPECT_EQ(runs[0].kind, QStringLiteral("ai"));
    }
    // The disk wrote into the chosen volume and left nothing there.
    EXPECT_EQ(model->diskRunner()->targetDirectory(), std::optional<std::string>(diskDir.path().toStdString()));
    EXPECT_TRUE(QDir(diskDir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    // The next pass starts with empty slots: after a cancel in its disk step it shows
    // nothing, and a GPU-less Run All cannot be shared.
    model->share();
    EXPECT_EQ(model->shareStateOf(BenchmarkType::cpu), ShareState::failed);
    EXPECT_TRUE(submitted.empty());
    model->startAll();
    EXPECT_EQ(model->shareStateOf(BenchmarkType::cpu), ShareState::idle);
    ASSERT_TRUE(waitUntil([&] { return model->runningKind() == QStringLiteral("disk"); }));
    model->cancel();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 3; }));
    settle();
    EXPECT_EQ(model->screen(), 0);
    EXPECT_EQ(keepAwake.depth(), 0);
    EXPECT_GE(history.benchmarkRunRecords().size(), 3 + aiKinds) << "the CPU record of the cancelled pass stays";
}

// The GUI thread keeps turning its event loop while a run is in progress. Each CPU
// sample waits, on the thread that measures it, until the GUI thread has handled one
// more heartbeat: a GUI thread that ran the work itself or waited for a worker would
// never deliver it, and the sample would give up and say so.
// A runner that stops without a result while nobody cancelled the run (here: stopped
// behind the screen's back) still ends its kind on screen, with a reason, and the Run
// All goes on to the next kind.
TEST_F(BenchmarkScreenTest, AKindWhoseRunnerStopsOnItsOwnEndsAsAFailureWithAReason) {
    auto model = makeModel(true, 60);
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->startAll();
    ASSERT_TRUE(waitUntil([&] { return model->runningKind() == QStringLiteral("cpu"); }));
    model->cpuRunner()->cancel();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
    settle();
    ASSERT_EQ(model->screen(), 4);
    const QVariantList cards = model->resultData()[QStringLiteral("cards")].toList();
    ASSERT_FALSE(cards.isEmpty());
    const QVariantMap cpu = cards[0].toMap();
    EXPECT_EQ(cpu[QStringLiteral("icon")], QStringLiteral("cpu"));
    EXPECT_TRUE(cpu[QStringLiteral("failed")].toBool());
    EXPECT_EQ(cpu[QStringLiteral("caption")], QStringLiteral("The benchmark stopped without a result or a reason"));
    EXPECT_EQ(cards.size(), 4);
}

TEST_F(BenchmarkScreenTest, GuiThreadNeverStallsWhileARunIsInProgress) {
    struct Heartbeat {
        std::mutex mutex;
        std::condition_variable beat;
        std::uint64_t count = 0;
        int samples = 0;
        int samplesOnGuiThread = 0;
        int samplesWithoutBeat = 0;
    };
    auto heart = std::make_shared<Heartbeat>();
    const std::thread::id guiThread = std::this_thread::get_id();
    auto model = makeModel(true, 5, [heart, guiThread] {
        std::unique_lock lock(heart->mutex);
        ++heart->samples;
        if (std::this_thread::get_id() == guiThread) {
            ++heart->samplesOnGuiThread;
            return;
        }
        const std::uint64_t seen = heart->count;
        // Generous: only a GUI thread that never comes back reaches it.
        if (!heart->beat.wait_for(lock, ZelkorTest::hangBound, [&] { return heart->count > seen; }))
            ++heart->samplesWithoutBeat;
    });
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        std::lock_guard lock(heart->mutex);
        ++heart->count;
        heart->beat.notify_all();
    });
    tick.start();
    model->startAll();
    EXPECT_TRUE(model->hasOpenRun()) << "the run goes on after startAll returned";
    ASSERT_TRUE(waitForRun(*model, finished));
    tick.stop();
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(history.benchmarkRunRecords().size(), 3 + aiKinds);
    std::lock_guard lock(heart->mutex);
    EXPECT_GT(heart->samples, 0);
    EXPECT_EQ(heart->samplesOnGuiThread, 0);
    EXPECT_EQ(heart->samplesWithoutBeat, 0);
}

TEST_F(BenchmarkScreenTest, SharingNeedsAnOfficialResultAndIgnoresPressesWhileSending) {
    auto model = makeModel();
    model->share();  // nothing on screen
    EXPECT_TRUE(submitted.empty());

    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->startGPU();
    ASSERT_TRUE(waitForRun(*model, finished));
    ASSERT_EQ(model->screen(), 4);
    const auto gpu = model->gpuRunner()->lastResult();
    ASSERT_TRUE(gpu);
    QSignalSpy shared(model.get(), &BenchmarkViewModel::shareFinished);
    submitDelay = std::chrono::milliseconds(300);
    model->share();
    if (!gpu->isOfficial()) {
        EXPECT_EQ(model->shareStateOf(BenchmarkType::gpu), ShareState::failed);
        EXPECT_TRUE(submitted.empty());
        GTEST_SKIP() << "this machine's environment makes every result unofficial";
    }
    EXPECT_EQ(model->shareStateOf(BenchmarkType::gpu), ShareState::sharing);
    EXPECT_EQ(model->shareState(), static_cast<int>(ShareState::sharing));
    model->share();  // ignored while sending
    ASSERT_TRUE(waitUntil([&] { return shared.count() == 1; }));
    settle();
    EXPECT_EQ(shared.count(), 1);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(model->shareStateOf(BenchmarkType::gpu), ShareState::shared);
    const auto& sent = submitted[0];
    EXPECT_EQ(sent.gpu_score, gpu->totalScore);
    EXPECT_EQ(sent.single_core, 0);
    EXPECT_EQ(sent.multi_core, 0);
    EXPECT_EQ(sent.disk_score, 0);
    EXPECT_EQ(sent.ai_score, 0);
    EXPECT_EQ(sent.benchmark_version, std::optional<std::string>("4.1"));
    EXPECT_EQ(sent.low_power_mode, std::optional<bool>(false));
    EXPECT_EQ(sent.thermal_state, std::optional<std::string>(gpu->thermalState));
    EXPECT_EQ(sent.model, MonitorKit::SystemInfo::modelIdentifier());
    EXPECT_EQ(sent.device_name, DeviceIdentity::current().sharedName);

    // A refused submission fails; pressing again retries.
    submitDelay = std::chrono::milliseconds(0);
    submitError = "The leaderboard answered with status 500";
    model->share();
    ASSERT_TRUE(waitUntil([&] { return shared.count() == 2; }));
    EXPECT_EQ(model->shareStateOf(BenchmarkType::gpu), ShareState::failed);
    EXPECT_EQ(submitted.size(), 2u);
    // A new run puts every share state back to idle.
    model->startGPU();
    EXPECT_EQ(model->shareStateOf(BenchmarkType::gpu), ShareState::idle);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }));
}

}  // namespace

#if ZELKOR_HAS_AI_BENCHMARK
// The two GPU networks on a machine whose OpenCL loader finds no driver (its vendor
// folder emptied): the AI result shows them failed with the reason, the engine card
// names them, the saved record lists them, and the result is not official.
TEST_F(BenchmarkScreenTest, WithoutAnOpenCLDriverTheGpuNetworksFailOnTheAICardAndTheResultIsNotOfficial) {
    QTemporaryDir vendors;
    ASSERT_TRUE(vendors.isValid());
    ASSERT_EQ(::setenv("OCL_ICD_VENDORS", vendors.path().toLocal8Bit().constData(), 1), 0);
    if (GpuBenchmarkKit::ComputeDevice::openDefault())
        GTEST_SKIP() << "OpenCL was opened earlier in this process; the test runs in a process of its own";
    aiTable = [] {
        std::vector<AIBenchmarkKit::AIBenchmark::Entry> table;
        table.push_back({"LLM Decode", [] {
                             AIBenchmarkKit::AIWorkloadResult r;
                             r.name = "LLM Decode";
                             r.score = 200;
                             r.raw = 40;
                             r.unit = "tok/s";
                             r.backend = "OpenBLAS";
                             r.computeUnit = "CPU";
                             r.precision = "FP32";
                             r.otherLoad = 0.0;
                             return r;
                         }});
        // The runner's own GPU networks, as the real table calls them.
        table.push_back({"Core ML (GPU)", [] {
                             return AIBenchmarkKit::imageClassifierWorkload(
                                 "Core ML (GPU)", int(AIBenchmarkKit::AIComputeUnits::cpuAndGPU), "GPU");
                         }});
        table.push_back({"Transformer (GPU)", [] {
                             return AIBenchmarkKit::transformerEncoderWorkload(
                                 "Transformer (GPU)", int(AIBenchmarkKit::AIComputeUnits::cpuAndGPU), "GPU");
                         }});
        return table;
    };
    auto model = makeModel();
    QSignalSpy finished(model.get(), &BenchmarkViewModel::runFinished);
    model->startAI();
    ASSERT_TRUE(waitForRun(*model, finished));

    const QVariantMap data = model->resultData();
    ASSERT_EQ(data[QStringLiteral("kind")], QStringLiteral("ai"));
    EXPECT_FALSE(data[QStringLiteral("meta")].toMap()[QStringLiteral("official")].toBool());
    EXPECT_EQ(data[QStringLiteral("heroValue")], QStringLiteral("Invalid"));
    const QVariantList workloads = data[QStringLiteral("workloads")].toList();
    ASSERT_EQ(workloads.size(), 3);
    for (int i : {1, 2}) {
        const QVariantMap w = workloads[i].toMap();
        EXPECT_EQ(w[QStringLiteral("score")], QStringLiteral("0")) << i;
        EXPECT_TRUE(
            w[QStringLiteral("note")].toString().startsWith(QStringLiteral("Failed: no OpenCL device")))
            << w[QStringLiteral("note")].toString().toStdString();
        EXPECT_TRUE(
            w[QStringLiteral("detail")].toString().startsWith(QStringLiteral("OpenCL (no device) · GPU")));
    }
    EXPECT_FALSE(workloads[0].toMap().contains(QStringLiteral("note")));

    const auto runs = history.benchmarkRunRecords();
    ASSERT_EQ(runs.size(), 1);
    const auto payload = readRunPayload(runs[0].kind, runs[0].payload);
    ASSERT_TRUE(payload);
    const auto* stored = std::get_if<AIBenchmarkKit::AIBenchmarkResult>(&*payload);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->failedWorkloadNames, (std::vector<std::string>{"Core ML (GPU)", "Transformer (GPU)"}));
    EXPECT_FALSE(stored->isOfficial());
    EXPECT_EQ(stored->gpuScore, 0);

    const QVariantMap card = aiEngineCard(*stored);
    EXPECT_EQ(card[QStringLiteral("score")], QStringLiteral("Invalid"));
    EXPECT_TRUE(card[QStringLiteral("caption")].toString().contains(QStringLiteral(
        "Failed: Core ML (GPU) (no OpenCL device, nothing was measured), Transformer (GPU) (no OpenCL "
        "device, nothing was measured)")))
        << card[QStringLiteral("caption")].toString().toStdString();
    ::unsetenv("OCL_ICD_VENDORS");
}
#endif
