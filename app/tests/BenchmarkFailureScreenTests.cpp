// The benchmark screen says why a run came back without a result, and that the system
// could not be kept awake while a run goes on: real runners on temporary folders of this
// machine, the screen loaded offscreen with the model.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>

#include <algorithm>
#include <functional>
#include <tuple>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <memory>
#include <thread>

#include "BenchmarkJournal.hpp"
#include "BenchmarkPresenter.hpp"
#include "QuietLoadGauge.hpp"
#include "AppearanceSettings.hpp"
#include "BenchmarkViewModel.hpp"
#include "StringCatalogue.hpp"
#include "HelperTestSupport.hpp"
#include "HistoryStore.hpp"
#include "KeepAwakeManager.hpp"
#include "OutsideText.hpp"
#include "QmlTestSupport.hpp"
#include "ReviewPromptManager.hpp"
#include "SleepInhibitor.hpp"
#include "TempDefaults.hpp"

#include "BenchmarkKit/BenchmarkPrimitives.hpp"
#if ZELKOR_HAS_AI_BENCHMARK
#include "AIBenchmarkKit/AIWorkloads.hpp"
#endif

using namespace ZelkorPro;
using namespace ZelkorPro::Testing;

namespace {

/// Refuses every request with the reason the real one gives where no system bus runs.
class RefusingInhibitor : public SleepInhibitor {
public:
    // Answers before returning, with a null first argument and a reason. The text is looked up on
    // each call, so it comes in the language whose translator is installed when a run asks, which
    // the keep-awake test depends on.
    void acquire(const QString&, Done done) override {
        done(nullptr, QCoreApplication::translate("KeepAwakeManager", "系统总线不可用，无法阻止休眠"));
    }
};

/// Work for about `millis` per sample and for as long as `hold` is set, giving up once
/// the run is cancelled.
class SpinWorkload final : public BenchmarkKit::Workload {
public:
    // `hold` is shared with the fixture, so a test can keep a sample going or let it end after the
    // workload has been handed to the runner.
    SpinWorkload(std::string name, BenchmarkKit::WorkloadCategory category, int millis,
                 std::shared_ptr<std::atomic<bool>> hold)
        : Workload(std::move(name), category, "Mops/s", 50), m_millis(millis), m_hold(std::move(hold)) {}
    // Counts 2 ms sleeps as operations. With `millis` 40 and no hold, at most 20 passes fit, so
    // the rate comes out at about 500 per second or less. A longer hold adds operations and
    // seconds together and leaves the rate about the same.
    BenchmarkKit::Measurement measure() const override {
        const auto start = std::chrono::steady_clock::now();
        const auto seconds = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
        double operations = 0;
        while (seconds() * 1000 < m_millis || m_hold->load()) {
            // Checked on every pass, because a cancelled run would otherwise stay in this loop for
            // as long as `hold` is set.
            if (BenchmarkKit::benchmarkIsCancelled()) return noWork(seconds());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            operations += 1;
        }
        return {seconds(), operations / seconds(), unit()};
    }

private:
    int m_millis;
    // Atomic because the test clears it while measure() is still polling it.
    std::shared_ptr<std::atomic<bool>> m_hold;
};

// A test calls show() first: until then `screen` is null and shownText() has nothing to search.
// The services, the engine and the window are members, so each test gets its own set, including an
// empty history in its own folder.
class BenchmarkFailureScreen : public ::testing::Test {
protected:
    BenchmarkFailureScreen() { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
    // The screen goes first and takes the model, its child, with it while the services the model
    // points to are still alive. settle() then lets late events run, so that warnings from the
    // teardown are also collected before the check.
    ~BenchmarkFailureScreen() override {
        screen.reset();
        window.reset();
        settle();
        // The refused keep-awake is logged once per run, as it should be; nothing else may be.
        QStringList unexpected;
        for (const QString& message : warnings.messages())
            if (!message.contains(QStringLiteral("cannot keep the system awake"))) unexpected.append(message);
        EXPECT_TRUE(unexpected.isEmpty()) << unexpected.join(QLatin1Char('\n')).toStdString();
    }

    /// The screen over `volumes` (picked: the first), without a compute device unless
    /// `realGPU`: then with the GPU runner as the application makes it.
    BenchmarkViewModel* show(QList<BenchmarkViewModel::Volume> volumes, bool realGPU = false) {
        // The model gets plain pointers to fixture members here, so it must not outlive the
        // fixture.
        BenchmarkViewModel::Services services;
        services.history = &history;
        services.keepAwake = &keepAwake;
        services.reviewPrompt = &review;
        // `hold = hold` copies the shared pointer into the factory, so the flag lives as long as
        // any workload that polls it. The run has a single 40 ms workload.
        services.makeCPU = [hold = hold] {
            using C = BenchmarkKit::WorkloadCategory;
            auto hooks = BenchmarkKit::Benchmark::liveHooks();
            // Only the load gauge is replaced; the other hooks stay the live ones.
            hooks.loadGauge = quietLoadGauge();
            return std::make_shared<BenchmarkKit::Benchmark>(
                std::vector<BenchmarkKit::Benchmark::WorkloadPtr>{
                    std::make_shared<SpinWorkload>("Spin", C::integer, 40, hold)},
                1, std::move(hooks));
        };
        // With no device and an empty workload factory the runner ends with its unavailable
        // message on any machine, whatever drivers are installed.
        services.makeGPU = [realGPU] {
            if (realGPU) return std::make_shared<GpuBenchmarkKit::GPUBenchmark>();
            return std::make_shared<GpuBenchmarkKit::GPUBenchmark>(std::nullopt, GpuBenchmarkKit::GPUWorkloadFactory{});
        };
        services.makeDisk = [] {
            auto disk = std::make_shared<DiskBenchmarkKit::DiskBenchmark>();
            // 4 * 1024 * 1024 is 4,194,304. Together with 100 random operations this keeps a real
            // disk run short enough for a test.
            disk->setSequentialSize(4 * 1024 * 1024);
            disk->setRandomOperations(100);
            return disk;
        };
#if ZELKOR_HAS_AI_BENCHMARK
        // The flag is copied when show() runs, so a test has to set `aiGpuNetworks` before calling
        // it; a later change does not reach the runner.
        services.makeAI = [gpuNetworks = aiGpuNetworks] {
            auto hooks = AIBenchmarkKit::AIBenchmark::liveHooks();
            // The table replaces the runner's own. Its first entry returns fixed figures and
            // computes nothing, so it succeeds on any machine and gives the AI run one good result
            // beside whatever the GPU networks do.
            hooks.workloadTable = [gpuNetworks] {
                std::vector<AIBenchmarkKit::AIBenchmark::Entry> table{{"LLM Decode", [] {
                    AIBenchmarkKit::AIWorkloadResult r;
                    r.name = "LLM Decode";
                    r.score = 200;
                    r.raw = 40;
                    r.unit = "tok/s";
                    r.computeUnit = "CPU";
                    return r;
                }}};
                // The runner's own GPU networks, as its real table calls them.
                if (gpuNetworks) {
                    constexpr int gpu = int(AIBenchmarkKit::AIComputeUnits::cpuAndGPU);
                    table.push_back({"Core ML (GPU)", [] {
                                         return AIBenchmarkKit::imageClassifierWorkload("Core ML (GPU)", gpu, "GPU");
                                     }});
                    table.push_back({"Transformer (GPU)", [] {
                                         return AIBenchmarkKit::transformerEncoderWorkload("Transformer (GPU)", gpu,
                                                                                           "GPU");
                                     }});
                }
                return table;
            };
            return std::make_shared<AIBenchmarkKit::AIBenchmark>(hooks);
        };
#endif
        services.listVolumes = [volumes] { return volumes; };
        // Returns at once with no value, so nothing leaves the machine during a test.
        services.submit = [](const ZelkorAPI::SubmitPayload&) -> std::optional<std::string> { return std::nullopt; };
        // Nothing owns this pointer until setParent() below gives it to the screen. Callers get it
        // back as a borrowed pointer and must not delete it.
        auto* model = new BenchmarkViewModel(std::move(services));

        component = std::make_unique<QQmlComponent>(&engine, QUrl(moduleUrl + QStringLiteral("BenchmarkView.qml")));
        EXPECT_TRUE(component->isReady()) << component->errorString().toStdString();
        // The cast gives null when creation fails or the root is not an item. The check is an
        // EXPECT because ASSERT can only be used in a function that returns void.
        screen.reset(qobject_cast<QQuickItem*>(
            component->createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model)}})));
        EXPECT_NE(screen, nullptr) << component->errorString().toStdString();
        model->setParent(screen.get());
        window = std::make_unique<QQuickWindow>();
        window->resize(760, 1000);
        // This sets the visual parent only; `screen` still owns the item. Without a window the
        // item would not be rendered, and grabWindow() would have nothing of it to save.
        screen->setParentItem(window->contentItem());
        screen->setSize(QSizeF(760, 1000));
        window->show();
        // The label list has one entry more than the volumes, and the first given volume is at
        // index 1. With two volumes the wait is for three labels. Selecting before the list is
        // filled could pick an entry that is not there yet.
        EXPECT_TRUE(waitUntil([&] { return model->volumeLabels().size() == volumes.size() + 1; }));
        model->setSelectedVolume(1);
        settle();
        return model;
    }

    // Searches depth first and returns the first match in child order. An invisible item ends the
    // search of its whole branch, so a hidden view that has an item of the same name is not
    // mistaken for the shown one.
    QQuickItem* visibleItem(QQuickItem* root, const QString& name) const {
        if (!root->isVisible()) return nullptr;
        if (root->objectName() == name) return root;
        for (QQuickItem* child : root->childItems())
            if (QQuickItem* found = visibleItem(child, name)) return found;
        return nullptr;
    }
    /// The text of the visible item `name`; empty when none is visible.
    QString shownText(const char* name) const {
        // An item that is visible but has no text also gives an empty string, so an empty result
        // does not tell the two cases apart.
        QQuickItem* found = visibleItem(screen.get(), QString::fromUtf8(name));
        return found ? found->property("text").toString() : QString();
    }
    // The spy is connected before `start` is called, so a run that ends at once is still counted.
    // False means that no runFinished came within the waiting time; settle() then lets the view
    // catch up before the caller reads it.
    bool runToEnd(BenchmarkViewModel& model, const std::function<void()>& start) {
        QSignalSpy finished(&model, &BenchmarkViewModel::runFinished);
        start();
        const bool ended = waitUntil([&] { return finished.count() > 0; });
        settle();
        return ended;
    }

    // False by default, so a CPU run ends by itself; a test sets it to keep the running view on
    // the screen.
    std::shared_ptr<std::atomic<bool>> hold = std::make_shared<std::atomic<bool>>(false);
    /// The AI run takes the two GPU networks too.
    bool aiGpuNetworks = false;
    // Members are destroyed in reverse order, so the order here matters. The collector is set up
    // before the engine and outlives it, the history file's folder outlives the store, and the
    // defaults and the inhibitor outlive the managers that refer to them.
    WarningCollector warnings;
    QTemporaryDir dir;
    HistoryStore history{dir.filePath(QStringLiteral("history.sqlite"))};
    TempDefaults temp;
    RefusingInhibitor inhibitor;
    KeepAwakeManager keepAwake{temp.defaults, inhibitor};
    ReviewPromptManager review{temp.defaults};
    QQmlEngine engine;
    std::unique_ptr<QQmlComponent> component;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> screen;
};

}  // namespace

