#include "BenchmarkViewModel.hpp"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

#include "BaseKit/ByteFormat.hpp"
#include "BaseKit/WorkerPool.hpp"
#include "BenchmarkJournal.hpp"
#include "BenchmarkPresenter.hpp"
#include "HistoryStore.hpp"
#include "InterfaceFormat.hpp"
#include "KeepAwakeManager.hpp"
#include "MonitorKit/SystemInfo.hpp"
#include "Platform/Mounts.hpp"
#include "ReviewPromptManager.hpp"
#include "RunTimeText.hpp"
#include "WorkThreads.hpp"

namespace ZelkorPro {

using BenchmarkKit::BenchmarkResult;
using DiskBenchmarkKit::DiskBenchmarkResult;
using GpuBenchmarkKit::GPUBenchmarkResult;

namespace {

QString uiText(const char* text) { return QCoreApplication::translate("BenchmarkView", text); }

constexpr std::array<BenchmarkType, 4> allTypes{BenchmarkType::cpu, BenchmarkType::gpu, BenchmarkType::disk,
                                                BenchmarkType::ai};

std::size_t slot(BenchmarkType type) { return static_cast<std::size_t>(type); }

// Steps run for minutes and the volume list may wait on a hung mount: neither holds the
// shared pool. Two threads, so a step replacing a cancelled one need not wait for it.
// Never destroyed, like the other long-work pools (WorkThreads.hpp): a program that Qt
// ends from inside the event loop (the display lost) hung at exit on a run nobody
// had cancelled.
BaseKit::WorkerPool& benchmarkThreads() {
    static auto* pool = new BaseKit::WorkerPool(2, "zp-benchmark");
    return *pool;
}

QList<BenchmarkViewModel::Volume> mountedVolumes() {
    QList<BenchmarkViewModel::Volume> volumes;
    for (const Platform::BenchmarkVolume& volume : Platform::readBenchmarkVolumes())
        volumes.append({volume.testFolder, QString::fromStdString(volume.label)});
    return volumes;
}

BenchmarkViewModel::Services completed(BenchmarkViewModel::Services services) {
    if (!services.history) services.history = &HistoryStore::shared();
    if (!services.keepAwake) services.keepAwake = &KeepAwakeManager::shared();
    if (!services.reviewPrompt) services.reviewPrompt = &ReviewPromptManager::shared();
    if (!services.makeCPU) {
        services.makeCPU = [] { return std::make_shared<BenchmarkKit::Benchmark>(BenchmarkKit::Benchmark::defaultWorkloads()); };
    }
    if (!services.makeGPU) services.makeGPU = [] { return std::make_shared<GpuBenchmarkKit::GPUBenchmark>(); };
    if (!services.makeDisk) services.makeDisk = [] { return std::make_shared<DiskBenchmarkKit::DiskBenchmark>(); };
#if ZELKOR_HAS_AI_BENCHMARK
    if (!services.makeAI) services.makeAI = [] { return std::make_shared<AIBenchmarkKit::AIBenchmark>(); };
#endif
    if (!services.listVolumes) services.listVolumes = &mountedVolumes;
    if (!services.submit) {
        services.submit = [](const ZelkorAPI::SubmitPayload& payload) -> std::optional<std::string> {
            if (auto error = ZelkorAPI::submit(payload)) return error->message;
            return std::nullopt;
        };
    }
    return services;
}

template <class Runner, class State>
std::optional<RunProgress> progressOf(const State& state) {
    if (const auto* running = state.template as<typename State::Running>()) {
        return RunProgress{QString::fromStdString(running->workloadName), running->percent, false};
    }
    return std::nullopt;
}

/// "Disk: <message>": the kind, so that a Run All's lines say which step failed.
QString failureLine(BenchmarkType kind, const QString& message) {
    switch (kind) {
    case BenchmarkType::cpu: return uiText("CPU: %1").arg(message);
    case BenchmarkType::gpu: return uiText("GPU: %1").arg(message);
    case BenchmarkType::disk: return uiText("Disk: %1").arg(message);
    case BenchmarkType::ai: return uiText("AI: %1").arg(message);
    }
    return message;
}

/// The kind as the journal's English lines name it.
const char* journalKindName(BenchmarkType kind) {
    switch (kind) {
    case BenchmarkType::cpu: return "CPU";
    case BenchmarkType::gpu: return "GPU";
    case BenchmarkType::disk: return "Disk";
    case BenchmarkType::ai: return "AI";
    }
    return "";
}

}  // namespace

std::optional<double> progressFraction(BenchmarkType kind, const RunProgress& progress) {
    if (kind == BenchmarkType::cpu) return progress.percent * 0.5 + (progress.multiCorePhase ? 0.5 : 0.0);
    return progress.percent;
}

QString percentText(double fraction) {
    const double clamped = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
    return QString::number(static_cast<int>(clamped * 100)) + QLatin1Char('%');
}

QString progressText(BenchmarkType kind, const RunProgress& progress) {
    switch (kind) {
    case BenchmarkType::cpu:
        return uiText("CPU: %1").arg((progress.multiCorePhase ? uiText("Multi core") : uiText("Single core")) +
                                     QStringLiteral(" · ") + progress.workloadName);
    case BenchmarkType::gpu: return uiText("GPU: %1").arg(progress.workloadName);
    case BenchmarkType::disk: return uiText("Disk: %1").arg(progress.workloadName);
    case BenchmarkType::ai: return uiText("AI: %1").arg(progress.workloadName);
    }
    return {};
}

QString elapsedText(qint64 seconds) {
    return QString::asprintf("%02lld:%02lld:%02lld", seconds / 3600, (seconds % 3600) / 60, seconds % 60);
}

BenchmarkViewModel::BenchmarkViewModel(QObject* parent) : BenchmarkViewModel(Services{}, parent) {}

BenchmarkViewModel::BenchmarkViewModel(Services services, QObject* parent)
    : QObject(parent),
      m_services(completed(std::move(services))),
      m_gate(GuiGate::make(this)) {
    auto gate = m_gate;
    m_cpu = m_services.makeCPU();
    m_cpu->setStateObserver([gate](const BenchmarkKit::BenchmarkState& state) {
        std::optional<RunProgress> progress;
        if (const auto* running = std::get_if<BenchmarkKit::BenchmarkState::Running>(&state.value)) {
            progress = RunProgress{QString::fromStdString(running->workloadName), running->percent,
                                   running->phase == BenchmarkKit::BenchmarkPhase::multiCore};
        }
        gate->post([progress](BenchmarkViewModel& model) { model.setRunning(BenchmarkType::cpu, progress); });
    });
    m_disk = m_services.makeDisk();
    m_disk->setStateObserver([gate](const DiskBenchmarkKit::DiskBenchmarkState& state) {
        const auto progress = progressOf<DiskRunner>(state);
        gate->post([progress](BenchmarkViewModel& model) { model.setRunning(BenchmarkType::disk, progress); });
    });
#if ZELKOR_HAS_AI_BENCHMARK
    m_ai = m_services.makeAI();
    m_ai->setStateObserver([gate](const AIBenchmarkKit::AIBenchmarkState& state) {
        std::optional<RunProgress> progress;
        if (const auto* running = std::get_if<AIBenchmarkKit::AIBenchmarkState::Running>(&state.value)) {
            progress = RunProgress{QString::fromStdString(running->workloadName), running->percent, false};
        }
        gate->post([progress](BenchmarkViewModel& model) { model.setRunning(BenchmarkType::ai, progress); });
    });
#endif
    connect(m_services.keepAwake, &KeepAwakeManager::stateChanged, this,
            &BenchmarkViewModel::updateKeepAwakeFailure);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BenchmarkViewModel::updateElapsed);

