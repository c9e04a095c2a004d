// Runs the CPU benchmark twice with the default workloads and prints each
// workload's scores and the pass totals side by side, with the spread of the
// two runs, so the stability of the scores can be read off one report.
// Usage: bench_cpu_runs [multi-core threads, 0 for all processors] [category, e.g. "Floating point"]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchmarkKit/Benchmark.hpp"

using namespace BenchmarkKit;

namespace {

// Divides the gap by the mean of the two values, so the order of the arguments doesn't matter: 95
// and 105 give 10 / 100 = 0.10. Two zeros give 0 instead of a division by zero.
double relativeDifference(double a, double b) {
    const double mean = (a + b) / 2;
    return mean > 0 ? std::fabs(a - b) / mean : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<int> threads;
    // atoi turns text that isn't a number into 0, so such text, 0 and negative counts all leave
    // the option empty.
    if (argc > 1 && std::atoi(argv[1]) > 0) threads = std::atoi(argv[1]);
    std::vector<Benchmark::WorkloadPtr> workloads;
    // The category has to match the whole text; an unknown one leaves the list empty.
    for (const auto& w : Benchmark::defaultWorkloads())
        if (argc < 3 || workloadCategoryText(w->category()) == argv[2]) workloads.push_back(w);
    BenchmarkResult results[2];
    double seconds[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        // Each run gets its own Benchmark, but both share the same workload objects through their
        // pointers.
        Benchmark bench(workloads, threads);
        const auto start = std::chrono::steady_clock::now();
        bench.run();
        seconds[run] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A run without a result ends the program before any of the table is printed.
        if (!bench.lastResult()) {
            std::fprintf(stderr, "run %d did not complete\n", run + 1);
            return 1;
        }
        results[run] = *bench.lastResult();
    }
    std::printf("%-26s %-6s %10s %10s %8s %8s %8s\n", "workload", "pass", "score 1", "score 2", "diff", "cv 1",
                "cv 2");
    bool steady = true;
    for (int pass = 0; pass < 2; ++pass) {
        const auto& a = pass == 0 ? results[0].singleCore : results[0].multiCore;
        const auto& b = pass == 0 ? results[1].singleCore : results[1].multiCore;
        // Rows are paired by position, up to the end of the shorter list, and take their name from
        // the first run.
        for (std::size_t i = 0; i < a.workloads.size() && i < b.workloads.size(); ++i) {
            const double diff = relativeDifference(static_cast<double>(a.workloads[i].score),
                                                   static_cast<double>(b.workloads[i].score));
            std::printf("%-26s %-6s %10lld %10lld %7.2f%% %7.2f%% %7.2f%%\n", a.workloads[i].name.c_str(),
                        pass == 0 ? "single" : "multi", static_cast<long long>(a.workloads[i].score),
                        static_cast<long long>(b.workloads[i].score), diff * 100, a.workloads[i].sampleCV * 100,
                        b.workloads[i].sampleCV * 100);
            // A difference equal to the limit already counts as unsteady. One such workload in
            // either pass settles the verdict; categories and totals have no say in it.
            if (!(diff < officialSampleCVLimit)) steady = false;
        }
        for (const auto& [category, score] : a.perCategory) {
            // A category absent from the second run counts as 0, so a score of 100 shows 100 / 50
            // = 200%.
            const auto other = b.perCategory.count(category) ? b.perCategory.at(category) : 0;
            std::printf("%-26s %-6s %10lld %10lld %7.2f%%\n", std::string(workloadCategoryText(category)).c_str(),
                        pass == 0 ? "single" : "multi", static_cast<long long>(score), static_cast<long long>(other),
                        relativeDifference(static_cast<double>(score), static_cast<double>(other)) * 100);
        }
        std::printf("%-26s %-6s %10lld %10lld\n", "total", pass == 0 ? "single" : "multi",
                    static_cast<long long>(a.totalScore), static_cast<long long>(b.totalScore));
    }
    std::printf("run time: %.1f s and %.1f s; thermal %s / %s; official %d / %d\n", seconds[0], seconds[1],
                results[0].thermalState.c_str(), results[1].thermalState.c_str(), results[0].isOfficial(),
                results[1].isOfficial());
    std::printf("scores of the two runs %s within 5%% of each other\n", steady ? "are" : "are NOT");
    // An unsteady pair still exits with 0: the verdict is only in the printed text.
    return 0;
}
