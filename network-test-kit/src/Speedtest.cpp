#include "NetworkTestKit/Speedtest.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <nlohmann/json.hpp>
#include <vector>

#include "BaseKit/Product.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/SecureRandom.hpp"

namespace NetworkTestKit {

namespace {

using Clock = std::chrono::steady_clock;
using Platform::HttpClient;
using Platform::HttpEnd;
using Platform::HttpRequest;
using Platform::HttpResponse;
using Seconds = std::chrono::duration<double>;

// The information is optional: a server that does not give it at once must not hold the
// run, whose screen shows it as started, for long.
constexpr double serverInfoTimeout = 2;
constexpr double latencyResourceTimeout = 60;
constexpr double latencyTimeout = 5;
constexpr int maximumTimeoutsInARow = 3;
constexpr double pingTimeout = 3;
constexpr double pingResourceTimeout = 5;
constexpr int pingSamples = 3;
constexpr double tickInterval = 0.1;
constexpr std::size_t serverInfoLimit = 1 << 20;
constexpr std::size_t payloadChunk = 65'536;
// The client's own words for a time-out, so a phase that saw no byte at all reads
// like any other timed-out request.
constexpr const char* timeoutText = "Timeout was reached";
constexpr const char* noAnswerText = "the server did not answer the upload";
constexpr const char* stoppedReadingText = "the server stopped reading";
constexpr const char* stoppedSendingText = "the server stopped sending";
constexpr const char* unreachableText = "Server unreachable: no answer to three requests in a row";

bool isSuccess(long status) { return status >= 200 && status <= 299; }

double medianOf(std::vector<double> samples) {
    if (samples.empty()) return -1;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// Every request must reach the origin, never a cache on the way; redirects are followed.
HttpRequest speedRequest(const std::string& url, const std::optional<std::string>& userAgent) {
    HttpRequest request;
    request.url = url;
    request.userAgent = userAgent;
    request.headers = {{"Cache-Control", "no-cache, no-store"}, {"Pragma", "no-cache"}};
    request.followRedirects = true;
    return request;
}

// A transfer that ended neither by a time-out of ours nor on purpose.
bool isTransportFailure(HttpEnd end) {
    return end == HttpEnd::failed || end == HttpEnd::timedOut || end == HttpEnd::refused ||
           end == HttpEnd::tooLarge;
}

// What a transfer's confirmed bytes (acknowledged by the server for an upload, arrived
// for a download) say of its phase, by one rule for both directions: the rate is the
// bytes confirmed over the time they took; a phase whose count stood still for more than
// half its box has no rate. The box is the phase's length whatever ended the transfer:
// one that stopped short of its target (an answer came early and the server hung up, or
// the box ran out) stands still from its last confirmed byte to the box's end.
struct Judgement {
    bool stalled = false;
    double bitsPerSecond = 0;
};

Judgement judge(const Platform::HttpProgress& progress, std::int64_t target, double box, double elapsed) {
    const std::int64_t counted = std::min(progress.bytes, target);
    double pause = progress.longestPause;
    if (counted < target) pause = std::max(pause, std::max(box, elapsed) - progress.secondsToLast);
    Judgement judgement;
    judgement.stalled = pause > box / 2;
    const double seconds = progress.secondsToLast > 0 ? progress.secondsToLast : elapsed;
    if (seconds > 0) judgement.bitsPerSecond = static_cast<double>(counted) * 8 / seconds;
    return judgement;
}

double latencyOf(HttpClient& client, const std::string& url, const std::optional<std::string>& userAgent,
                 double timeout, double resourceTimeout, const std::function<bool()>& cancelled,
                 bool* timedOut = nullptr) {
    HttpRequest request = speedRequest(url, userAgent);
    request.method = "HEAD";
    request.idleTimeout = Seconds(timeout);
    request.totalTimeout = Seconds(std::min(timeout, resourceTimeout));
    const HttpResponse outcome = client.perform(request, cancelled);
    if (timedOut) *timedOut = outcome.end == HttpEnd::timedOut;
    if (outcome.end == HttpEnd::completed && isSuccess(outcome.status)) return outcome.elapsed * 1000;
    return -1;
}

// Secure random bytes, built before the upload clock starts so making them never
// counts in the upload time.
std::string randomPayload(std::int64_t count) {
    std::string body(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)), '\0');
    // A kernel that refuses leaves zeros: the server takes them all the same.
    (void)Platform::fillSecureRandom(body.data(), body.size());
    return body;
}

}  // namespace

