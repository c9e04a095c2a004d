// The benchmark screen offscreen through a short real run on this machine: three of the
// default CPU workloads at a hundredth of their work, a small disk run in a temporary
// folder, a GPU runner over stand-in workloads and the comparison card fed by a loopback
// leaderboard. The CPU run is held inside its second workload until the running face has
// been checked, so that face is seen however fast or slow the machine is. Checks what each
// face shows and, with ZELKOR_SCREENSHOT_DIR set, saves the list, running, CPU/GPU/disk/All
// results, the comparison card, the history and its details as PNGs.
#include <gtest/gtest.h>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <httplib.h>
#include "ZelkorTest/ServeOnThread.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "BenchmarkViewModel.hpp"
#include "HelperTestSupport.hpp"
#include "HistoryStore.hpp"
#include "KeepAwakeManager.hpp"
#include "LeaderboardComparisonModel.hpp"
#include "QmlTestSupport.hpp"
#include "ReviewPromptManager.hpp"
#include "SleepInhibitor.hpp"
#include "TempDefaults.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

// Grants each request on the spot: done is called before acquire returns, with a fresh Inhibition
// and an empty string, so the keep-awake manager in this test needs no desktop service.
class ShotInhibitor : public SleepInhibitor {
public:
    class Inhibition : public SleepInhibition {};
    void acquire(const QString&, Done done) override { done(std::make_unique<Inhibition>(), QString()); }
};

// A leaderboard served over loopback for as long as the object lives. While it exists the
// process-wide ZelkorAPI config points at it, and the destructor puts the earlier config back.
class LeaderboardFake {
public:
    LeaderboardFake() {
        // The route is registered before the serving thread starts, so no request can meet a
        // server without it. The answer is the same whatever the query asks. Its last row carries
        // only a model and a median, with no chip, core counts, device name or count.
        m_server.Get("/api/benchmarks/leaderboard", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(
                "{\"mine\":{\"model\":\"x86_64\",\"chip\":\"AMD EPYC\",\"cpu_cores\":8,\"gpu_cores\":0,"
                "\"device_name\":\"This build host\",\"median\":160,\"count\":12},"
                "\"results\":[{\"model\":\"Mac15,6\",\"chip\":\"M3 Pro\",\"cpu_cores\":12,\"gpu_cores\":18,"
                "\"device_name\":\"MacBook Pro\",\"median\":420,\"count\":88},"
                "{\"model\":\"Mac14,2\",\"chip\":\"M2\",\"cpu_cores\":8,\"gpu_cores\":10,"
                "\"device_name\":\"MacBook Air\",\"median\":260,\"count\":51},"
                "{\"model\":\"iPad14,5\",\"median\":90}]}",
                "application/json");
        });
        // The system picks a free port, so runs side by side don't collide. Binding comes before
        // the thread starts because the port is needed for the base address below.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = ZelkorTest::serveOnThread(m_server);
        // Saved before the change, and then copied, so that only the base address differs while
        // the fake is in use.
        m_before = ZelkorAPI::config();
        ZelkorAPI::Config config = m_before;
        config.baseAddress = "http://127.0.0.1:" + std::to_string(m_port);
        ZelkorAPI::setConfig(config);
    }
    ~LeaderboardFake() {
        // The order matters: stop makes the serving loop return, and join would wait forever
        // without it. Joining here also means that the thread is finished before m_server is
        // destroyed, and a std::thread destroyed while still joinable ends the process.
        ZelkorAPI::setConfig(m_before);
        m_server.stop();
        m_thread.join();
    }

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    ZelkorAPI::Config m_before;
};