    m_history = new BenchmarkHistoryModel(*m_services.history, this);
    connect(m_history, &BenchmarkHistoryModel::reloaded, this, &BenchmarkViewModel::rebuildModuleCards);
    rebuildModuleCards();

    // The volume list is read once per screen, off the GUI thread (a mount can hang).
    benchmarkThreads().post([list = m_services.listVolumes, gate] {
        QList<Volume> volumes = list();
        gate->post([volumes](BenchmarkViewModel& model) {
            model.m_volumes = volumes;
            emit model.volumesChanged();
        });
    });
}

BenchmarkViewModel::~BenchmarkViewModel() {
    // Leaving the screen cancels a run exactly like its Cancel button.
    cancel();
    m_gate->close();
    m_cpu->setStateObserver({});
    m_disk->setStateObserver({});
#if ZELKOR_HAS_AI_BENCHMARK
    m_ai->setStateObserver({});
#endif
    if (m_gpu) m_gpu->setStateObserver({});
}

std::optional<BenchmarkType> BenchmarkViewModel::runningType() const {
    for (BenchmarkType type : allTypes) {
        if (m_running[slot(type)]) return type;
    }
    return std::nullopt;
}

QString BenchmarkViewModel::runningKind() const {
    const auto type = runningType();
    return type ? benchmarkKindText(*type) : QString();
}

