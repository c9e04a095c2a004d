// Single-thread throughput of each CPU benchmark workload, best of three
// measurements, one line per workload: name, rate, unit (tab-separated).
//   bench_cpu_workloads [names...]            only the named workloads
//   bench_cpu_workloads --once [names...]     one measurement each instead of the best of three
//   bench_cpu_workloads --compression-input F writes the compression workload's input to F
//   bench_cpu_workloads --photo-input F       writes the photo filter's image (2048 x 2048 float32) to F
//   bench_cpu_workloads --video-frames        writes the video workload's 200 BGRA frames to stdout
//   bench_cpu_workloads --bare-sgemm          the perceptron's four products alone, in M-inf/s (one run)
//   bench_cpu_workloads --mlp-vs-bare N       "MLP Inference" and the bare products in turns, N rounds in
//                                             this one process: each round's pair and the median ratio
//                                             (goal: 0.85 or more)
// bench/cpu_workloads_vs_tools.sh puts these beside the standard tools, in interleaved rounds.

#include <cblas.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "BenchmarkKit/Benchmark.hpp"
#include "BenchmarkKit/MediaWorkloads.hpp"
#include "BenchmarkKit/BlasThreads.hpp"
#include "BenchmarkKit/BenchmarkRandom.hpp"
#include "BenchmarkKit/TextWorkloads.hpp"

using namespace BenchmarkKit;

namespace {

double bareSgemm() {
    const BlasThreadScope oneThread(1);
    const int widths[] = {512, 256, 128, 64, 10};
    BenchmarkRandom random(cpuWorkloadSeed);
    std::vector<std::vector<float>> weights, outputs;
    for (int l = 0; l < 4; ++l) {
        std::vector<float> w(static_cast<std::size_t>(widths[l]) * widths[l + 1]);
        for (float& v : w) v = random.nextFloat(-0.1f, 0.1f);
        weights.push_back(std::move(w));
        outputs.emplace_back(static_cast<std::size_t>(1000) * widths[l + 1]);
    }
    std::vector<float> input(1000 * 512);
    for (float& v : input) v = random.nextFloat(0, 1);
    double best = 0;
    for (int round = 0; round < 1; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int it = 0; it < 20; ++it) {
            const float* in = input.data();
            for (int l = 0; l < 4; ++l) {
                cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, 1000, widths[l + 1], widths[l], 1.0f, in,
                            widths[l], weights[l].data(), widths[l + 1], 0.0f, outputs[l].data(), widths[l + 1]);
                in = outputs[l].data();
            }
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, 0.02 / seconds);
    }
    return best;
}

/// The photo filter's image: the workload's generator, row-major float32.
void writePhotoInput(const char* path) {
    constexpr int side = 2048;
    std::vector<float> image(static_cast<std::size_t>(side) * side);
    BenchmarkRandom random(cpuWorkloadSeed);
    for (float& v : image) v = random.nextFloat(0, 1);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size() * sizeof(float)));
}

/// The video workload's frames as it builds them: the base pattern, then each
/// frame's one rewritten row, as raw 1920 x 1080 BGRA.
void writeVideoFrames() {
    constexpr int frames = 200;
    BenchmarkKit::VideoFrameSource source;
    for (int f = 0; f < frames; ++f) {
        const auto& bgra = source.frame(f);
        std::fwrite(bgra.data(), 1, bgra.size(), stdout);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> only;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compression-input") == 0 && i + 1 < argc) {
            const auto input = makeCompressionInput();
            std::ofstream(argv[i + 1], std::ios::binary)
                .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
            return 0;
        }
        if (std::strcmp(argv[i], "--photo-input") == 0 && i + 1 < argc) {
            writePhotoInput(argv[i + 1]);
            return 0;
        }
        if (std::strcmp(argv[i], "--video-frames") == 0) {
            writeVideoFrames();
            return 0;
        }
        if (std::strcmp(argv[i], "--once") == 0) {
            rounds = 1;
            continue;
        }
        if (std::strcmp(argv[i], "--bare-sgemm") == 0) {
            std::printf("bare sgemm\t%.4f\tM-inf/s\n", bareSgemm());
            return 0;
        }
        if (std::strcmp(argv[i], "--mlp-vs-bare") == 0 && i + 1 < argc) {
            const int rounds = std::max(1, std::atoi(argv[i + 1]));
            Benchmark::WorkloadPtr mlp;
            for (const auto& workload : Benchmark::defaultWorkloads())
                if (workload->name() == "MLP Inference") mlp = workload;
            if (!mlp) return 1;
            std::vector<double> ratios;
            for (int round = 0; round < rounds; ++round) {
                const double ours = mlp->measure().work;
                const double bare = bareSgemm();
                ratios.push_back(ours / bare);
                std::printf("round %d\tMLP %.4f\tbare %.4f\tratio %.3f\n", round + 1, ours, bare, ratios.back());
            }
            std::sort(ratios.begin(), ratios.end());
            std::printf("median ratio\t%.3f\n", ratios[ratios.size() / 2]);
            return 0;
        }
        only.insert(argv[i]);
    }
    for (const auto& workload : Benchmark::defaultWorkloads()) {
        if (!only.empty() && !only.count(workload->name())) continue;
        if (!workload->validate()) {
            std::printf("%s\tfailed\t%s\n", workload->name().c_str(), workload->unit().c_str());
            continue;
        }
        double best = 0;
        for (int round = 0; round < rounds; ++round) best = std::max(best, workload->measure().work);
        std::printf("%s\t%.4f\t%s\n", workload->name().c_str(), best, workload->unit().c_str());
        std::fflush(stdout);
    }
    return 0;
}