TEST_F(BenchmarkFailureScreen, ARunnerFailureShowsItsMessageOnTheListUntilDismissedOrTheNextRun) {
    QTemporaryDir scratch;
    // filePath() only builds the path. Nothing creates the folder, so the run is given a volume
    // that does not exist.
    const QString missing = scratch.filePath(QStringLiteral("gone"));
    auto* model = show({{missing.toStdString(), QStringLiteral("gone")}});
    EXPECT_TRUE(shownText("failureText").isEmpty());

    ASSERT_TRUE(runToEnd(*model, [&] { model->startDisk(); }));
    // 0 is the list of benchmarks: a failed single run ends there and not on a result view, which
    // is 4 in the tests below.
    EXPECT_EQ(model->screen(), 0);
    const QString diskLine = shownText("failureText");
    // The folder is an outside part of the sentence.
    EXPECT_TRUE(diskLine.startsWith(QStringLiteral("Disk: The folder ") + OutsideText::shown(missing) +
                                    QStringLiteral(" cannot be used")))
        << diskLine.toStdString();
    EXPECT_TRUE(history.benchmarkRunRecords().isEmpty());

    // Another runner's failure replaces it: the GPU without a compute device.
    ASSERT_TRUE(runToEnd(*model, [&] { model->startGPU(); }));
    EXPECT_EQ(shownText("failureText"),
              QStringLiteral("GPU: ") + QString::fromUtf8(GpuBenchmarkKit::GPUBenchmark::unavailableMessage));

    model->dismissFailure();
    settle();
    EXPECT_TRUE(shownText("failureText").isEmpty());
}