int BenchmarkViewModel::screen() const {
    if (isAnyRunning()) return 1;
    if (m_detailOpen) return m_detailLegacy ? 3 : 2;
    if (!m_showResults) return 0;
    return 4;
}

bool BenchmarkViewModel::hasProgress() const { return runningType().has_value(); }

double BenchmarkViewModel::progress() const {
    const auto type = runningType();
    if (!type) return 0;
    return progressFraction(*type, *m_running[slot(*type)]).value_or(0);
}

QString BenchmarkViewModel::percentLabel() const { return percentText(progress()); }

QString BenchmarkViewModel::progressLabel() const {
    const auto type = runningType();
    return type ? progressText(*type, *m_running[slot(*type)]) : QString();
}

QVariantMap BenchmarkViewModel::resultData() const {
    if (!m_showResults) return {};
    if (!m_activeType) {
        return {{"kind", QStringLiteral("all")},
                {"title", uiText("All Results")},
#if ZELKOR_HAS_AI_BENCHMARK
                {"cards", allResultCards(m_pass.cpu, m_pass.gpu, m_pass.disk,
                                         m_pass.ai ? std::optional<QVariantMap>(aiEngineCard(*m_pass.ai))
                                                   : std::nullopt,
                                         m_pass.failures)}};
#else
                {"cards", allResultCards(m_pass.cpu, m_pass.gpu, m_pass.disk, std::nullopt, m_pass.failures)}};
#endif
    }
    switch (*m_activeType) {
    case BenchmarkType::cpu: return m_cpuLast ? cpuResultData(*m_cpuLast) : QVariantMap{};
    case BenchmarkType::gpu: return m_gpuLast ? gpuResultData(*m_gpuLast) : QVariantMap{};
    case BenchmarkType::disk: return m_diskLast ? diskResultData(*m_diskLast) : QVariantMap{};
    case BenchmarkType::ai:
#if ZELKOR_HAS_AI_BENCHMARK
        return m_aiLast ? aiResultData(*m_aiLast) : QVariantMap{};
#else
        return {};
#endif
    }
    return {};
}

int BenchmarkViewModel::shareState() const {
    return static_cast<int>(m_shareStates[slot(m_activeType.value_or(BenchmarkType::cpu))]);
}

QStringList BenchmarkViewModel::volumeLabels() const {
    if (m_volumes.isEmpty()) return {};
    QStringList labels{uiText("System Default")};
    for (const Volume& volume : m_volumes) labels.append(volume.label);
    return labels;
}

void BenchmarkViewModel::setSelectedVolume(int index) {
    index = std::clamp(index, 0, static_cast<int>(m_volumes.size()));
    if (index == m_selectedVolume) return;
    m_selectedVolume = index;
    emit volumesChanged();
}

QString BenchmarkViewModel::deviceTitle() const { return deviceTitleFor(DeviceIdentity::current()); }

QString BenchmarkViewModel::deviceTitleFor(const DeviceIdentity& device) { return QString::fromStdString(device.name); }

QString BenchmarkViewModel::deviceLine() const {
    // Read where the screen is made, from the reading the runners size their teams by:
    // a screen opened inside a quota or under taskset says so before its first run.
    return deviceLineFor(DeviceIdentity::current(), MonitorKit::SystemInfo::logicalCoreCount(),
                         MonitorKit::SystemInfo::totalMemory(), BenchmarkKit::BenchmarkEnvironment::captureProcessors());
}

QString BenchmarkViewModel::deviceLineFor(const DeviceIdentity& device, int cores, std::uint64_t memoryBytes,
                                          const BenchmarkKit::BenchmarkEnvironment& processors) {
    // The overview's figure for the same memory, with its decimal point in every locale.
    const auto memory = BaseKit::ByteFormat::figure(memoryBytes, BaseKit::ByteUnits::binary);
    QString line = tr("%n cores · %1", nullptr, cores).arg(QString::fromStdString(memory));
    // The same words a limited result's cards use.
    if (const QString limit = processorLimitText(processors); !limit.isEmpty())
        line += QStringLiteral(" · ") + uiText("Runs here: %1").arg(limit);
    if (device.name == DeviceIdentity::unknownMachineName && !device.model.empty())
        line += QStringLiteral(" · ") + QString::fromStdString(device.model);
    return line;
}

