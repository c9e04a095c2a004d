#pragma once

#include <chrono>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace NetworkTestKit {

/// What a server's information answer says about where the client is served from.
struct ServerInfo {
    std::string colo;
    std::string city;
    std::string country;
    std::string asOrganization;

    /// "asOrganization city (colo)"; the country is not part of it.
    std::string displayString() const;

    friend bool operator==(const ServerInfo&, const ServerInfo&) = default;

    nlohmann::json toJson() const;
    /// Requires all four keys as strings.
    static std::optional<ServerInfo> fromJson(const nlohmann::json& object);
};

/// The figures of one finished run.
struct SpeedtestResult {
    /// Milliseconds; -1 when no latency sample succeeded.
    double latencyMs = -1;
    /// Bits per second.
    double downloadBps = 0;
    /// Bits per second; absent when the server takes no uploads, so a download-only
    /// run is never mistaken for a measured upload of zero.
    std::optional<double> uploadBps;
    std::chrono::system_clock::time_point timestamp;
    std::optional<ServerInfo> server;
    std::string serverName;

    SpeedtestResult() = default;
    SpeedtestResult(double latencyMs, double downloadBps, std::optional<double> uploadBps,
                    std::optional<ServerInfo> server, std::string serverName,
                    std::chrono::system_clock::time_point timestamp)
        : latencyMs(latencyMs),
          downloadBps(downloadBps),
          uploadBps(uploadBps),
          timestamp(timestamp),
          server(std::move(server)),
          serverName(std::move(serverName)) {}

    friend bool operator==(const SpeedtestResult&, const SpeedtestResult&) = default;

    /// Megabits per second with 0, 1 or 2 decimals ("123 Mbps", "12.3 Mbps",
    /// "1.23 Mbps"); always a decimal point, whatever the process locale.
    static std::string formatBps(double bps);
    /// "—" for a negative value, else "9.5 ms" below 10 and "24 ms" from 10 on;
    /// locale-independent like formatBps.
    static std::string formatLatencyMs(double milliseconds);
};

}  // namespace NetworkTestKit
