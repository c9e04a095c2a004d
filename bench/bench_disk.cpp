// The disk benchmark's workloads beside fio with the same block size, queue depth
// (threads with synchronous I/O), O_DIRECT and file size, in the same folder and
// the same run, in interleaved rounds. Each benchmark reports the minimum and the
// median of both sides and the ratio of the medians as counters; the reader
// compares them (within 15 % is the goal), nothing is asserted.
//
// The folder is $ZELKOR_DISK_BENCH_DIR, else the runner's default folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "CommandKit/CommandRunner.hpp"
#include "DiskBenchmarkKit/DiskBenchmark.hpp"
#include "DiskWorkloads.hpp"
#include "TestFile.hpp"

using namespace DiskBenchmarkKit;

namespace {

// 268,435,456 bytes, or 256 blocks of sequentialBlock. It sizes the file written by Scratch and is
// also fio's --size, so both sides work over the same span.
constexpr std::int64_t fileSize = 256LL << 20;
constexpr std::int64_t sequentialBlock = 1 << 20;
constexpr std::int64_t randomBlock = 4096;
// Total per random run, not per thread: runFio divides it by the number of jobs. At 4096 bytes
// each this moves 204,800,000 bytes, less than one pass over the file.
constexpr std::int64_t operations = 50'000;
const char* const fioPath = "/usr/bin/fio";

// Holds what the workloads share: the folder, our test file and the write buffer. fio's own target
// lies in the same folder, so both sides use the same file system and are removed together.
struct Scratch {
    std::string folder;
    std::optional<TestFile> file;
    AlignedBuffer pattern{static_cast<std::size_t>(sequentialBlock)};
    Scratch() {
        const char* chosen = std::getenv("ZELKOR_DISK_BENCH_DIR");
        std::string pattern_ = std::string(chosen != nullptr ? chosen : DiskBenchmark::defaultFolder()) +
                               "/zelkor-disk-bench-XXXXXX";
        // mkdtemp replaces the X's in place, hence the mutable string, and folder is set only when
        // the directory was made.
        if (::mkdtemp(pattern_.data()) != nullptr) folder = pattern_;
        pattern = makeWritePattern(sequentialBlock);
        std::string error;
        file = TestFile::create(folder, benchFilePrefix, &error);
        // Fills the whole file once, so a read benchmark selected on its own still reads written
        // blocks. The result is dropped because this pass is only preparation.
        measureSequentialWrite(&*file, pattern, fileSize, sequentialBlock);
    }
    ~Scratch() {
        // The test file is released while its folder still exists; the folder is deleted after
        // that.
        file.reset();
        std::error_code ignored;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::filesystem::remove_all(folder, ignored);
    }
};

// Built on the first call, which comes from within the first measured round, and destroyed at
// program exit. All benchmarks of a run therefore share one file.
Scratch& scratch() {
    static Scratch instance;
    return instance;
}

// Stays all zero when fio gives no usable report, and Pair then shows a ratio of 0.
struct FioFigure {
    double bytesPerSecond = 0;
    double iops = 0;
    double p50Microseconds = 0;
};

FioFigure runFio(const std::string& rw, std::int64_t block, int jobs, bool fsyncAtEnd) {
    const std::string target = scratch().folder + "/fio-target";
    // fio applies io_size to each job, so random work is split to keep the total equal to ours.
    // With 16 jobs, 50,000 / 16 = 3,125 blocks, or 12,800,000 bytes per job. The integer division
    // is exact for the depths used here (1, 4 and 16); another depth could drop a remainder.
    const std::int64_t perJobBytes =
        rw == "read" || rw == "write" ? fileSize : operations / jobs * block;
    // With psync each thread has one request in flight, so numjobs acts as the queue depth.
    // group_reporting merges the threads into one entry; without it jobs[0] below would hold only
    // the first thread's share.
    std::vector<std::string> args = {"--name=zelkor",
                                     "--filename=" + target,
                                     "--rw=" + rw,
                                     "--bs=" + std::to_string(block),
                                     "--size=" + std::to_string(fileSize),
                                     "--io_size=" + std::to_string(perJobBytes),
                                     "--direct=1",
                                     "--ioengine=psync",
                                     "--thread",
                                     "--numjobs=" + std::to_string(jobs),
                                     "--group_reporting",
                                     "--output-format=json"};
    if (fsyncAtEnd) args.push_back("--end_fsync=1");
    const auto result = CommandKit::CommandRunner::run(fioPath, args, 600);
    // With exceptions turned off, text that is not JSON yields a discarded value, which the check
    // below turns into a zero figure.
    const auto json = nlohmann::json::parse(result.stdoutText, nullptr, false);
    FioFigure figure;
    if (json.is_discarded() || !json.contains("jobs") || json["jobs"].empty()) return figure;
    const auto& job = json["jobs"][0];
    // fio reports both directions for each job. "randwrite" contains "write" and picks that side,
    // while "read" and "randread" fall to the other.
    const auto& side = job[rw.find("write") != std::string::npos ? "write" : "read"];
    figure.bytesPerSecond = side.value("bw_bytes", 0.0);
    figure.iops = side.value("iops", 0.0);
    // Completion latency is in nanoseconds, so 85,000 becomes 85 microseconds.
    if (side.contains("clat_ns") && side["clat_ns"].contains("percentile"))
        figure.p50Microseconds = side["clat_ns"]["percentile"].value("50.000000", 0.0) / 1000.0;
    return figure;
}

// Takes a copy, so sorting leaves the caller's samples in round order. Five samples give the third
// smallest; 1, 2, 3, 4 give (2 + 3) / 2 = 2.5; no samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// Rounds of ours and fio in turn; the minimum and median of each side and the
/// ratio of the medians.
void Pair(benchmark::State& state, const std::function<double()>& ours, const std::function<double()>& fio) {
    // Each side returns its own figure, which is what the counters use. The time the library
    // prints per iteration spans both sides together and is no measure of either.
    std::vector<double> a, b;
    for (auto _ : state) {
        a.push_back(ours());
        b.push_back(fio());
    }
    // Dereferencing the minimum needs at least one sample, which the fixed iteration count of the
    // registrations provides.
    state.counters["ours_min"] = *std::min_element(a.begin(), a.end());
    state.counters["ours_med"] = median(a);
    state.counters["fio_min"] = *std::min_element(b.begin(), b.end());
    state.counters["fio_med"] = median(b);
    // Above 1 means our figure is the larger: faster for throughput and operations per second, but
    // slower for latency. 0 means that fio's median was 0, not that our side was slow.
    state.counters["ratio_med"] = median(b) > 0 ? median(a) / median(b) : 0;
}

// Turns fio's bytes per second into MiB per second for the two sequential comparisons.
constexpr double mib = 1'048'576.0;

void SequentialWrite(benchmark::State& state) {
    Pair(state, [] { return measureSequentialWrite(&*scratch().file, scratch().pattern, fileSize, sequentialBlock).raw; },
         [] { return runFio("write", sequentialBlock, 1, true).bytesPerSecond / mib; });
}
void SequentialRead(benchmark::State& state) {
    Pair(state, [] { return measureSequentialRead(&*scratch().file, sequentialBlock).raw; },
         [] { return runFio("read", sequentialBlock, 1, false).bytesPerSecond / mib; });
}
void RandomRead(benchmark::State& state) {
    Pair(state, [] { return measureRandomRead(&*scratch().file, operations, randomBlock).raw; },
         [] { return runFio("randread", randomBlock, 1, false).iops; });
}
void RandomWrite(benchmark::State& state) {
    Pair(state, [] { return measureRandomWrite(&*scratch().file, scratch().pattern, operations, randomBlock).raw; },
         [] { return runFio("randwrite", randomBlock, 1, true).iops; });
}
void QueuedRandomRead(benchmark::State& state) {
    // The registered Arg value; it sets our queue depth and fio's thread count alike, so the two
    // must stay tied.
    const int depth = static_cast<int>(state.range(0));
    Pair(state, [depth] { return measureQueuedRandomRead(&*scratch().file, operations, randomBlock, depth).raw; },
         [depth] { return runFio("randread", randomBlock, depth, false).iops; });
}
void QueuedRandomWrite(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    Pair(state,
         [depth] { return measureQueuedRandomWrite(&*scratch().file, scratch().pattern, operations, randomBlock, depth).raw; },
         [depth] { return runFio("randwrite", randomBlock, depth, true).iops; });
}
void LatencyQD1(benchmark::State& state) {
    // fio runs the same job as for RandomRead, but its median completion time is read instead of
    // its rate.
    Pair(state, [] { return measureLatency(&*scratch().file, operations, randomBlock).raw; },
         [] { return runFio("randread", randomBlock, 1, false).p50Microseconds; });
}

}  // namespace

// A fixed count keeps the library from choosing its own number of rounds, so every median here
// rests on five samples per side.
BENCHMARK(SequentialWrite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SequentialRead)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RandomRead)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RandomWrite)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
// Each Arg registers a separate run, one at depth 4 and one at depth 16, with its own counters.
BENCHMARK(QueuedRandomRead)->Arg(4)->Arg(16)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QueuedRandomWrite)->Arg(4)->Arg(16)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LatencyQD1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
