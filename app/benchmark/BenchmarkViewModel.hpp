#pragma once

#include <QtQml/qqmlregistration.h>

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <array>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>

#include "BaseKit/Sentence.hpp"
#include "BenchmarkHistoryModel.hpp"
#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkRunRecords.hpp"
#include "DiskBenchmarkKit/DiskBenchmark.hpp"
#include "GpuBenchmarkKit/GPUBenchmark.hpp"
#include "GuiGate.hpp"
#include "ZelkorAPI.hpp"

namespace ZelkorPro {

class HistoryStore;
class KeepAwakeManager;
class ReviewPromptManager;

/// Where the screen's share state of one result stands.
enum class ShareState { idle, sharing, shared, failed };

/// A result's progress as the running view shows it.
struct RunProgress {
    QString workloadName;
    double percent = 0;
    bool multiCorePhase = false;  ///< CPU only
};

/// The running view's figures, from the first running kind in the order CPU, GPU, disk, AI.
std::optional<double> progressFraction(BenchmarkType kind, const RunProgress& progress);
/// "37%" for 0.375; clamped to 0...100.
QString percentText(double fraction);
QString progressText(BenchmarkType kind, const RunProgress& progress);
/// "%02d:%02d:%02d" of whole seconds.
QString elapsedText(qint64 seconds);

/// The benchmark screen: owns the CPU, GPU and disk runners for its lifetime and runs
/// them on worker threads, one kind or all in turn; mirrors their progress on the GUI
/// thread; holds one keep-awake request per run (ended exactly once); saves each
/// completed result to the history store; decides which view is on screen; shares
/// results to the leaderboard. Destroying it cancels a run. GUI thread only.
class BenchmarkViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// 0 main list, 1 running view, 2 run detail, 3 older record detail, 4 result view.
    Q_PROPERTY(int screen READ screen NOTIFY changed)
    Q_PROPERTY(bool isAnyRunning READ isAnyRunning NOTIFY changed)
    /// "cpu", "gpu", "disk", "ai" of the running kind; empty when none runs.
    Q_PROPERTY(QString runningKind READ runningKind NOTIFY changed)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString percentText READ percentLabel NOTIFY progressChanged)
    Q_PROPERTY(QString progressText READ progressLabel NOTIFY progressChanged)
    Q_PROPERTY(QString elapsedText READ elapsedLabel NOTIFY progressChanged)
    /// Whether the screen that shows this model is seen (the screen binds it). The run's
    /// elapsed time is counted from the run's start on a monotonic clock and ticks once a
    /// second only while seen; coming into sight shows the time reached at once.
    Q_PROPERTY(bool onScreen READ onScreen WRITE setOnScreen NOTIFY onScreenChanged)
    /// The result view's data ("kind": "cpu", "gpu", "disk", "ai" or "all").
    Q_PROPERTY(QVariantMap resultData READ resultData NOTIFY changed)
    /// ShareState of the result on screen.
    Q_PROPERTY(int shareState READ shareState NOTIFY changed)
    /// The detail view's data (a result kind, "fallback" or "legacy").
    Q_PROPERTY(QVariantMap detailData READ detailData NOTIFY changed)
    /// The four module cards: kind, title, icon, color, score, caption.
    Q_PROPERTY(QVariantList moduleCards READ moduleCards NOTIFY modulesChanged)
    /// "System Default" and then the last path component of each volume.
    Q_PROPERTY(QStringList volumeLabels READ volumeLabels NOTIFY volumesChanged)
    Q_PROPERTY(int selectedVolume READ selectedVolume WRITE setSelectedVolume NOTIFY volumesChanged)
    Q_PROPERTY(QAbstractListModel* history READ history CONSTANT)
    Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY modulesChanged)
    /// Why the last run ended without a result of a kind it ran, one line per such kind
    /// ("Disk: Not enough free space in ..."); empty otherwise. Cleared when a run starts.
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    /// Why the system cannot be kept awake during the run under way; empty when it can,
    /// when keeping awake is off, or when no run is open. The run goes on either way.
    Q_PROPERTY(QString keepAwakeFailure READ keepAwakeFailure NOTIFY keepAwakeChanged)
    /// The line the running view shows for it, in the language of the reason (the
    /// interface's): empty when there is no failure.
    Q_PROPERTY(QString keepAwakeLine READ keepAwakeLine NOTIFY keepAwakeChanged)
    Q_PROPERTY(QString deviceTitle READ deviceTitle CONSTANT)
    Q_PROPERTY(QString deviceLine READ deviceLine CONSTANT)