void BenchmarkViewModel::setRunning(BenchmarkType kind, std::optional<RunProgress> progress) {
    const bool wasRunning = isAnyRunning();
    const auto before = runningType();
    auto& current = m_running[slot(kind)];
    const bool sameCase = current.has_value() == progress.has_value();
    current = std::move(progress);
    if (!sameCase || wasRunning != isAnyRunning() || before != runningType()) emit changed();
    emit progressChanged();
}

void BenchmarkViewModel::startBenchmark(std::optional<BenchmarkType> type) {
    // One run task at a time: the controls are on screen until a runner reports running,
    // and a second press in that moment must not start a second run beside the first.
    if (m_currentTask != 0) return;
    m_elapsedSeconds = 0;
    m_runClock.start();
    m_showResults = false;
    m_detailOpen = false;
    m_detail.clear();
    m_activeType = type;
    m_shareStates.fill(ShareState::idle);
    m_failures.clear();

    const std::uint64_t id = ++m_nextTaskId;
    RunTask task;
    task.type = type;
    // A refusal to keep awake is shown while the run goes on: the figures may still be good.
    task.keepAwakeToken = m_services.keepAwake->begin().token;
    if (type) {
        task.plan = {*type};
    } else {
        m_pass = {};
        task.plan = {BenchmarkType::cpu, BenchmarkType::gpu, BenchmarkType::disk, BenchmarkType::ai};
    }
    m_tasks.emplace(id, std::move(task));
    m_currentTask = id;
    updateElapsed();
    updateKeepAwakeFailure();
    emit changed();
    emit progressChanged();
    nextStep(id);
}

void BenchmarkViewModel::nextStep(std::uint64_t taskId) {
    auto found = m_tasks.find(taskId);
    if (found == m_tasks.end()) return;
    RunTask& task = found->second;
    if (!task.plan.empty() && !task.cancelled) {
        const BenchmarkType kind = task.plan.front();
        task.plan.pop_front();
        launchStep(taskId, kind);
        return;
    }
    finishBenchmark(taskId);
}

void BenchmarkViewModel::openComputeDevice() {
    if (m_gpuFuture.valid()) return;
    // Opening the compute device can take a while: it is done on the shared pool, and a GPU
    // step waits for it there. Only a run that needs it opens it: an OpenCL driver, once
    // loaded, stays in the process with its compiler (LLVM and Clang, some 60 MiB resident)
    // for as long as the application runs, tray included, and a visit to this screen must
    // not leave that behind.
    auto promise = std::make_shared<std::promise<std::shared_ptr<GPURunner>>>();
    m_gpuFuture = promise->get_future().share();
    BaseKit::WorkerPool::shared().post([promise, make = m_services.makeGPU, gate = m_gate] {
        std::shared_ptr<GPURunner> runner = make();
        runner->setStateObserver([gate](const GpuBenchmarkKit::GPUBenchmarkState& state) {
            const auto progress = progressOf<GPURunner>(state);
            gate->post([progress](BenchmarkViewModel& model) { model.setRunning(BenchmarkType::gpu, progress); });
        });
        promise->set_value(runner);
        gate->post([runner](BenchmarkViewModel& model) { model.m_gpu = runner; });
    });
}