class Speedtest::Run {
public:
    Run(Speedtest& owner, std::uint64_t token)
        : m_owner(owner), m_token(token), m_client(1), m_cancelled([this] { return !m_owner.isCurrent(m_token); }) {}

    void execute() {
        const std::optional<ServerInfo> info = fetchServerInfo();
        if (m_cancelled()) return;
        const std::optional<double> latency = measureLatency(latencySamples);
        if (!latency || m_cancelled()) return;
        const std::optional<double> download = measureDownload();
        if (!download) return;
        std::optional<double> upload;
        if (const SpeedtestServer server = m_owner.server(); server.hasUpload()) {
            upload = measureUpload(server);
            if (!upload) return;
        }
        SpeedtestResult result(*latency, *download, upload, info, m_owner.server().name(),
                               std::chrono::system_clock::now());
        m_owner.complete(m_token, result);
    }

    void fail(const std::string& message) { m_owner.publish(m_token, SpeedtestState::failed(message)); }

private:
    std::optional<ServerInfo> fetchServerInfo() {
        const SpeedtestServer server = m_owner.server();
        const auto url = server.metaURL();
        if (!url) return std::nullopt;
        HttpRequest request = speedRequest(*url, m_owner.userAgent());
        request.idleTimeout = Seconds(serverInfoTimeout);
        request.totalTimeout = Seconds(serverInfoTimeout);
        request.maximumBodyBytes = serverInfoLimit;
        const HttpResponse outcome = m_client.perform(request, m_cancelled);
        if (!outcome.received() || !isSuccess(outcome.status)) return std::nullopt;
        const nlohmann::json object = nlohmann::json::parse(outcome.body, nullptr, false);
        if (object.is_discarded() || !object.is_object()) return std::nullopt;
        auto text = [&object](const char* key, const char* fallback) {
            const auto it = object.find(key);
            return it != object.end() && it->is_string() ? it->get<std::string>() : std::string(fallback);
        };
        return ServerInfo{text("colo", "???"), text("city", "Unknown"), text("country", "??"),
                          text("asOrganization", "Cloudflare")};
    }

    // The median of the answered probes, -1 when none was answered; none when the run
    // ended here (cancelled, or the server is not there).
    std::optional<double> measureLatency(int count) {
        if (!m_owner.publish(m_token, SpeedtestState::measuringLatency())) return std::nullopt;
        std::vector<double> samples;
        // A probe never waits longer than a whole phase may last.
        const double probeTimeout = std::min(latencyTimeout, phaseBox());
        int timeoutsInARow = 0;
        for (int i = 0; i < count; ++i) {
            if (m_cancelled()) return std::nullopt;
            // The server is read again for every request: a new choice applies at once.
            const std::string url = m_owner.server().pingURL();
            bool timedOut = false;
            const double sample = latencyOf(m_client, url, m_owner.userAgent(), probeTimeout,
                                            latencyResourceTimeout, m_cancelled, &timedOut);
            if (sample >= 0) samples.push_back(sample);
            // A server that let three probes in a row time out is not there: the transfers
            // would only wait out their boxes before saying so.
            timeoutsInARow = timedOut ? timeoutsInARow + 1 : 0;
            if (timeoutsInARow == maximumTimeoutsInARow) {
                if (m_cancelled()) return std::nullopt;
                return failed(unreachableText);
            }
        }
        return medianOf(std::move(samples));
    }

