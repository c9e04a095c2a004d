// One inspector update on the GUI thread with 500 process rows from a fake
// snapshot: the ranking, the row building, the merge into the table model (only
// changed cells reported) and the detail and summary figures. Goal: under 4 ms.
// At 20,000 groups (a machine of 20,000 processes), the GUI thread's own share of a
// sample and of a key typed into the filter, the ranking's work on its worker left
// out: goals no step of the GUI thread over 50 ms, and a key's answer drawn within
// 16 ms (median).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <thread>

#include "SystemInspectorScreen.hpp"

using namespace ZelkorPro;

namespace {

constexpr int rows = 500;
constexpr int population = 20'000;

MonitorKit::SensorSnapshot snapshot(int tick, int rows = rows) {
    MonitorKit::SensorSnapshot s;
    s.timestamp = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000 + tick));
    s.monotonicTime = std::chrono::steady_clock::time_point(std::chrono::seconds(10'000 + tick));
    for (int i = 0; i < rows; ++i) {
        MonitorKit::ProcessGroup g;
        g.id = "pid:" + std::to_string(1000 + i);
        g.name = "process-" + std::to_string(i);
        // Figures drift every tick, so cells change and the order moves a little.
        g.cpuFraction = 0.01 * ((i * 7 + tick * 3) % 97);
        g.footprintBytes = (static_cast<std::uint64_t>((i * 13 + tick) % 211) + 1) << 20;
        g.processCount = 1 + i % 4;
        g.members.push_back(MonitorKit::ProcessReading::make(1000 + i, g.name, g.cpuFraction, g.footprintBytes,
                                                                   g.footprintBytes, "/usr/bin/" + g.name));
        s.processGroups.push_back(std::move(g));
    }
    return s;
}

std::vector<MonitorKit::ProcessNetworkItem> traffic(int tick) {
    std::vector<MonitorKit::ProcessNetworkItem> items;
    for (int i = 0; i < rows; ++i) {
        MonitorKit::ProcessNetworkItem item;
        item.pid = 1000 + i;
        item.name = "process-" + std::to_string(i);
        item.downloadRate = ((i * 31 + tick * 17) % 3000) * 100.0;
        item.uploadRate = ((i * 11 + tick * 5) % 700) * 10.0;
        item.bytesIn = static_cast<std::uint64_t>(i) * 100'000 + static_cast<std::uint64_t>(tick) * 1000;
        item.bytesOut = static_cast<std::uint64_t>(i) * 20'000;
        if (i % 9 == 0) item.listeningPorts = {1024 + i};
        if (i % 5 == 0) item.launchdService = "unit-" + std::to_string(i) + ".service";
        items.push_back(std::move(item));
    }
    return items;
}

struct Harness {
    std::function<void(InspectorServices::Ports)> pendingScan;
    std::function<void(InspectorServices::Traffic)> pendingSample;
    std::unique_ptr<SystemInspectorScreen> screen;

    explicit Harness(InspectorDomain domain, int groups = rows) {
        InspectorServices s;
        s.scanListeningPorts = [this](auto done) { pendingScan = std::move(done); };
        s.sampleTraffic = [this](auto, auto done) { pendingSample = std::move(done); };
        s.terminatePid = [](const auto&, auto, auto) {};
        s.terminateGroup = [](const auto&, auto, auto) {};
        s.purge = [](auto) {};
        s.now = [] { return std::chrono::steady_clock::now(); };
        s.schedule = [](QObject*, auto, auto) {};
        screen = std::make_unique<SystemInspectorScreen>(std::move(s));
        screen->setLogicalCores(8);
        screen->setAppInfo([](const auto& g) { return QString::fromStdString(g.name); }, [](const auto&) { return QString(); });
        screen->setHardwareProbe({});
        screen->model()->setSelectedDomain(domain);
        screen->setSnapshots(snapshot(0, groups), std::nullopt);
        screen->appear();
        settle();
        answer(0);
        screen->select(QStringLiteral("pid:1003"));
    }
    /// Lets the GUI thread take the ranking's answers until there is none to wait for.
    void settle() {
        while (!screen->rankingSettled()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        QCoreApplication::processEvents();
    }
    void answer(int tick) {
        if (pendingScan) std::exchange(pendingScan, {})({});
        if (pendingSample) std::exchange(pendingSample, {})(traffic(tick));
    }
};

using Clock = std::chrono::steady_clock;

/// What one step cost the GUI thread: its own call and every event it handled until
/// the ranking had answered and the table stood (the waits in between left out).
struct GuiSteps {
    double total = 0;    ///< seconds of GUI-thread work
    double longest = 0;  ///< the longest single step of it (a stall)
    double latency = 0;  ///< from the step to the answer drawn, waits included
};

template <typename Act>
GuiSteps guiSteps(Harness& harness, Act act) {
    GuiSteps steps;
    const auto begun = Clock::now();
    const auto timed = [&](auto work) {
        const auto start = Clock::now();
        work();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        steps.total += took;
        steps.longest = std::max(steps.longest, took);
    };
    timed(act);
    while (!harness.screen->rankingSettled()) {
        timed([] { QCoreApplication::processEvents(); });
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    timed([] { QCoreApplication::processEvents(); });
    steps.latency = std::chrono::duration<double>(Clock::now() - begun).count();
    return steps;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

void groupTick(benchmark::State& state, InspectorDomain domain) {
    Harness harness(domain);
    std::vector<MonitorKit::SensorSnapshot> ticks;
    for (int t = 1; t <= 64; ++t) ticks.push_back(snapshot(t));
    std::size_t next = 0;
    int tick = 0;
    for (auto _ : state) {
        // Each pass is a new sample; the copies are made outside the timing, and the
        // ranking's own work on its worker is not the GUI thread's.
        auto s = ticks[next++ % ticks.size()];
        s.timestamp += std::chrono::hours(++tick);
        state.SetIterationTime(guiSteps(harness, [&] { harness.screen->setSnapshots(s, std::nullopt); }).total);
    }
    state.counters["rows"] = harness.screen->table()->rowCountProperty();
    state.counters["cells_changed_last"] = harness.screen->table()->lastMerge().changedCells;
}

void BM_InspectorUpdate_MemoryTable(benchmark::State& state) { groupTick(state, InspectorDomain::memory); }
void BM_InspectorUpdate_CPUTable(benchmark::State& state) { groupTick(state, InspectorDomain::cpu); }

void BM_InspectorUpdate_NetworkTable500(benchmark::State& state) {
    Harness harness(InspectorDomain::network);
    int tick = 0;
    std::vector<std::vector<MonitorKit::ProcessNetworkItem>> samples;
    for (int t = 1; t <= 16; ++t) samples.push_back(traffic(t));
    for (auto _ : state) {
        state.PauseTiming();
        harness.screen->model()->refresh(true);
        harness.pendingScan({});
        auto sample = std::exchange(harness.pendingSample, {});
        auto rows = samples[static_cast<std::size_t>(tick++) % samples.size()];
        state.ResumeTiming();
        sample(std::move(rows));  // stores the sample, sorts, builds and merges 500 rows
    }
    state.counters["rows"] = harness.screen->table()->rowCountProperty();
}

void report(benchmark::State& state, const std::vector<GuiSteps>& all, double rows) {
    std::vector<double> longest;
    std::vector<double> latency;
    for (const auto& steps : all) {
        longest.push_back(steps.longest);
        latency.push_back(steps.latency);
    }
    state.counters["gui_step_max_ms"] = 1000 * *std::max_element(longest.begin(), longest.end());
    state.counters["gui_step_median_ms"] = 1000 * median(longest);
    state.counters["latency_median_ms"] = 1000 * median(latency);
    state.counters["latency_max_ms"] = 1000 * *std::max_element(latency.begin(), latency.end());
    state.counters["rows"] = rows;
}

// One sample per iteration, as the monitor delivers it (shared, made on its loop thread, a
// later hour each time so no figure repeats), with the GUI thread's steps reported.
template <typename Next>
void runSamples(benchmark::State& state, Harness& harness, Next next) {
    std::vector<GuiSteps> all;
    int tick = 0;
    for (auto _ : state) {
        MonitorKit::SensorSnapshot s = next(tick);
        s.timestamp += std::chrono::hours(++tick);
        auto shared = std::make_shared<const MonitorKit::SensorSnapshot>(std::move(s));
        const auto steps = guiSteps(harness, [&] { harness.screen->setSnapshots(shared, std::nullopt); });
        state.SetIterationTime(steps.total);
        all.push_back(steps);
    }
    report(state, all, harness.screen->table()->rowCountProperty());
}

void BM_InspectorSample_20000(benchmark::State& state) {
    Harness harness(InspectorDomain::memory, population);
    std::vector<MonitorKit::SensorSnapshot> ticks;
    for (int t = 1; t <= 4; ++t) ticks.push_back(snapshot(t, population));
    runSamples(state, harness, [&](int tick) { return ticks[static_cast<std::size_t>(tick) % ticks.size()]; });
}

/// A machine whose 20,000 processes are one application's (a terminal's scope running a
/// build, a browser), with that application selected: the detail panel shows it.
MonitorKit::SensorSnapshot crowdedApplication(int tick) {
    auto s = snapshot(tick, 20);
    MonitorKit::ProcessGroup g;
    g.id = "app:org.example.Crowd";
    g.name = "Crowd";
    g.applicationId = "org.example.Crowd";
    g.cpuFraction = 0.5 + 0.01 * (tick % 7);
    g.footprintBytes = (static_cast<std::uint64_t>(tick % 5) + 100) << 20;
    g.processCount = population;
    for (int i = 0; i < population; ++i) {
        g.members.push_back(MonitorKit::ProcessReading::make(50'000 + i, "worker-" + std::to_string(i), 0, 1 << 20,
                                                             1 << 20, "/usr/bin/worker", g.applicationId));
        g.members.back().startTicks = 1000;
    }
    s.processGroups.insert(s.processGroups.begin(), std::move(g));
    return s;
}

void BM_InspectorSample_SelectedApplicationOf20000(benchmark::State& state) {
    Harness harness(InspectorDomain::memory, 20);
    std::vector<std::shared_ptr<const MonitorKit::SensorSnapshot>> ticks;
    for (int t = 1; t <= 4; ++t) ticks.push_back(std::make_shared<const MonitorKit::SensorSnapshot>(crowdedApplication(t)));
    harness.screen->setSnapshots(ticks.front(), std::nullopt);
    harness.settle();
    harness.screen->select(QStringLiteral("app:org.example.Crowd"));
    harness.settle();
    runSamples(state, harness, [&](int tick) { return *ticks[static_cast<std::size_t>(tick) % ticks.size()]; });
    state.counters["detail"] = harness.screen->hasDetail() ? 1 : 0;
}

void BM_InspectorFilterKey_20000(benchmark::State& state) {
    Harness harness(InspectorDomain::memory, population);
    // A name typed and taken back key by key, as a user narrows the list.
    const QString word = QStringLiteral("process-1234");
    std::vector<GuiSteps> all;
    int key = 0;
    for (auto _ : state) {
        const int length = key % (2 * word.size());
        const QString query = word.left(length <= word.size() ? length : 2 * word.size() - length);
        ++key;
        const auto steps = guiSteps(harness, [&] { harness.screen->model()->setSearchQuery(query); });
        state.SetIterationTime(steps.total);
        all.push_back(steps);
    }
    report(state, all, harness.screen->table()->rowCountProperty());
}

}  // namespace

BENCHMARK(BM_InspectorSample_20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_InspectorSample_SelectedApplicationOf20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_InspectorFilterKey_20000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(48);
BENCHMARK(BM_InspectorUpdate_MemoryTable)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorUpdate_CPUTable)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorUpdate_NetworkTable500)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