// A Run All on a machine without any OpenCL driver (the loader's vendor folder empty)
// and with a volume that is gone: every kind it set out to do ends on the All view,
// the two that could not run as "Failed" cards that hold their whole reasons, and the
// journal says which kinds ended without a result and why.
TEST_F(BenchmarkFailureScreen, ARunAllEndsOnTheAllViewWithACardForEveryKindAndTheFailedOnesReasons) {
    // Stays in scope for the whole test, because the folder the variable names is deleted with
    // this object.
    QTemporaryDir vendors;
    ::setenv("OCL_ICD_VENDORS", vendors.path().toLocal8Bit().constData(), 1);
    ::unsetenv("OCL_ICD_FILENAMES");
    std::vector<std::pair<std::string, QString>> journal;
    // The sink keeps the category and the message of each line and drops the other two arguments.
    // It is set before the run starts so that no line of the run is missed.
    JournalLogger::setSink([&journal](const std::string&, const std::string& category, int, const QString& message) {
        journal.push_back({category, message});
    });
    QTemporaryDir scratch;
    const QString missing = scratch.filePath(QStringLiteral("gone"));
    aiGpuNetworks = true;
    auto* model = show({{missing.toStdString(), QStringLiteral("gone")}}, true);
    ASSERT_TRUE(runToEnd(*model, [&] { model->startAll(); }));
    // The sink refers to the local `journal`, so it is taken out once the run is over.
    JournalLogger::setSink({});
    ASSERT_EQ(model->screen(), 4);

    // The texts are copies, but both pointers are borrowed from the scene and hold only while the
    // view keeps these items. `captionItem` is null when a card has no visible caption.
    struct Card {
        QString title, score, caption;
        QQuickItem* captionItem = nullptr;
        QQuickItem* item = nullptr;
    };
    std::vector<Card> cards;
    // A std::function because the lambda calls itself by name. It walks the visible items, takes
    // the cards of every grid it meets and does not go deeper into a grid.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        if (item->objectName() == QStringLiteral("engineGrid")) {
            for (QQuickItem* cardItem : item->childItems()) {
                // A child without a `title` property, as a Repeater would be, gives an empty
                // string here and is passed over.
                if (!cardItem->isVisible() || cardItem->property("title").toString().isEmpty()) continue;
                Card card{cardItem->property("title").toString(), cardItem->property("score").toString(),
                          cardItem->property("caption").toString(), visibleItem(cardItem, QStringLiteral("engineCaption")), cardItem};
                cards.push_back(card);
            }
            return;
        }
        for (QQuickItem* child : item->childItems()) collect(child);
    };
    collect(screen.get());
    QStringList titles;
    for (const Card& card : cards) titles.append(card.title + QStringLiteral(": ") + card.score);
    const std::string all = titles.join(QLatin1Char('\n')).toStdString();
    // Returns a pointer into `cards`, which stays valid because nothing is added after collect().
    // Null means no card has that title, so the tests assert before they read through it.
    const auto card = [&](const char* title) -> const Card* {
        for (const Card& c : cards)
            if (c.title == QLatin1String(title)) return &c;
        return nullptr;
    };
    ASSERT_TRUE(card("CPU Score")) << all;
    EXPECT_NE(card("CPU Score")->score, QStringLiteral("Failed"));