void BenchmarkViewModel::launchStep(std::uint64_t taskId, BenchmarkType kind) {
    if (kind == BenchmarkType::gpu) openComputeDevice();
    if (kind == BenchmarkType::disk) {
        const int index = m_selectedVolume - 1;
        m_disk->setTargetDirectory(index >= 0 && index < m_volumes.size()
                                       ? std::optional<std::string>(m_volumes[index].path)
                                       : std::nullopt);
        // A run killed on any volume on offer left its files there: every run sweeps them all.
        std::vector<std::string> sweep{DiskRunner::defaultFolder()};
        for (const Volume& volume : std::as_const(m_volumes)) sweep.push_back(volume.path);
        // "System Default" that cannot be written falls back to the first volume on offer that can.
        m_disk->setFallbackFolders({sweep.begin() + 1, sweep.end()});
        m_disk->setSweepFolders(std::move(sweep));
    }
#if ZELKOR_HAS_AI_BENCHMARK
    auto ai = m_ai;
#endif
    benchmarkThreads().post([gate = m_gate, cpu = m_cpu, gpuFuture = m_gpuFuture, disk = m_disk,
#if ZELKOR_HAS_AI_BENCHMARK
                 ai,
#endif
                 kind, taskId] {
        StepResult result;
        switch (kind) {
        case BenchmarkType::cpu: {
            cpu->run();
            const auto state = cpu->state();
            if (const auto* done = std::get_if<BenchmarkKit::BenchmarkState::Completed>(&state.value)) {
                result = done->result;
            } else if (const auto* failed = std::get_if<BenchmarkKit::BenchmarkState::Failed>(&state.value)) {
                result = stepFailure(failed->message);
            }
            break;
        }
        case BenchmarkType::gpu: {
            // Without a compute device the runner fails at once with what to install; a Run
            // All shows that on the GPU's card rather than leaving the kind out.
            const std::shared_ptr<GPURunner> gpu = gpuFuture.get();
            gpu->run();
            const auto state = gpu->state();
            if (const auto* done = state.as<GpuBenchmarkKit::GPUBenchmarkState::Completed>()) {
                result = done->result;
            } else if (const auto* failed = state.as<GpuBenchmarkKit::GPUBenchmarkState::Failed>()) {
                result = stepFailure(failed->message);
            }
            break;
        }
        case BenchmarkType::disk: {
            disk->run();
            const auto state = disk->state();
            if (const auto* done = state.as<DiskBenchmarkKit::DiskBenchmarkState::Completed>()) {
                result = done->result;
            } else if (const auto* failed = state.as<DiskBenchmarkKit::DiskBenchmarkState::Failed>()) {
                result = stepFailure(failed->message);
            }
            break;
        }
        case BenchmarkType::ai: {
#if ZELKOR_HAS_AI_BENCHMARK
            ai->run();
            const auto state = ai->state();
            if (const auto* done = std::get_if<AIBenchmarkKit::AIBenchmarkState::Completed>(&state.value)) {
                result = done->result;
            } else if (const auto* failed = std::get_if<AIBenchmarkKit::AIBenchmarkState::Failed>(&state.value)) {
                result = stepFailure(failed->message);
            }
#else
            result = stepFailure(BaseKit::Sentence(BaseKit::RunTimeText::marked(
                "The AI benchmark is not part of this build of the application")));
#endif
            break;
        }
        }
        gate->post([taskId, kind, result = std::move(result)](BenchmarkViewModel& model) mutable {
            model.stepReturned(taskId, kind, std::move(result));
        });
    });
}

namespace {

/// A result carries the name of the machine it ran on, so that a record shown on
/// another machine (or after a hardware change) still says where it was measured.
void stampMachine(BenchmarkKit::BenchmarkEnvironment& environment) {
    if (environment.machineModel.empty()) environment.machineModel = DeviceIdentity::current().name;
}

}  // namespace