    std::optional<double> measureDownload() {
        const SpeedtestServer server = m_owner.server();
        const DownloadTarget target = server.downloadTarget(m_owner.downloadSizeBytes());
        const double box = phaseBox();
        const std::int64_t expected = target.expectedBytes;
        const std::int64_t wanted = std::max<std::int64_t>(expected, 1);

        std::int64_t received = 0;
        std::int64_t lastReceived = 0;
        auto lastTick = Clock::now();
        HttpRequest request = speedRequest(target.url, m_owner.userAgent());
        // The box decides; a slow link is measured, not failed.
        request.totalTimeout = Seconds(0);
        request.timeBox = Seconds(box);
        request.maximumBodyBytes.reset();
        request.onBody = [&](const char*, std::size_t size) {
            received += std::min<std::int64_t>(static_cast<std::int64_t>(size), wanted - received);
            const auto now = Clock::now();
            const double dt = std::chrono::duration<double>(now - lastTick).count();
            if (dt >= tickInterval) {
                const double progress =
                    expected <= 0 ? 1.0 : std::min(1.0, static_cast<double>(received) / static_cast<double>(expected));
                const double rate = static_cast<double>(received - lastReceived) * 8 / std::max(dt, 0.001);
                m_owner.publish(m_token, SpeedtestState::downloading(progress, rate));
                lastTick = now;
                lastReceived = received;
            }
            return received < wanted;
        };
        const HttpResponse outcome = m_client.perform(request, m_cancelled);
        if (outcome.end == HttpEnd::cancelled || m_cancelled()) return std::nullopt;
        if (isTransportFailure(outcome.end)) return failed("Download error: " + outcome.error);
        if (outcome.end == HttpEnd::timeBox && received == 0)
            return failed(std::string("Download error: ") + timeoutText);
        if (!isSuccess(outcome.status) || outcome.elapsed <= 0)
            return failed("Download failed (HTTP " + std::to_string(outcome.status) + ")");
        if (outcome.end == HttpEnd::completed && received < wanted)
            return failed("Download incomplete (" + std::to_string(received) + " of " +
                          std::to_string(wanted) + " bytes)");
        const Judgement judgement = judge(outcome.arrived, wanted, box, outcome.elapsed);
        if (judgement.stalled) return failed(std::string("Download error: ") + stoppedSendingText);
        return judgement.bitsPerSecond;
    }

    std::optional<double> measureUpload(const SpeedtestServer& server) {
        const auto url = server.uploadURL();
        const double box = phaseBox();
        HttpRequest request = speedRequest(*url, m_owner.userAgent());
        request.method = "POST";
        request.headers.emplace_back("Content-Type", "application/octet-stream");
        request.body = randomPayload(m_owner.uploadSizeBytes());
        const std::size_t bodySize = request.body->size();
        // The box decides; a slow link is measured, not failed.
        request.totalTimeout = Seconds(0);
        request.timeBox = Seconds(box);
        if (!m_owner.publish(m_token, SpeedtestState::uploading(0, 0))) return std::nullopt;
        const HttpResponse outcome = m_client.perform(request, m_cancelled);
        if (outcome.end == HttpEnd::cancelled || m_cancelled()) return std::nullopt;
        if (isTransportFailure(outcome.end)) return failed("Upload error: " + outcome.error);
        const auto target = static_cast<std::int64_t>(bodySize);
        const std::int64_t moved = std::min(outcome.acknowledged.bytes, target);
        const bool answered = outcome.status > 0;
        if (answered && !isSuccess(outcome.status))
            return failed("Upload failed (HTTP " + std::to_string(outcome.status) + ")");
        // Without an answer there is no success to rate: a body that never left, or one the
        // server took whole and then kept silent about.
        if (!answered) {
            if (moved == 0 && target > 0) return failed(std::string("Upload error: ") + timeoutText);
            if (moved >= target) return failed(std::string("Upload error: ") + noAnswerText);
        }
        // An answer that came before the body was taken ends nothing: only the server's
        // acknowledgements tell what it took, and how long that took.
        const Judgement judgement = judge(outcome.acknowledged, target, box, outcome.elapsed);
        if (judgement.stalled) return failed(std::string("Upload error: ") + stoppedReadingText);
        if (outcome.elapsed <= 0)
            return failed("Upload failed (HTTP " + std::to_string(outcome.status) + ")");
        m_owner.publish(m_token, SpeedtestState::uploading(1, judgement.bitsPerSecond));
        return judgement.bitsPerSecond;
    }

    // A box that is not a positive number of seconds would leave a stalled server
    // waiting for ever; such a value means the default.
    double phaseBox() const {
        const double seconds = m_owner.phaseTimeout();
        return seconds > 0 && std::isfinite(seconds) ? seconds : Speedtest::defaultPhaseTimeout;
    }

    std::optional<double> failed(const std::string& message) {
        fail(message);
        return std::nullopt;
    }

    Speedtest& m_owner;
    const std::uint64_t m_token;
    HttpClient m_client;
    const std::function<bool()> m_cancelled;
};

Speedtest::Speedtest(SpeedtestServer server) : m_server(std::move(server)) {}

std::string Speedtest::defaultUserAgent() {
    return std::string(BaseKit::productName) + "/1.0 Speedtest";
}

SpeedtestState Speedtest::state() const {
    std::lock_guard lock(m_mutex);
    return m_state;
}

std::optional<SpeedtestResult> Speedtest::lastResult() const {
    std::lock_guard lock(m_mutex);
    return m_lastResult;
}