#if ZELKOR_HAS_AI_BENCHMARK
    ASSERT_TRUE(card("AI Score")) << all;
    EXPECT_NE(card("AI Score")->score, QStringLiteral("Failed"));
#endif
    const QString openCLReason = QString::fromUtf8(GpuBenchmarkKit::GPUBenchmark::unavailableMessage);
    const QString diskReason = QStringLiteral("The folder ") + OutsideText::shown(missing) +
                               QStringLiteral(" cannot be used");
    // The GPU caption must equal its reason. The disk caption goes on after the part known here,
    // so for it only the start is compared.
    for (const auto& [title, reason, whole] :
         {std::tuple{"GPU Score", openCLReason, true}, std::tuple{"Disk Score", diskReason, false}}) {
        const Card* failed = card(title);
        ASSERT_TRUE(failed) << title << "\n" << all;
        EXPECT_EQ(failed->score, QStringLiteral("Failed")) << title;
        if (whole) EXPECT_EQ(failed->caption, reason) << title;
        else EXPECT_TRUE(failed->caption.startsWith(reason)) << failed->caption.toStdString();
        // The reason is shown whole: nothing elided, and the card is tall enough to hold it.
        ASSERT_TRUE(failed->captionItem) << title;
        // A Text item reports `truncated` when its text was elided or cut at its maximum line
        // count.
        EXPECT_FALSE(failed->captionItem->property("truncated").toBool()) << title;
        // The caption's lower edge in the card's own coordinates: a caption at y 60 that is 80
        // high ends at 140, so the card must be at least 140 high.
        const QPointF bottom = failed->captionItem->mapToItem(failed->item, QPointF(0, failed->captionItem->height()));
        EXPECT_LE(bottom.y(), failed->item->height()) << title;
    }