/// Shut until opened, then open for good.
class Gate {
public:
    // Calling it again does no harm: the test opens the gate in mid-run and the fixture's
    // destructor opens it once more. The flag is set under the lock so that a waiter can't miss
    // the change between its check and its sleep.
    void open() {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // The predicate is checked before sleeping and after each wake-up, so a caller that arrives
    // after open() passes straight through and a spurious wake-up doesn't let one out early.
    void wait() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

/// A real workload whose measurements wait for the gate first.
class GatedWorkload : public BenchmarkKit::CooperativeWorkload {
public:
    // The base class is initialised before the members, so name, category, unit, rate and scale
    // are read from inner while it still holds the workload. Only afterwards is it moved into
    // m_inner.
    GatedWorkload(BenchmarkKit::Benchmark::WorkloadPtr inner, std::shared_ptr<Gate> gate)
        : CooperativeWorkload(inner->name(), inner->category(), inner->unit(), inner->referenceRate(), inner->scale()),
          m_inner(std::move(inner)),
          m_gate(std::move(gate)) {}
    BenchmarkKit::Measurement measure() const override {
        m_gate->wait();
        return m_inner->measure();
    }
    // The wrapper is always a CooperativeWorkload, but the workload inside need not be. When the
    // cast fails, the thread count is ignored and a plain measure() stands in.
    BenchmarkKit::Measurement runCooperative(int threads) const override {
        m_gate->wait();
        const auto* cooperative = dynamic_cast<const BenchmarkKit::CooperativeWorkload*>(m_inner.get());
        return cooperative ? cooperative->runCooperative(threads) : m_inner->measure();
    }
    // Doesn't wait at the gate, so validation can go ahead while measurements are held.
    bool validate() const override { return m_inner->validate(); }

private:
    BenchmarkKit::Benchmark::WorkloadPtr m_inner;
    std::shared_ptr<Gate> m_gate;
};

/// Checksum, Mandelbrot (behind the gate) and Stream copy, each at a hundredth of its work.
std::vector<BenchmarkKit::Benchmark::WorkloadPtr> realWorkloads(const std::shared_ptr<Gate>& gate) {
    std::vector<BenchmarkKit::Benchmark::WorkloadPtr> picked;
    for (const auto& workload : BenchmarkKit::Benchmark::makeDefaultWorkloads({0.01})) {
        // Workloads are matched by their exact names and keep the order of the default list. The
        // running face checked later depends on both: Checksum has to come before Mandelbrot, and
        // a name that no longer matches would drop out of the run without an error here.
        if (workload->name() == "Mandelbrot") {
            picked.push_back(std::make_shared<GatedWorkload>(workload, gate));
        } else if (workload->name() == "Checksum" || workload->name() == "Stream copy") {
            picked.push_back(workload);
        }
    }
    return picked;
}

// Builds a workload that sleeps 30 ms and reports fixed figures. The score is a third of raw with
// the fraction cut off: 380 gives 126, 290 gives 96. The name is copied into a std::string so that
// the closure owns its text.
GpuBenchmarkKit::GPUWorkload standIn(const char* name, GpuBenchmarkKit::GPUWorkloadCategory category, double raw) {
    return {name, category, [name = std::string(name), category, raw] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                GpuBenchmarkKit::GPUWorkloadResult r;
                r.name = name;
                r.category = category;
                r.raw = raw;
                r.score = static_cast<std::int64_t>(raw / 3);
                r.unit = "GFLOPS";
                return r;
            }};
}

// Owns everything one benchmark screen needs: the services behind the model, the QML engine, the
// window and the screen. The gate and the list of runners are shared pointers because the model's
// makers hold them too. Teardown relies on both the order in the destructor and the order in which
// the members are declared.
class SlowBenchmarkShots : public ::testing::Test {
protected:
    SlowBenchmarkShots() { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
    ~SlowBenchmarkShots() override {
        // A run still held must end before the screen and its model go.
        gate->open();
        // The model is a child of the screen, so this deletes it as well. The history, keep-awake
        // and review objects it points to are fixture members and are still alive here.
        screen.reset();
        window.reset();
        settle();
        // A failed assertion may leave a run under way, which the model's end only asked
        // to stop. Each step holds its runner until it returns: once the fixture holds the
        // last of each, nothing of this test runs on into the next one or into the exit.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Guards the list against a maker adding a runner while it is being read. With no
                // runner made, all_of is true at once and the wait ends.
                std::lock_guard lock(runners->mutex);
                return std::all_of(runners->made.begin(), runners->made.end(),
                                   [](const std::shared_ptr<void>& runner) { return runner.use_count() == 1; });
            },
            runLimitMs))
            << "a benchmark step still runs after its screen was closed";
        // Checked last, so that messages raised while the screen closes and the last steps finish
        // count too.
        EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
    }

    /// Every runner the model was given, kept so that the end can wait for their steps.
    struct Runners {
        std::mutex mutex;
        std::vector<std::shared_ptr<void>> made;
        template <typename Runner>
        std::shared_ptr<Runner> keep(std::shared_ptr<Runner> runner) {
            // Stores a second reference with its type erased, so CPU, GPU, disk and AI runners fit
            // in one list. The erased pointer shares the runner's reference count, which is why a
            // count of 1 later means that only this list still holds it.
            std::lock_guard lock(mutex);
            made.push_back(runner);
            return runner;
        }
    };

    // Hands back a bare pointer; show() gives the model to the screen, which then deletes it. The
    // services point at fixture members, so the model must not outlive the fixture.
    BenchmarkViewModel* makeModel() {
        BenchmarkViewModel::Services services;
        services.history = &history;
        services.keepAwake = &keepAwake;
        services.reviewPrompt = &review;
        // The gate and the runner list are captured as shared pointers by value, not through the
        // fixture, so the maker stays valid wherever the model keeps it. A new benchmark is built
        // at each call.
        services.makeCPU = [gate = gate, runners = runners] {
            return runners->keep(std::make_shared<BenchmarkKit::Benchmark>(realWorkloads(gate)));
        };
        services.makeGPU = [runners = runners] {
            using C = GpuBenchmarkKit::GPUWorkloadCategory;
            return runners->keep(std::make_shared<GpuBenchmarkKit::GPUBenchmark>(
                GpuBenchmarkKit::GPUDeviceInfo{"Stand-in", "GPU"}, [] {
                    return std::vector<GpuBenchmarkKit::GPUWorkload>{
                        standIn("GPU Matrix Multiply", C::compute, 380), standIn("GPU Image Blur", C::imageProcessing, 290),
                        standIn("GPU N-Body Gravity", C::simulation, 310), standIn("GPU Texture Sampling", C::rendering, 250)};
                }));
        };
        services.makeDisk = [runners = runners] {
            // A real disk benchmark with small amounts set before it is handed over: 8 * 1024 *
            // 1024 = 8388608 for the sequential size and 500 random operations.
            auto disk = runners->keep(std::make_shared<DiskBenchmarkKit::DiskBenchmark>());
            disk->setSequentialSize(8 * 1024 * 1024);
            disk->setRandomOperations(500);
            return disk;
        };
#if ZELKOR_HAS_AI_BENCHMARK
        services.makeAI = [runners = runners] {
            // Starts from the live hooks and replaces only the workload table, so whatever else
            // the hooks supply stays as it is.
            auto hooks = AIBenchmarkKit::AIBenchmark::liveHooks();
            hooks.workloadTable = [] {
                struct Row {
                    const char* name;
                    const char* unit;
                    const char* backend;
                    const char* unitName;
                    const char* precision;
                    double raw;
                };
                const Row rows[] = {{"Matrix FP32", "GFLOPS", "OpenBLAS", "CPU", "FP32", 210},
                                    {"Image Classifier", "img/s", "OpenCL", "GPU", "FP16", 95},
                                    {"LLM Decode", "tok/s", "OpenBLAS", "CPU", "FP32", 38}};
                std::vector<AIBenchmarkKit::AIBenchmark::Entry> table;
                for (const Row& row : rows) {
                    // The row is copied into the closure because the rows array is gone once this
                    // function returns. Its character pointers stay good, as they point to string
                    // literals. The score is twice raw, so 210 gives 420 and 38 gives 76.
                    table.push_back({row.name, [row] {
                                         std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                         AIBenchmarkKit::AIWorkloadResult r;
                                         r.name = row.name;
                                         r.raw = row.raw;
                                         r.score = static_cast<std::int64_t>(row.raw * 2);
                                         r.unit = row.unit;
                                         r.backend = row.backend;
                                         r.computeUnit = row.unitName;
                                         r.precision = row.precision;
                                         r.firstLatency = 120.4;
                                         r.p50Latency = 8.04;
                                         r.p95Latency = 9.96;
                                         return r;
                                     }});
                }
                return table;
            };
            return runners->keep(std::make_shared<AIBenchmarkKit::AIBenchmark>(hooks));
        };
#endif
        const std::string folder = diskDir.path().toStdString();
        // The temporary folder is the one volume offered, whatever disks the machine has. The path
        // is captured as a string, not through the fixture.
        services.listVolumes = [folder] { return QList<BenchmarkViewModel::Volume>{{folder, QStringLiteral("scratch")}}; };
        // Returns an empty optional straight away and sends nothing, so results of this test never
        // reach a leaderboard.
        services.submit = [](const ZelkorAPI::SubmitPayload&) -> std::optional<std::string> { return std::nullopt; };
        return new BenchmarkViewModel(std::move(services));
    }

    // An ASSERT in here only leaves this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void show(BenchmarkViewModel* model) {
        component = std::make_unique<QQmlComponent>(&engine, QUrl(moduleUrl + QStringLiteral("BenchmarkView.qml")));
        ASSERT_TRUE(component->isReady()) << component->errorString().toStdString();
        // The model is passed as an initial property so that bindings see it from their first
        // evaluation. The cast gives null when creation fails or the root is not an item, and the
        // next check catches both.
        screen.reset(qobject_cast<QQuickItem*>(
            component->createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model)}})));
        ASSERT_NE(screen, nullptr) << component->errorString().toStdString();
        // From here on the screen owns the model, and resetting the screen deletes it.
        model->setParent(screen.get());
        window = std::make_unique<QQuickWindow>();
        window->resize(760, 1100);
        screen->setParentItem(window->contentItem());
        // A plain item doesn't follow the size of its window, so the screen is given the window's
        // 760 by 1100 by hand.
        screen->setSize(QSizeF(760, 1100));
        window->show();
        settle();
    }
    // Searches depth first and returns the first visible match. It follows visual children, not
    // QObject children, because items made by views and repeaters hang in the visual tree. A
    // hidden parent makes its children invisible too, so a hidden face yields nothing. The root
    // must not be null.
    QQuickItem* findItem(QQuickItem* root, const QString& name) const {
        if (root->objectName() == name && root->isVisible()) return root;
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = findItem(child, name)) return found;
        }
        return nullptr;
    }
    QString textOf(const char* name) const {
        QQuickItem* found = findItem(screen.get(), QString::fromUtf8(name));
        // A missing item gives a text such as "<missing resultTitle>", so a failed comparison
        // names the item that wasn't there.
        return found ? found->property("text").toString() : QStringLiteral("<missing %1>").arg(QString::fromUtf8(name));
    }
    bool shown(const char* name) const { return findItem(screen.get(), QString::fromUtf8(name)) != nullptr; }
    void shoot(const char* name) {
        const QString folder = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
        // Settles before looking at the folder, so the test takes the same path through its events
        // whether or not pictures are saved.
        settle(10);
        if (folder.isEmpty()) return;
        QDir().mkpath(folder);
        EXPECT_TRUE(window->grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name))));
    }
    bool runToEnd(BenchmarkViewModel& model, const std::function<void()>& start, int ms = runLimitMs) {
        // The spy is connected before the run starts; a finish signalled from within start() would
        // otherwise be missed. Returns false when the time runs out.
        QSignalSpy finished(&model, &BenchmarkViewModel::runFinished);
        start();
        return waitUntil([&] { return finished.count() > 0; }, ms);
    }
    /// The comparison card with this run's row and the loopback leaderboard's.
    bool waitForComparison() {
        return waitUntil(
            [&] {
                // The row is looked up again on each poll because it may appear late or be
                // replaced meanwhile. It counts only once its value is filled in, and the
                // leaderboard's own row must be visible as well.
                QQuickItem* thisRun = findItem(screen.get(), QStringLiteral("thisRunRow"));
                return thisRun && !thisRun->property("value").toString().isEmpty() && !shown("comparisonFailed") &&
                       shown("mineRow");
            },
            runLimitMs);
    }

    /// Far above what the short runs take, even on a machine whose every core is busy
    /// with other work: only a hang reaches it.
    static constexpr int runLimitMs = ZelkorTest::hangBoundMs;

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<Runners> runners = std::make_shared<Runners>();
    // Declared ahead of the engine and the screen, so it already exists when their QML loads.
    WarningCollector warnings;
    LeaderboardFake leaderboard;
    QTemporaryDir dir;
    QTemporaryDir diskDir;
    // Members are built in the order they are declared and destroyed in reverse. The folder
    // therefore has to stand above this store, which opens its file in it, and the store above the
    // engine and screen that use it.
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    TempDefaults temp;
    ShotInhibitor inhibitor;
    // Takes references to the defaults and the inhibitor, so both must be declared before it.
    KeepAwakeManager keepAwake{temp.defaults, inhibitor};
    ReviewPromptManager review{temp.defaults};
    QQmlEngine engine;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickWindow> window;
    // Declared last, so it would be the first member destroyed, ahead of the window, component and
    // engine. The destructor has normally emptied it by then.
    std::unique_ptr<QQuickItem> screen;
};