void BenchmarkViewModel::stepReturned(std::uint64_t taskId, BenchmarkType kind, StepResult result) {
    auto found = m_tasks.find(taskId);
    if (found == m_tasks.end()) return;
    RunTask& task = found->second;
    // Each completed kind is saved as soon as its runner returns, also when the run was
    // cancelled meanwhile and the runner finished before it noticed.
    const bool ownPass = taskId == m_currentTask && !task.type;
    bool done = true;
    // A runner that came back neither with a result nor with a reason, while nobody
    // cancelled, still ends its kind on screen: the kind never vanishes from a run.
    if (std::holds_alternative<std::monostate>(result) && !task.cancelled) {
        result = stepFailure(BaseKit::Sentence(
            BaseKit::RunTimeText::marked("The benchmark stopped without a result or a reason")));
    }
    if (auto* failure = std::get_if<StepFailure>(&result)) {
        if (!task.cancelled) {
            benchmarkRunLog().error(QStringLiteral("%1%2 benchmark ended without a result: %3")
                                        .arg(task.type ? QString() : QStringLiteral("Run All, "),
                                             QString::fromLatin1(journalKindName(kind)),
                                             QString::fromStdString(failure->english)));
        }
        // Shown on the list the run returns to; a cancelled run's failure is no news.
        if (!task.cancelled && taskId == m_currentTask) m_failures.append(failureLine(kind, failure->message));
        // The All view the pass ends on has the kind's card with its reason.
        if (ownPass && !task.cancelled) m_pass.failures[slot(kind)] = failure->message;
        done = false;
    } else if (auto* cpu = std::get_if<BenchmarkResult>(&result)) {
        stampMachine(cpu->environment);
        saveRunRecord(makeCPURunRecord(*cpu), *m_services.history);
        m_cpuLast = *cpu;
        if (ownPass) m_pass.cpu = *cpu;
    } else if (auto* gpu = std::get_if<GPUBenchmarkResult>(&result)) {
        stampMachine(gpu->environment);
        saveRunRecord(makeGPURunRecord(*gpu), *m_services.history);
        m_gpuLast = *gpu;
        if (ownPass) m_pass.gpu = *gpu;
    } else if (auto* disk = std::get_if<DiskBenchmarkResult>(&result)) {
        stampMachine(disk->environment);
        saveRunRecord(makeDiskRunRecord(*disk), *m_services.history);
        m_diskLast = *disk;
        if (ownPass) m_pass.disk = *disk;
#if ZELKOR_HAS_AI_BENCHMARK
    } else if (auto* ai = std::get_if<AIBenchmarkKit::AIBenchmarkResult>(&result)) {
        stampMachine(ai->environment);
        saveRunRecord(makeAIRunRecord(*ai), *m_services.history);
        m_aiLast = *ai;
        if (ownPass) m_pass.ai = *ai;
#endif
    } else {
        done = false;
    }
    if (done && task.type == kind) task.completed = true;
    if (task.cancelled) {
        finishBenchmark(taskId);
        return;
    }
    nextStep(taskId);
}

BenchmarkViewModel::StepFailure BenchmarkViewModel::stepFailure(const BaseKit::Sentence& reason) {
    return {RunTimeText::shown(reason), reason.english()};
}

bool BenchmarkViewModel::PassResults::any() const {
    const bool failed = std::any_of(failures.begin(), failures.end(), [](const QString& f) { return !f.isEmpty(); });
#if ZELKOR_HAS_AI_BENCHMARK
    return cpu || gpu || disk || ai || failed;
#else
    return cpu || gpu || disk || failed;
#endif
}

void BenchmarkViewModel::finishBenchmark(std::uint64_t taskId) {
    auto found = m_tasks.find(taskId);
    if (found == m_tasks.end()) return;
    const RunTask task = found->second;
    m_tasks.erase(found);
    if (taskId == m_currentTask) {
        stopTimer();
        m_currentTask = 0;
    }
    // Ends this run's own request; after a cancel it was ended already and this does nothing.
    m_services.keepAwake->end(task.keepAwakeToken);
    updateKeepAwakeFailure();
    if (!task.cancelled) {
        const bool complete = task.type ? task.completed : m_pass.any();
        if (complete) {
            m_showResults = true;
            m_services.reviewPrompt->recordPositiveEvent();
        }
    }
    emit changed();
    emit runFinished();
}

void BenchmarkViewModel::cancel() {
    if (m_currentTask != 0) {
        RunTask& task = m_tasks.at(m_currentTask);
        task.cancelled = true;
        m_services.keepAwake->end(task.keepAwakeToken);
        m_currentTask = 0;
    }
    m_cpu->cancel();
    if (m_gpu) m_gpu->cancel();
    m_disk->cancel();
#if ZELKOR_HAS_AI_BENCHMARK
    m_ai->cancel();
#endif
    stopTimer();
    updateKeepAwakeFailure();
    emit changed();
}

void BenchmarkViewModel::stopTimer() {
    m_timer.stop();
    if (!m_runClock.isValid()) return;
    // The time stands where the run ended, seen or not.
    const qint64 seconds = m_runClock.elapsed() / 1000;
    m_runClock.invalidate();
    if (seconds == m_elapsedSeconds) return;
    m_elapsedSeconds = seconds;
    emit progressChanged();
}

void BenchmarkViewModel::updateElapsed() {
    if (m_currentTask == 0 || !m_runClock.isValid()) {
        m_timer.stop();
        return;
    }
    const qint64 milliseconds = m_runClock.elapsed();
    if (milliseconds / 1000 != m_elapsedSeconds) {
        m_elapsedSeconds = milliseconds / 1000;
        emit progressChanged();
    }
    if (!m_onScreen) {
        m_timer.stop();
        return;
    }
    m_timer.start(static_cast<int>(1000 - milliseconds % 1000));
}