#if ZELKOR_HAS_AI_BENCHMARK
    // Without a driver the two GPU networks measured nothing: the AI card names them with
    // the reason, whole, and its saved result lists them and is not official.
    const Card* ai = card("AI Score");
    // "Invalid" and not "Failed": one workload did measure something, so the run has a result and
    // is saved, although two of its networks failed.
    EXPECT_EQ(ai->score, QStringLiteral("Invalid"));
    const QString networks = QStringLiteral("Failed: Core ML (GPU) (no OpenCL device, nothing was measured), "
                                            "Transformer (GPU) (no OpenCL device, nothing was measured)");
    EXPECT_TRUE(ai->caption.endsWith(networks)) << ai->caption.toStdString();
    ASSERT_TRUE(ai->captionItem);
    EXPECT_FALSE(ai->captionItem->property("truncated").toBool());
    EXPECT_LE(ai->captionItem->mapToItem(ai->item, QPointF(0, ai->captionItem->height())).y(), ai->item->height());
    const auto records = history.benchmarkRunRecords();
    // The iterator points into `records`, so that list is kept in a local variable while the
    // record is read.
    const auto aiRecord = std::find_if(records.begin(), records.end(),
                                       [](const auto& r) { return r.kind == QStringLiteral("ai"); });
    ASSERT_NE(aiRecord, records.end());
    const auto payload = readRunPayload(aiRecord->kind, aiRecord->payload);
    ASSERT_TRUE(payload);
    // Null when the payload holds the result of another kind. The pointer leads into `payload`,
    // which has to stay in scope.
    const auto* aiResult = std::get_if<AIBenchmarkKit::AIBenchmarkResult>(&*payload);
    ASSERT_TRUE(aiResult);
    // Vector equality also compares the order, so the names must come in the order of the workload
    // table.
    EXPECT_EQ(aiResult->failedWorkloadNames, (std::vector<std::string>{"Core ML (GPU)", "Transformer (GPU)"}));
    EXPECT_FALSE(aiResult->isOfficial());
