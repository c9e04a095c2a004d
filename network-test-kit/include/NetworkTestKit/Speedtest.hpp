#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "NetworkTestKit/SpeedtestResult.hpp"
#include "NetworkTestKit/SpeedtestServer.hpp"
#include "NetworkTestKit/SpeedtestState.hpp"

namespace NetworkTestKit {

/// Measures latency, download and upload throughput against one server over HTTP.
///
/// `run()` blocks the calling thread for the whole run (the caller picks a worker);
/// every other member is thread-safe and may be called meanwhile, `cancel()` above
/// all. The state observer is called on the thread that changed the state (the run's
/// or the canceller's), only when the state really changed, and in the order of the
/// changes; it may read the runner but must not call `run()`. The owner keeps the
/// runner alive until every `run()` call has returned (cancel first to make that quick).
///
/// Each phase is time-boxed by `phaseTimeout`: a transfer still going when its box
/// ends is stopped and its connection reset. Both transfers are rated by one rule: the
/// bytes the server confirmed (acknowledged, for the upload; arrived, for the download),
/// read while the connection existed, over the time to the last of them; never by when
/// an answer came. A phase whose confirmed bytes stood still for more than half its box
/// fails ("the server stopped reading" / "the server stopped sending"), whether or not an
/// answer came, and so does an answer that was not 2xx. A body that ends before the
/// expected size is a failure, not a low rate. A server that lets three latency probes in
/// a row time out fails the run as unreachable.
class Speedtest {
public:
    using StateObserver = std::function<void(const SpeedtestState&)>;

    static constexpr std::int64_t defaultDownloadSizeBytes = 26'214'400;
    static constexpr std::int64_t defaultUploadSizeBytes = 8'388'608;
    static constexpr double defaultPhaseTimeout = 30;
    static constexpr int latencySamples = 10;
    /// The product's name and version, then what the requests are for.
    static std::string defaultUserAgent();

    explicit Speedtest(SpeedtestServer server);
    Speedtest(const Speedtest&) = delete;
    Speedtest& operator=(const Speedtest&) = delete;

    SpeedtestState state() const;
    std::optional<SpeedtestResult> lastResult() const;

    SpeedtestServer server() const;
    void setServer(SpeedtestServer server);
    std::int64_t downloadSizeBytes() const;
    void setDownloadSizeBytes(std::int64_t bytes);
    std::int64_t uploadSizeBytes() const;
    void setUploadSizeBytes(std::int64_t bytes);
    double phaseTimeout() const;
    void setPhaseTimeout(double seconds);
    std::string userAgent() const;
    void setUserAgent(std::string userAgent);

    void setStateObserver(StateObserver observer);

    /// Runs server information, latency, download and upload. Returns false at once,
    /// changing nothing, when a run that was not cancelled is still going on. A run
    /// that was cancelled is superseded: it stops at its next check and publishes
    /// nothing more. The outcome is `state()` and `lastResult()`.
    bool run();

    /// Reserves the next run without starting it, for a caller that starts it on another
    /// thread: a `cancel()` from now on cancels that run even before it starts. None while
    /// a run that was not cancelled is still going on.
    std::optional<std::uint64_t> reserveRun();
    /// Starts the run `reserveRun()` gave; returns false at once, changing nothing, when it
    /// was cancelled (or superseded) before it started.
    bool run(std::uint64_t ticket);

    /// Ends the current run: the state becomes idle at once, later answers of that
    /// run are dropped, and a new run may start straight away.
    void cancel();

    /// Stand-alone latency probe: three header-only requests, median in milliseconds
    /// of those answered 2xx, or -1. Needs no runner; any thread, many at once.
    /// `cancelled` is asked at least every 50 ms: once it answers true the probe sends
    /// nothing more and returns -1, so an owner that goes (a quit) is not held for the
    /// seconds a filtered server takes to time out.
    static double ping(const SpeedtestServer& server, const std::function<bool()>& cancelled = {});

private:
    class Run;
    friend class Run;

    bool isCurrent(std::uint64_t token) const;
    /// Publishes `state` when `token` is still the current run; false when superseded.
    bool publish(std::uint64_t token, const SpeedtestState& state);
    bool complete(std::uint64_t token, const SpeedtestResult& result);
    void execute(std::uint64_t token);

    mutable std::mutex m_mutex;
    // Held while a state change is stored and announced so observers see changes in
    // order; recursive so an observer may cancel.
    std::recursive_mutex m_notifyMutex;
    SpeedtestState m_state;
    std::optional<SpeedtestResult> m_lastResult;
    SpeedtestServer m_server;
    std::int64_t m_downloadSizeBytes = defaultDownloadSizeBytes;
    std::int64_t m_uploadSizeBytes = defaultUploadSizeBytes;
    double m_phaseTimeout = defaultPhaseTimeout;
    std::string m_userAgent = defaultUserAgent();
    StateObserver m_observer;
    std::atomic<std::uint64_t> m_generation{0};
    bool m_runLive = false;
};

}  // namespace NetworkTestKit
