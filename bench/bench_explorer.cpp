#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>

#include "BaseKit/WorkerPool.hpp"
#include "DiskAnalyzerKit/DiskAnalyzer.hpp"

using namespace DiskAnalyzerKit;

namespace {

// The folder to list; /usr unless ZELKOR_BENCH_SIZE_PATH names another.
std::string listedPath() {
    const char* path = std::getenv("ZELKOR_BENCH_SIZE_PATH");
    return path != nullptr && path[0] == '/' ? path : "/usr";
}

// Stands in for the GUI thread: the benchmark thread runs what the analyzer hands back.
class OwnerQueue final : public BaseKit::Executor {
  public:
    void post(Task task) override {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        m_ready.notify_one();
    }
    void runOne() {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_ready.wait(lock, [&] { return !m_tasks.empty(); });
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Task> m_tasks;
};

}  // namespace

// From the explorer's request to the first full listing on screen: every child of the
// folder sized, through the analyzer exactly as the space explorer asks for it (a
// forced scan, so the cache never answers).
static void BM_FirstFullListing(benchmark::State& state) {
    const std::string path = listedPath();
    OwnerQueue owner;
    DiskAnalyzer analyzer(owner, BaseKit::WorkerPool::shared());
    for (auto _ : state) {
        bool done = false;
        analyzer.scan(path, true, true, [&] { done = true; });
        while (!done) owner.runOne();
        benchmark::DoNotOptimize(analyzer.totalSize());
    }
    state.counters["entries"] = static_cast<double>(analyzer.totalFiles());
    state.counters["bytes"] = static_cast<double>(analyzer.totalSize());
    state.SetLabel(path);
}
BENCHMARK(BM_FirstFullListing)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK_MAIN();