// One long test, because the steps build on each other: each finished run leaves a record in the
// history, and the counts near the end add up all that went before.
TEST_F(SlowBenchmarkShots, FacesOfAShortRealRun) {
    auto* model = makeModel();
    ASSERT_NO_FATAL_FAILURE(show(model));
    // One volume is offered but two labels are expected, so the model adds an entry of its own.
    // Index 1 is then the temporary folder, which the disk run should use.
    ASSERT_TRUE(waitUntil([&] { return model->volumeLabels().size() == 2; }));
    model->setSelectedVolume(1);
    settle();
    EXPECT_TRUE(shown("emptyHistory"));
    EXPECT_FALSE(shown("historySection"));
    EXPECT_TRUE(shown("volumePicker"));
    shoot("benchmark-1-list.png");

    // The wear dialog of the disk run; closing it starts nothing.
    QObject* wear = screen->findChild<QObject*>(QStringLiteral("wearDialog"));
    // The dialog is not an item in the screen's visual tree, so it is found as a QObject, and its
    // texts are searched from its own content item.
    ASSERT_NE(wear, nullptr);
    QMetaObject::invokeMethod(wear, "open");
    settle();
    auto* wearContent = qvariant_cast<QQuickItem*>(wear->property("contentItem"));
    ASSERT_NE(wearContent, nullptr);
    EXPECT_TRUE(findItem(wearContent, QStringLiteral("wearMessage"))
                    ->property("text")
                    .toString()
                    .startsWith(QStringLiteral("The disk benchmark will write several gigabytes")));
    shoot("benchmark-1b-wear-dialog.png");
    QMetaObject::invokeMethod(wear, "close");
    settle();
    EXPECT_FALSE(model->isAnyRunning()) << "closing the dialog starts nothing";

    // This run isn't started through runToEnd because it has to be looked at halfway. The spy is
    // in place before the start and shows that nothing has finished while the gate is shut.
    QSignalSpy finished(model, &BenchmarkViewModel::runFinished);
    model->startCPU();
    // The first workload done, the second held at the gate.
    ASSERT_TRUE(waitUntil([&] { return model->isAnyRunning() && model->progress() > 0; }, runLimitMs));
    settle();
    EXPECT_TRUE(shown("runningView"));
    EXPECT_EQ(textOf("progressText"), QStringLiteral("CPU: Single core · Mandelbrot"));
    // One step of six is 16.7%, shown here as 16% without rounding up. Six fits three workloads
    // that each count twice, so changing the number of workloads changes this figure.
    EXPECT_EQ(textOf("percentText"), QStringLiteral("16%"));
    EXPECT_EQ(finished.count(), 0);
    shoot("benchmark-2-running.png");
    // Opens for good, so Mandelbrot no longer waits in the rest of this run or in the CPU part of
    // the full pass below.
    gate->open();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, runLimitMs));
    settle();
    ASSERT_EQ(model->screen(), 4);
    EXPECT_TRUE(waitForComparison());
    EXPECT_EQ(textOf("resultTitle"), QStringLiteral("CPU Results"));
    shoot("benchmark-3-cpu-result.png");

    model->dismissResult();
    ASSERT_TRUE(runToEnd(*model, [&] { model->startGPU(); }));
    settle();
    EXPECT_TRUE(waitForComparison());
    EXPECT_EQ(textOf("resultTitle"), QStringLiteral("GPU Results"));
    shoot("benchmark-4-gpu-result.png");
    // The comparison card on its own, for a closer look.
    if (QQuickItem* card = findItem(screen.get(), QStringLiteral("thisRunRow"))) {
        const QString folder = qEnvironmentVariable("ZELKOR_SCREENSHOT_DIR");
        // The row's grandparent is taken as the whole card, so another layer between them in the
        // QML would change what is cut out. A missing parent just skips the picture.
        QQuickItem* whole = card->parentItem() ? card->parentItem()->parentItem() : nullptr;
        if (!folder.isEmpty() && whole) {
            // Turns the card's own rectangle into scene coordinates for cutting it out of the
            // window's picture. toAlignedRect grows it to whole pixels: edges at 12.4 and 700.6
            // become 12 and 701.
            const QRectF area = whole->mapRectToScene(QRectF(0, 0, whole->width(), whole->height()));
            window->grabWindow().copy(area.toAlignedRect()).save(QDir(folder).filePath(QStringLiteral("benchmark-5-comparison.png")));
        }
    }

    model->dismissResult();
    ASSERT_TRUE(runToEnd(*model, [&] { model->startDisk(); }));
    settle();
    EXPECT_EQ(textOf("resultTitle"), QStringLiteral("Disk Results"));
    shoot("benchmark-6-disk-result.png");