SpeedtestServer Speedtest::server() const {
    std::lock_guard lock(m_mutex);
    return m_server;
}

void Speedtest::setServer(SpeedtestServer server) {
    std::lock_guard lock(m_mutex);
    if (!(m_server == server)) m_server = std::move(server);
}

std::int64_t Speedtest::downloadSizeBytes() const {
    std::lock_guard lock(m_mutex);
    return m_downloadSizeBytes;
}

void Speedtest::setDownloadSizeBytes(std::int64_t bytes) {
    std::lock_guard lock(m_mutex);
    m_downloadSizeBytes = bytes;
}

std::int64_t Speedtest::uploadSizeBytes() const {
    std::lock_guard lock(m_mutex);
    return m_uploadSizeBytes;
}

void Speedtest::setUploadSizeBytes(std::int64_t bytes) {
    std::lock_guard lock(m_mutex);
    m_uploadSizeBytes = bytes;
}

double Speedtest::phaseTimeout() const {
    std::lock_guard lock(m_mutex);
    return m_phaseTimeout;
}

void Speedtest::setPhaseTimeout(double seconds) {
    std::lock_guard lock(m_mutex);
    m_phaseTimeout = seconds;
}

std::string Speedtest::userAgent() const {
    std::lock_guard lock(m_mutex);
    return m_userAgent;
}

void Speedtest::setUserAgent(std::string userAgent) {
    std::lock_guard lock(m_mutex);
    m_userAgent = std::move(userAgent);
}

void Speedtest::setStateObserver(StateObserver observer) {
    std::lock_guard notify(m_notifyMutex);
    std::lock_guard lock(m_mutex);
    m_observer = std::move(observer);
}

bool Speedtest::isCurrent(std::uint64_t token) const { return m_generation.load() == token; }

bool Speedtest::publish(std::uint64_t token, const SpeedtestState& state) {
    std::lock_guard notify(m_notifyMutex);
    StateObserver observer;
    {
        std::lock_guard lock(m_mutex);
        if (m_generation.load() != token) return false;
        if (m_state == state) return true;
        m_state = state;
        observer = m_observer;
    }
    if (observer) observer(state);
    return true;
}

bool Speedtest::complete(std::uint64_t token, const SpeedtestResult& result) {
    std::lock_guard notify(m_notifyMutex);
    StateObserver observer;
    const SpeedtestState state = SpeedtestState::completed(result);
    {
        std::lock_guard lock(m_mutex);
        if (m_generation.load() != token) return false;
        m_lastResult = result;
        m_state = state;
        observer = m_observer;
    }
    if (observer) observer(state);
    return true;
}

std::optional<std::uint64_t> Speedtest::reserveRun() {
    std::lock_guard lock(m_mutex);
    if (m_runLive) return std::nullopt;
    m_runLive = true;
    return ++m_generation;
}

bool Speedtest::run() {
    const auto token = reserveRun();
    if (!token) return false;
    execute(*token);
    return true;
}

bool Speedtest::run(std::uint64_t ticket) {
    if (!isCurrent(ticket)) return false;
    execute(ticket);
    return true;
}

void Speedtest::execute(std::uint64_t token) {
    {
        Run run(*this, token);
        try {
            run.execute();
        } catch (const std::exception& error) {
            // Only allocation can throw here (a huge upload body); the run fails instead.
            run.fail(std::string("Upload error: ") + error.what());
        }
    }
    std::lock_guard lock(m_mutex);
    if (m_generation.load() == token) m_runLive = false;
}

void Speedtest::cancel() {
    std::lock_guard notify(m_notifyMutex);
    StateObserver observer;
    {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_runLive = false;
        if (m_state == SpeedtestState::idle()) return;
        m_state = SpeedtestState::idle();
        observer = m_observer;
    }
    if (observer) observer(SpeedtestState::idle());
}

double Speedtest::ping(const SpeedtestServer& server, const std::function<bool()>& cancelled) {
    HttpClient client;
    const std::string url = server.pingURL();
    const std::function<bool()> ended = [&cancelled] { return cancelled && cancelled(); };
    std::vector<double> samples;
    for (int i = 0; i < pingSamples; ++i) {
        const double sample = latencyOf(client, url, std::nullopt, pingTimeout, pingResourceTimeout, ended);
        if (ended()) return -1;
        if (sample >= 0) samples.push_back(sample);
    }
    return medianOf(std::move(samples));
}

}  // namespace NetworkTestKit
