#pragma once

#include "DeviceIdentity.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ZelkorPro::ZelkorAPI {

// The client of the benchmark server's leaderboard. Both calls block the calling thread
// for the whole request (callers run them on a worker) and keep no state of their own.
// The server is reached over https only; plain http is accepted for the loopback
// interface, where the tests run their server.

/// One submission; keys are written in this order, the optional ones only when present.
struct SubmitPayload {
    std::string model;
    std::string chip;
    std::int64_t single_core = 0;
    std::int64_t multi_core = 0;
    std::int64_t gpu_score = 0;
    std::int64_t disk_score = 0;
    std::int64_t ai_score = 0;
    std::string os_version;
    std::optional<std::string> benchmark_version;
    std::optional<bool> low_power_mode;
    std::optional<std::string> thermal_state;
    std::int64_t cpu_cores = 0;
    std::int64_t gpu_cores = 0;
    std::string device_name;
};

enum class SortMetric { multiCore, singleCore, gpuScore, diskScore, aiScore };
/// "multi_core", "single_core", "gpu_score", "disk_score", "ai_score".
std::string_view wireValue(SortMetric metric);
/// Exact inverse of `wireValue`.
std::optional<SortMetric> sortMetricFrom(std::string_view text);

/// One aggregated row of the leaderboard.
struct LeaderboardEntry {
    std::string model;
    std::string chip;
    std::int64_t cpu_cores = 0;
    std::int64_t gpu_cores = 0;
    std::string device_name;
    std::int64_t median = 0;
    std::int64_t count = 0;

    /// model|cpu_cores|gpu_cores
    std::string identity() const;
    friend bool operator==(const LeaderboardEntry&, const LeaderboardEntry&) = default;
};

struct Leaderboard {
    std::optional<LeaderboardEntry> mine;
    std::vector<LeaderboardEntry> others;
};

/// Why a call failed; `message` is the text shown or logged.
struct Error {
    enum class Kind { invalidAddress, encoding, transport, timeout, badServerResponse, tooLarge, decoding };
    Kind kind = Kind::transport;
    std::string message;
};

/// Where and how long the calls go.
struct Config {
    std::string baseAddress;
    std::chrono::milliseconds submitTimeout{60'000};
    std::chrono::milliseconds queryTimeout{60'000};
    /// Larger answers are refused without being kept.
    std::size_t maxResponseBytes = 1024 * 1024;
};

/// The process-wide configuration (the build's benchmark server); tests replace it.
Config config();
void setConfig(Config config);

/// The compact JSON body of a submission.
std::string encode(const SubmitPayload& payload);
/// The answer of a leaderboard query: {"mine": entry or null or absent, "results": [...]}.
std::variant<Leaderboard, Error> decodeLeaderboard(std::string_view body);
/// base + "/api/benchmarks/leaderboard?" with the six query items in order, each value
/// percent-encoded; none when the base is not an https address (or http on loopback).
std::optional<std::string> leaderboardAddress(const std::string& base, const std::string& benchmarkVersion,
                                              SortMetric metric, int limit, const DeviceIdentity& device);

/// POSTs the payload to base + "/api/benchmarks"; succeeds only on status 200.
std::optional<Error> submit(const SubmitPayload& payload, const Config& config = ZelkorAPI::config());
/// GETs the leaderboard for the metric and version; status 200 and a valid body only.
std::variant<Leaderboard, Error> leaderboard(const std::string& benchmarkVersion, SortMetric metric, int limit,
                                             const DeviceIdentity& device, const Config& config = ZelkorAPI::config());

}  // namespace ZelkorPro::ZelkorAPI