#if ZELKOR_HAS_AI_BENCHMARK
    model->dismissResult();
    ASSERT_TRUE(runToEnd(*model, [&] { model->startAI(); }));
    settle();
    EXPECT_TRUE(waitForComparison());
    EXPECT_EQ(textOf("resultTitle"), QStringLiteral("AI Results"));
    EXPECT_TRUE(shown("capabilityCard"));
    shoot("benchmark-6b-ai-result.png");
    // Scrolled to its end: the capability card.
    if (QQuickItem* capability = findItem(screen.get(), QStringLiteral("capabilityCard"))) {
        // Climbs to the nearest scrolling ancestor. The check goes by class name through the
        // meta-object, so no private Qt Quick header is needed.
        QQuickItem* flick = capability->parentItem();
        while (flick && !flick->inherits("QQuickFlickable")) flick = flick->parentItem();
        ASSERT_NE(flick, nullptr);
        // The furthest scroll position is the content height less the visible height: 1500 in a
        // view of 1100 gives 400. Content shorter than the view would give a negative number,
        // hence the floor of 0.
        flick->setProperty("contentY", std::max(0.0, flick->property("contentHeight").toDouble() - flick->height()));
        shoot("benchmark-6c-ai-capability.png");
        flick->setProperty("contentY", 0.0);
    }