public:
    using CPURunner = BenchmarkKit::Benchmark;
    using GPURunner = GpuBenchmarkKit::GPUBenchmark;
    using DiskRunner = DiskBenchmarkKit::DiskBenchmark;

    /// A mounted volume the disk benchmark may write to.
    struct Volume {
        /// The folder on it that takes the test files, as the file system spells it.
        std::string path;
        QString label;
    };

    /// What the screen works with; absent members are the application's own.
    struct Services {
        HistoryStore* history = nullptr;
        KeepAwakeManager* keepAwake = nullptr;
        ReviewPromptManager* reviewPrompt = nullptr;
        std::function<std::shared_ptr<CPURunner>()> makeCPU;
        /// Called on a worker: opening the compute device may take a while.
        std::function<std::shared_ptr<GPURunner>()> makeGPU;
        std::function<std::shared_ptr<DiskRunner>()> makeDisk;
#if ZELKOR_HAS_AI_BENCHMARK
        std::function<std::shared_ptr<AIBenchmarkKit::AIBenchmark>()> makeAI;
#endif
        /// Called on a worker.
        std::function<QList<Volume>()> listVolumes;
        /// Called on a worker; the error text, or none when the server took it.
        std::function<std::optional<std::string>(const ZelkorAPI::SubmitPayload&)> submit;
    };

    explicit BenchmarkViewModel(QObject* parent = nullptr);
    explicit BenchmarkViewModel(Services services, QObject* parent = nullptr);
    ~BenchmarkViewModel() override;

    int screen() const;
    bool isAnyRunning() const { return runningType().has_value(); }
    std::optional<BenchmarkType> runningType() const;
    QString runningKind() const;
    bool hasProgress() const;
    double progress() const;
    QString percentLabel() const;
    QString progressLabel() const;
    QString elapsedLabel() const { return elapsedText(m_elapsedSeconds); }
    QVariantMap resultData() const;
    int shareState() const;
    QVariantMap detailData() const { return m_detail; }
    QVariantList moduleCards() const { return m_moduleCards; }
    QStringList volumeLabels() const;
    int selectedVolume() const { return m_selectedVolume; }
    void setSelectedVolume(int index);
    QAbstractListModel* history() const { return m_history; }
    BenchmarkHistoryModel* historyModel() const { return m_history; }
    bool hasHistory() const { return m_history->count() > 0; }
    QString deviceTitle() const;
    /// The header's title for a machine: its name, which names the processor at most once.
    static QString deviceTitleFor(const DeviceIdentity& device);
    QString deviceLine() const;
    /// The header's detail line: cores and memory, the processors a run of this process
    /// may use when that is less than the machine's (`processors`, the processor fields
    /// of an environment), and the architecture when it is all that names the machine.
    static QString deviceLineFor(const DeviceIdentity& device, int cores, std::uint64_t memoryBytes,
                                 const BenchmarkKit::BenchmarkEnvironment& processors = {});
    QString failureText() const { return m_failures.join(QLatin1Char('\n')); }
    QString keepAwakeFailure() const { return m_keepAwakeFailure; }
    QString keepAwakeLine() const;

    bool showResults() const { return m_showResults; }
    std::optional<BenchmarkType> activeBenchmarkType() const { return m_activeType; }
    ShareState shareStateOf(BenchmarkType type) const { return m_shareStates[static_cast<std::size_t>(type)]; }
    qint64 elapsedSeconds() const { return m_elapsedSeconds; }
    bool onScreen() const { return m_onScreen; }
    void setOnScreen(bool onScreen);
    /// Whether the elapsed time's once-a-second tick is running.
    bool elapsedTicking() const { return m_timer.isActive(); }
    bool hasOpenRun() const { return m_currentTask != 0; }
    const std::shared_ptr<CPURunner>& cpuRunner() const { return m_cpu; }
    const std::shared_ptr<DiskRunner>& diskRunner() const { return m_disk; }
#if ZELKOR_HAS_AI_BENCHMARK
    const std::shared_ptr<AIBenchmarkKit::AIBenchmark>& aiRunner() const { return m_ai; }
#endif
    /// The GPU runner once the first GPU step opened the compute device; null before.
    std::shared_ptr<GPURunner> gpuRunner() const { return m_gpu; }

    /// Module card actions; the disk and Run All start after their wear dialog.
    Q_INVOKABLE void startCPU() { startBenchmark(BenchmarkType::cpu); }
    Q_INVOKABLE void startGPU() { startBenchmark(BenchmarkType::gpu); }
    Q_INVOKABLE void startDisk() { startBenchmark(BenchmarkType::disk); }
    Q_INVOKABLE void startAI() { startBenchmark(BenchmarkType::ai); }
    Q_INVOKABLE void startAll() { startBenchmark(std::nullopt); }
    /// Stops the current run at once; the runners stop at their next check.
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void dismissResult();
    Q_INVOKABLE void dismissFailure();
    Q_INVOKABLE void openHistory(int row);
    Q_INVOKABLE void dismissDetail();
    Q_INVOKABLE void deleteHistory(int row);
    /// Shares the result on screen; ignored while that result is being shared.
    Q_INVOKABLE void share();

    void startBenchmark(std::optional<BenchmarkType> type);
    void setShareState(ShareState state, BenchmarkType type);