void BenchmarkViewModel::setOnScreen(bool onScreen) {
    if (onScreen == m_onScreen) return;
    m_onScreen = onScreen;
    emit onScreenChanged();
    updateElapsed();
}

void BenchmarkViewModel::updateKeepAwakeFailure() {
    const QString failure = m_currentTask != 0 ? m_services.keepAwake->failure() : QString();
    if (failure == m_keepAwakeFailure) return;
    m_keepAwakeFailure = failure;
    emit keepAwakeChanged();
}

QString BenchmarkViewModel::keepAwakeLine() const {
    if (m_keepAwakeFailure.isEmpty()) return {};
    // Written in the interface's source language like the keep-awake reasons it
    // frames, so that both come from the same catalogue.
    return uiText("本次运行期间系统可能会休眠：%1").arg(m_keepAwakeFailure);
}

void BenchmarkViewModel::dismissFailure() {
    if (m_failures.isEmpty()) return;
    m_failures.clear();
    emit changed();
}

void BenchmarkViewModel::dismissResult() {
    if (!m_showResults) return;
    m_showResults = false;
    emit changed();
}

void BenchmarkViewModel::openHistory(int row) {
    const auto& items = m_history->items();
    if (row < 0 || row >= static_cast<int>(items.size())) return;
    const BenchmarkHistoryItem& item = items[static_cast<std::size_t>(row)];
    if (const auto* run = std::get_if<BenchmarkRunRecord>(&item)) {
        m_detail = runDetailData(*run);
        m_detailLegacy = false;
    } else {
        m_detail = legacyDetailData(std::get<BenchmarkRecord>(item));
        m_detailLegacy = true;
    }
    m_detailOpen = true;
    emit changed();
}

void BenchmarkViewModel::dismissDetail() {
    if (!m_detailOpen) return;
    m_detailOpen = false;
    m_detail.clear();
    emit changed();
}

void BenchmarkViewModel::deleteHistory(int row) { m_history->remove(row); }

void BenchmarkViewModel::rebuildModuleCards() {
    struct Look {
        BenchmarkType type;
        const char* title;
        const char* icon;
        const char* color;
    };
    static const Look looks[] = {{BenchmarkType::cpu, QT_TRANSLATE_NOOP("BenchmarkView", "CPU"), "cpu", "blue"},
                                 {BenchmarkType::gpu, QT_TRANSLATE_NOOP("BenchmarkView", "GPU"), "square.on.square", "orange"},
                                 {BenchmarkType::disk, QT_TRANSLATE_NOOP("BenchmarkView", "Disk"), "internaldrive", "teal"},
                                 {BenchmarkType::ai, QT_TRANSLATE_NOOP("BenchmarkView", "AI"), "sparkles", "purple"}};
    const auto& runs = m_history->runs();
    const auto now = std::chrono::system_clock::now();
    QVariantList cards;
    for (const Look& look : looks) {
        const QString kind = benchmarkKindText(look.type);
        const auto newest = std::find_if(runs.begin(), runs.end(), [&](const auto& r) { return r.kind == kind; });
        QString score;
        QString caption = uiText("Not run");
        if (newest != runs.end()) {
            if (newest->score > 0) score = QLocale().toString(static_cast<qlonglong>(newest->score));
            const auto then = std::chrono::system_clock::time_point(
                std::chrono::milliseconds(newest->timestamp.toMSecsSinceEpoch()));
            caption = QString::fromStdString(relativeDateText(then, now, interfaceLocaleName()));
        }
        cards.append(QVariantMap{{"kind", kind},
                                 {"title", uiText(look.title)},
                                 {"icon", QString::fromLatin1(look.icon)},
                                 {"color", QString::fromLatin1(look.color)},
                                 {"score", score},
                                 {"caption", caption}});
    }
    if (cards != m_moduleCards) {
        m_moduleCards = cards;
    }
    emit modulesChanged();
}

void BenchmarkViewModel::setShareState(ShareState state, BenchmarkType type) {
    if (m_shareStates[slot(type)] == state) return;
    m_shareStates[slot(type)] = state;
    emit changed();
}

void BenchmarkViewModel::share() {
    if (!m_showResults) return;
    shareResult(m_activeType);
}

