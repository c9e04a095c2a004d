// One inspector update on the GUI thread with 500 process rows from a fake
// snapshot: the ranking, the row building, the merge into the table model (only
// changed cells reported) and the detail and summary figures. Goal: under 4 ms.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>

#include "SystemInspectorScreen.hpp"

using namespace ZelkorPro;

namespace {

constexpr int rows = 500;

MonitorKit::SensorSnapshot snapshot(int tick) {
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

    explicit Harness(InspectorDomain domain) {
        InspectorServices s;
        s.scanListeningPorts = [this](auto done) { pendingScan = std::move(done); };
        s.sampleTraffic = [this](auto, auto done) { pendingSample = std::move(done); };
        s.terminatePid = [](auto, auto, auto, auto) {};
        s.terminateGroup = [](const auto&, auto, auto) {};
        s.purge = [](auto) {};
        s.now = [] { return std::chrono::steady_clock::now(); };
        s.schedule = [](QObject*, auto, auto) {};
        screen = std::make_unique<SystemInspectorScreen>(std::move(s));
        screen->setLogicalCores(8);
        screen->setAppInfo([](const auto& g) { return QString::fromStdString(g.name); }, [](const auto&) { return QString(); });
        screen->setHardwareProbe({});
        screen->model()->setSelectedDomain(domain);
        screen->setSnapshots(snapshot(0), std::nullopt);
        screen->appear();
        answer(0);
        screen->select(QStringLiteral("pid:1003"));
    }
    void answer(int tick) {
        if (pendingScan) std::exchange(pendingScan, {})({});
        if (pendingSample) std::exchange(pendingSample, {})(traffic(tick));
    }
};

void groupTick(benchmark::State& state, InspectorDomain domain) {
    Harness harness(domain);
    std::vector<MonitorKit::SensorSnapshot> ticks;
    for (int t = 1; t <= 64; ++t) ticks.push_back(snapshot(t));
    std::size_t next = 0;
    int tick = 0;
    for (auto _ : state) {
        // Each pass is a new sample; the copies are made outside the timing.
        state.PauseTiming();
        auto s = ticks[next++ % ticks.size()];
        s.timestamp += std::chrono::hours(++tick);
        state.ResumeTiming();
        harness.screen->setSnapshots(s, std::nullopt);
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

}  // namespace

BENCHMARK(BM_InspectorUpdate_MemoryTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorUpdate_CPUTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InspectorUpdate_NetworkTable500)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