signals:
    void changed();
    void progressChanged();
    void modulesChanged();
    void volumesChanged();
    void keepAwakeChanged();
    void onScreenChanged();
    /// A run task has ended (after its last record was saved).
    void runFinished();
    void shareFinished();

private:
    struct RunTask {
        std::optional<BenchmarkType> type;
        std::deque<BenchmarkType> plan;
        bool cancelled = false;
        std::uint64_t keepAwakeToken = 0;
        bool completed = false;
    };
    /// The results of the current Run All pass, cleared at its start.
    struct PassResults {
        std::optional<BenchmarkKit::BenchmarkResult> cpu;
        std::optional<GpuBenchmarkKit::GPUBenchmarkResult> gpu;
        std::optional<DiskBenchmarkKit::DiskBenchmarkResult> disk;
        /// Why a kind of the pass ended without a result, by BenchmarkType.
        std::array<QString, 4> failures;
#if ZELKOR_HAS_AI_BENCHMARK
        std::optional<AIBenchmarkKit::AIBenchmarkResult> ai;
#endif
        /// Whether the pass has anything to show: a result or a kind's reason for having none.
        bool any() const;
    };
    /// A kind that ended without a result: the reason as shown and in English for the journal.
    struct StepFailure {
        QString message;
        std::string english;
    };
    static StepFailure stepFailure(const BaseKit::Sentence& reason);
    using StepResult = std::variant<std::monostate, StepFailure, BenchmarkKit::BenchmarkResult,
                                    GpuBenchmarkKit::GPUBenchmarkResult, DiskBenchmarkKit::DiskBenchmarkResult
#if ZELKOR_HAS_AI_BENCHMARK
                                    ,
                                    AIBenchmarkKit::AIBenchmarkResult
#endif
                                    >;

    void nextStep(std::uint64_t taskId);
    // Starts opening the compute device on the shared pool, once: the first GPU step asks.
    void openComputeDevice();
    void launchStep(std::uint64_t taskId, BenchmarkType kind);
    void stepReturned(std::uint64_t taskId, BenchmarkType kind, StepResult result);
    void finishBenchmark(std::uint64_t taskId);
    void setRunning(BenchmarkType kind, std::optional<RunProgress> progress);
    void stopTimer();
    /// Sets the elapsed time from the run's clock, then starts or stops the tick for the
    /// next whole second as the run and the screen call for.
    void updateElapsed();
    void updateKeepAwakeFailure();
    void rebuildModuleCards();
    void shareResult(std::optional<BenchmarkType> type);
    std::optional<ZelkorAPI::SubmitPayload> payloadFor(std::optional<BenchmarkType> type) const;

    Services m_services;
    GuiGatePtr m_gate;
    std::shared_ptr<CPURunner> m_cpu;
    std::shared_future<std::shared_ptr<GPURunner>> m_gpuFuture;
    std::shared_ptr<GPURunner> m_gpu;
    std::shared_ptr<DiskRunner> m_disk;
#if ZELKOR_HAS_AI_BENCHMARK
    std::shared_ptr<AIBenchmarkKit::AIBenchmark> m_ai;
    std::optional<AIBenchmarkKit::AIBenchmarkResult> m_aiLast;
#endif
    std::array<std::optional<RunProgress>, 4> m_running;

    std::optional<BenchmarkKit::BenchmarkResult> m_cpuLast;
    std::optional<GpuBenchmarkKit::GPUBenchmarkResult> m_gpuLast;
    std::optional<DiskBenchmarkKit::DiskBenchmarkResult> m_diskLast;
    PassResults m_pass;

    std::map<std::uint64_t, RunTask> m_tasks;
    std::uint64_t m_currentTask = 0;
    std::uint64_t m_nextTaskId = 0;
    QTimer m_timer;
    QElapsedTimer m_runClock;
    qint64 m_elapsedSeconds = 0;
    bool m_onScreen = true;
    bool m_showResults = false;
    std::optional<BenchmarkType> m_activeType;
    std::array<ShareState, 4> m_shareStates{ShareState::idle, ShareState::idle, ShareState::idle, ShareState::idle};
    QVariantMap m_detail;
    bool m_detailOpen = false;
    bool m_detailLegacy = false;

    QStringList m_failures;
    QString m_keepAwakeFailure;
    QList<Volume> m_volumes;
    int m_selectedVolume = 0;
    QVariantList m_moduleCards;
    BenchmarkHistoryModel* m_history = nullptr;
};

}  // namespace ZelkorPro