std::optional<ZelkorAPI::SubmitPayload> BenchmarkViewModel::payloadFor(std::optional<BenchmarkType> type) const {
    const DeviceIdentity& device = DeviceIdentity::current();
    ZelkorAPI::SubmitPayload payload;
    payload.model = MonitorKit::SystemInfo::modelIdentifier();
    payload.chip = device.chip;
    payload.os_version = MonitorKit::SystemInfo::operatingSystemString();
    payload.cpu_cores = device.cpuCores;
    payload.gpu_cores = device.gpuCores;
    payload.device_name = device.sharedName;
    // The processors a score was measured with are the run's, from its record: a run held
    // to four processors is shared as a four-processor score, not as the machine's.
    const auto stamp = [&payload](const std::string& version, const BenchmarkKit::BenchmarkEnvironment& environment,
                                  const std::string& thermal) {
        payload.benchmark_version = version;
        payload.low_power_mode = environment.lowPowerMode;
        payload.thermal_state = thermal;
        if (environment.activeProcessorCount > 0) payload.cpu_cores = environment.activeProcessorCount;
    };
    if (!type) {
        // A Run All shares only the results of its own pass, all four official and of
        // one version.
#if ZELKOR_HAS_AI_BENCHMARK
        const PassResults& pass = m_pass;
        if (!pass.cpu || !pass.gpu || !pass.disk || !pass.ai) return std::nullopt;
        if (!pass.cpu->isOfficial() || !pass.gpu->isOfficial() || !pass.disk->isOfficial() || !pass.ai->isOfficial()) {
            return std::nullopt;
        }
        const std::string& version = pass.cpu->benchmarkVersion;
        if (pass.gpu->benchmarkVersion != version || pass.disk->benchmarkVersion != version ||
            pass.ai->benchmarkVersion != version) {
            return std::nullopt;
        }
        payload.single_core = pass.cpu->singleCore.totalScore;
        payload.multi_core = pass.cpu->multiCore.totalScore;
        payload.gpu_score = pass.gpu->totalScore;
        payload.disk_score = pass.disk->totalScore;
        payload.ai_score = pass.ai->totalScore;
        stamp(version, pass.cpu->environment, pass.cpu->thermalState);
        return payload;
#else
        return std::nullopt;
#endif
    }
    switch (*type) {
    case BenchmarkType::cpu:
        if (!m_cpuLast || !m_cpuLast->isOfficial()) return std::nullopt;
        payload.single_core = m_cpuLast->singleCore.totalScore;
        payload.multi_core = m_cpuLast->multiCore.totalScore;
        stamp(m_cpuLast->benchmarkVersion, m_cpuLast->environment, m_cpuLast->thermalState);
        return payload;
    case BenchmarkType::gpu:
        if (!m_gpuLast || !m_gpuLast->isOfficial()) return std::nullopt;
        payload.gpu_score = m_gpuLast->totalScore;
        stamp(m_gpuLast->benchmarkVersion, m_gpuLast->environment, m_gpuLast->thermalState);
        return payload;
    case BenchmarkType::disk:
        if (!m_diskLast || !m_diskLast->isOfficial()) return std::nullopt;
        payload.disk_score = m_diskLast->totalScore;
        stamp(m_diskLast->benchmarkVersion, m_diskLast->environment, m_diskLast->thermalState);
        return payload;
    case BenchmarkType::ai:
#if ZELKOR_HAS_AI_BENCHMARK
        if (!m_aiLast || !m_aiLast->isOfficial()) return std::nullopt;
        payload.ai_score = m_aiLast->totalScore;
        stamp(m_aiLast->benchmarkVersion, m_aiLast->environment, m_aiLast->thermalState);
        return payload;
#else
        return std::nullopt;
#endif
    }
    return std::nullopt;
}

void BenchmarkViewModel::shareResult(std::optional<BenchmarkType> type) {
    const BenchmarkType field = type.value_or(BenchmarkType::cpu);
    // A press while this result is on its way is ignored rather than sending it twice.
    if (shareStateOf(field) == ShareState::sharing) return;
    const auto payload = payloadFor(type);
    if (!payload) {
        setShareState(ShareState::failed, field);
        emit shareFinished();
        return;
    }
    setShareState(ShareState::sharing, field);
    WorkThreads::network().post([gate = m_gate, submit = m_services.submit, payload = *payload, field] {
        const bool ok = !submit(payload).has_value();
        gate->post([ok, field](BenchmarkViewModel& model) {
            model.setShareState(ok ? ShareState::shared : ShareState::failed, field);
            emit model.shareFinished();
        });
    });
}

}  // namespace ZelkorPro