#endif
    // The long OpenCL reason needs more lines than a score's caption ever gets.
    EXPECT_GT(card("GPU Score")->captionItem->property("lineCount").toInt(), 2);
    // The two are the GPU and the disk. The AI card says "Invalid" and is not counted.
    EXPECT_EQ(std::count_if(cards.begin(), cards.end(), [](const Card& c) { return c.score == QStringLiteral("Failed"); }), 2)
        << all;

    // The journal has both failures with their reasons in English.
    const auto logged = [&](const QString& start, const QString& reason) {
        // One line has to meet all three conditions, so a reason logged under another kind does
        // not count. The disk check looks for the plain path, while the card shows it as
        // OutsideText::shown() gives it.
        return std::any_of(journal.begin(), journal.end(), [&](const auto& line) {
            return line.first == "benchmark" && line.second.startsWith(start) && line.second.contains(reason);
        });
    };
    EXPECT_TRUE(logged(QStringLiteral("Run All, GPU benchmark ended without a result: "), openCLReason));
    EXPECT_TRUE(logged(QStringLiteral("Run All, Disk benchmark ended without a result: "),
                       QStringLiteral("The folder ") + missing));
    // Only the kinds that completed were saved.
    EXPECT_EQ(history.benchmarkRunRecords().size(), ZELKOR_HAS_AI_BENCHMARK ? 2 : 1);
    // Saves a picture of the window only when the variable names a file; unset or empty, it
    // changes nothing.
    if (const char* shot = std::getenv("ZELKOR_TEST_SHOT"); shot && *shot)
        window->grabWindow().save(QString::fromLocal8Bit(shot));
}

TEST_F(BenchmarkFailureScreen, ARefusedKeepAwakeIsShownWhileTheRunGoesOnInTheInterfacesLanguage) {
    QTemporaryDir volume;
    auto* model = show({{volume.path().toStdString(), QStringLiteral("scratch")}});
    StringCatalogue english;
    ASSERT_TRUE(english.loadCatalogue(AppearanceSettings::translationFile(AppearanceSettings::Language::English)));
    struct Case {
        bool english;
        QString line;
    };
    const Case cases[] = {
        {false, QStringLiteral("本次运行期间系统可能会休眠：系统总线不可用，无法阻止休眠")},
        {true, QStringLiteral("The system may sleep during this run: The system bus is not available, so sleep "
                              "cannot be prevented")},
    };
    // The first pass runs with no translator and expects the Chinese source text; the second
    // expects the same line in English.
    for (const Case& c : cases) {
        // Installed before the run starts, because the refusal is translated at the moment the run
        // asks to keep the system awake.
        if (c.english) QCoreApplication::installTranslator(&english);
        // A new spy on each pass, so the run of the pass before is not taken for the end of this
        // one.
        QSignalSpy finished(model, &BenchmarkViewModel::runFinished);
        // The run is held in its first sample until the running view has been read.
        hold->store(true);
        model->startCPU();
        EXPECT_TRUE(waitUntil([&] { return model->screen() == 1; }));
        settle();
        EXPECT_EQ(shownText("keepAwakeFailure"), c.line);
        if (const char* shot = std::getenv("ZELKOR_TEST_SHOT_RUNNING"); shot && *shot)
            window->grabWindow().save(QString::fromLocal8Bit(shot));
        // The checks above are EXPECTs, so this is reached even when one of them fails. With the
        // flag still set the sample could not end and the wait below would run out.
        hold->store(false);
        EXPECT_TRUE(waitUntil([&] { return finished.count() > 0; }));
        settle();
        // The run completed with its result; the line goes with the run.
        EXPECT_EQ(model->screen(), 4);
        EXPECT_TRUE(shownText("keepAwakeFailure").isEmpty());
        // Puts the source language back for the next pass and for later tests. On the first pass
        // nothing was installed and the call has no effect.
        QCoreApplication::removeTranslator(&english);
    }
    // One saved record for each pass: a refused keep-awake does not stop a run or cost it its
    // result.
    EXPECT_EQ(history.benchmarkRunRecords().size(), 2);
}

