// Loopback throughput of the speed-test engine beside the curl command-line tool,
// against the same in-process server in the same run. The engine should reach at
// least nine tenths of curl's rate in each direction; the figures are reported as
// counters (Mbps) and compared by the reader, not asserted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CommandKit/CommandRunner.hpp"
#include "LoopbackSpeedServer.hpp"
#include "NetworkTestKit/Speedtest.hpp"
#include "Platform/SecureRandom.hpp"

using NetworkTestKit::Speedtest;
using NetworkTestKit::Testing::LoopbackSpeedServer;

namespace {

constexpr std::int64_t downloadBytes = 1LL << 30;
constexpr std::int64_t uploadBytes = 512LL << 20;
const char* const curlPath = "/usr/bin/curl";

// The instance is built at the first call and kept until the program exits, so all four benchmarks
// talk to one server.
LoopbackSpeedServer& server() {
    static LoopbackSpeedServer instance(downloadBytes);
    return instance;
}

// The upload body for curl, random like the engine's, in a private temporary
// file that goes when the program ends.
struct UploadFile {
    // mkstemp overwrites the six X's in place, so after the constructor this string names the real
    // file, which the destructor unlinks.
    std::string path = "/tmp/zelkor-bench-upload-XXXXXX";
    UploadFile() {
        const int fd = ::mkstemp(path.data());
        std::vector<char> block(1 << 20);
        // The block is refilled on each pass, so the body does not repeat: 512 MiB in 1 MiB blocks
        // takes 512 passes. If mkstemp failed, the loop is skipped.
        for (std::int64_t written = 0; fd >= 0 && written < uploadBytes; written += static_cast<std::int64_t>(block.size())) {
            (void)Platform::fillSecureRandom(block.data(), block.size());
            if (::write(fd, block.data(), block.size()) < 0) break;
        }
        if (fd >= 0) ::close(fd);
    }
    ~UploadFile() { ::unlink(path.c_str()); }
};

// The file is written at the first call, which falls inside CurlUpload's first iteration. That
// lengthens the iteration's reported time but not the Mbps counter, which uses curl's own figure.
const std::string& uploadFile() {
    static const UploadFile file;
    return file.path;
}

// Discards the response body and has curl print one write-out variable, so stdout holds a bare
// number. For example, 125000000 bytes/s becomes 1e9 bits/s, reported as 1000 Mbps. Output without
// a number parses as 0.
double curlRate(const std::vector<std::string>& arguments, const char* variable) {
    std::vector<std::string> all{"-s", "-o", "/dev/null", "-H", "Cache-Control: no-cache", "-w",
                                 std::string("%{") + variable + "}"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = CommandKit::CommandRunner::run(curlPath, all, 120);
    return std::strtod(result.stdoutText.c_str(), nullptr) * 8;  // bytes/s to bits/s
}

void EngineDownload(benchmark::State& state) {
    Speedtest test(server().fileServer());
    test.setDownloadSizeBytes(downloadBytes);
    test.setPhaseTimeout(60);
    double total = 0;
    for (auto _ : state) {
        test.run();
        // A run without a result adds 0 yet still counts in the divisor, so it lowers the mean.
        total += test.lastResult() ? test.lastResult()->downloadBps : 0;
    }
    state.counters["Mbps"] = total / static_cast<double>(state.iterations()) / 1e6;
}

void CurlDownload(benchmark::State& state) {
    const std::string url = server().baseURL() + "/100mb.test";
    double total = 0;
    for (auto _ : state) total += curlRate({url}, "speed_download");
    state.counters["Mbps"] = total / static_cast<double>(state.iterations()) / 1e6;
}

void EngineUpload(benchmark::State& state) {
    Speedtest test(server().libreSpeedServer());
    // Only the upload rate is read here, so the download is set to a single byte.
    test.setDownloadSizeBytes(1);
    test.setUploadSizeBytes(uploadBytes);
    test.setPhaseTimeout(60);
    double total = 0;
    for (auto _ : state) {
        test.run();
        total += test.lastResult() ? test.lastResult()->uploadBps.value_or(0) : 0;
    }
    state.counters["Mbps"] = total / static_cast<double>(state.iterations()) / 1e6;
}

void CurlUpload(benchmark::State& state) {
    const std::string url = server().baseURL() + "/backend/empty.php";
    double total = 0;
    for (auto _ : state) {
        // The empty Expect header stops curl from announcing a large body and waiting for a 100
        // Continue reply. With --data-binary the file goes out byte for byte, newlines included.
        total += curlRate({"-H", "Expect:", "-H", "Content-Type: application/octet-stream", "--data-binary",
                           "@" + uploadFile(), url},
                          "speed_upload");
    }
    state.counters["Mbps"] = total / static_cast<double>(state.iterations()) / 1e6;
}

}  // namespace

// Real time is used because curl's work happens in a child process, which this thread's CPU time
// would miss.
BENCHMARK(EngineDownload)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlDownload)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineUpload)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlUpload)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