#endif

    model->dismissResult();
    ASSERT_TRUE(runToEnd(*model, [&] { model->startAll(); }));
    settle();
    EXPECT_EQ(textOf("resultTitle"), QStringLiteral("All Results"));
    shoot("benchmark-7-all-result.png");

    model->dismissResult();
    // A damaged row planted beside the real ones shows as damaged and breaks nothing.
    BenchmarkRunRecord damaged = BenchmarkRunRecord::make(QStringLiteral("disk"), 77, QString(), QStringLiteral("4.1"),
                                                          QByteArray("{\"totalScore\":\"77\"}"),
                                                          QDateTime::currentDateTimeUtc().addDays(-1));
    ASSERT_TRUE(history.insert(damaged));
    settle();
    EXPECT_TRUE(shown("historySection"));
    EXPECT_FALSE(shown("emptyHistory"));
    // The macro is used as a value here, so the build must define it as a number even when the AI
    // benchmark is left out.
    const int aiKinds = ZELKOR_HAS_AI_BENCHMARK ? 1 : 0;
    // The single CPU, GPU and disk runs, then the full pass with one record per kind, then the
    // single AI run, then the planted row. With AI that is 3 + 4 + 1 + 1 = 9, without it 3 + 3 + 0
    // + 1 = 7.
    EXPECT_EQ(history.benchmarkRunRecords().size(), 3 + (3 + aiKinds) + aiKinds + 1);
    // The store tells the screen's list on the GUI thread once the row is written.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return model->historyModel()->runs().size() == history.benchmarkRunRecords().size(); }, ZelkorTest::hangBoundMs));
    shoot("benchmark-8-history.png");

    // The planted row is dated a day back and the list runs from newest to oldest, so it is the
    // last one, while row 0 is the newest real run.
    const int damagedRow = model->historyModel()->count() - 1;
    model->openHistory(damagedRow);
    settle();
    EXPECT_EQ(textOf("fallbackMessage"), QStringLiteral("This result was saved by an older version and can't be opened."));
    shoot("benchmark-9-damaged-detail.png");
    model->dismissDetail();
    model->openHistory(0);
    settle();
    // The full pass ends with the AI run where there is one and with the disk run otherwise, so
    // the title expected for the newest record depends on the build.
    EXPECT_EQ(textOf("resultTitle"), ZELKOR_HAS_AI_BENCHMARK ? QStringLiteral("AI Results") : QStringLiteral("Disk Results"))
        << "the newest record is the pass's last run";
    shoot("benchmark-10-history-detail.png");
    model->dismissDetail();
    // After all the runs no hold on keeping the machine awake may remain; a run that didn't
    // release its own would leave the depth above 0.
    EXPECT_EQ(keepAwake.depth(), 0);
}

}  // namespace