TEST_F(BenchmarkFailureScreen, ADiskRunSweepsTheLeftoversOfAKilledRunInEveryOfferedVolume) {
    QTemporaryDir picked;
    QTemporaryDir other;
    // What a run killed on the other volume left there: a test file of the name an earlier
    // release gave them.
    const QString leftover =
        QDir(other.path()).filePath(QStringLiteral("vexlan_disk_rand_5d1c2b3a-4e5f-4a6b-8c7d-9e0f1a2b3c4d"));
    QFile file(leftover);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Gives the file a size of 1,048,576 bytes without writing any data.
    ASSERT_TRUE(file.resize(1 << 20));
    file.close();
    // show() picks the first volume, so the leftover lies in the one that is offered but not
    // measured.
    auto* model = show({{picked.path().toStdString(), QStringLiteral("picked")}, {other.path().toStdString(), QStringLiteral("other")}});
    ASSERT_TRUE(runToEnd(*model, [&] { model->startDisk(); }));
    EXPECT_TRUE(shownText("failureText").isEmpty());
    EXPECT_EQ(model->screen(), 4);
    EXPECT_FALSE(QFile::exists(leftover));
    // The run's own test files must be gone too. Without NoDotAndDotDot the list would hold "."
    // and ".." and never be empty.
    EXPECT_TRUE(QDir(picked.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// Needs neither the screen nor a device: gpuResultData() is called directly on a result filled in
// by hand.
TEST(GpuResultDevice, TheResultViewNamesTheDeviceAndAProcessorStandingInForAGpu) {
    GpuBenchmarkKit::GPUBenchmarkResult result;
    result.deviceName = "pthread-AMD EPYC 7B13";
    struct Case {
        const char* type;
        const char* text;
        bool gpu;
    };
    const Case cases[] = {
        {"GPU", "pthread-AMD EPYC 7B13 · graphics processor", true},
        {"CPU", "pthread-AMD EPYC 7B13 · processor (OpenCL on the CPU), not a GPU", false},
        {"Accelerator", "pthread-AMD EPYC 7B13 · Accelerator device", false},
        {"", "pthread-AMD EPYC 7B13 · kind unknown", false},
    };
    // Only the type changes between cases. "Accelerator" appears as its own word, an empty type
    // reads as unknown, and "GPU" alone sets `deviceIsGPU`, even though the device name is the
    // same processor in all four.
    for (const auto& c : cases) {
        result.deviceType = c.type;
        const QVariantMap data = gpuResultData(result);
        EXPECT_EQ(data.value(QStringLiteral("device")).toString(), QString::fromUtf8(c.text)) << c.type;
        EXPECT_EQ(data.value(QStringLiteral("deviceIsGPU")).toBool(), c.gpu) << c.type;
    }
}
