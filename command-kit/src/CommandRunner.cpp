#include "CommandKit/CommandRunner.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "ChildProcess.hpp"
#include "Platform/WorkerPool.hpp"
#include "Utf8Decoding.hpp"

namespace CommandKit::CommandRunner {

namespace {

constexpr std::size_t readChunkSize = 16'384;
constexpr double killDelay = 0.5;     // SIGTERM → SIGKILL
constexpr double giveUpDelay = 3.0;   // SIGTERM → stop waiting for the program
constexpr int pollMilliseconds = 20;
constexpr auto napWithoutPipes = std::chrono::milliseconds(5);

double secondsNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double nonNegative(double seconds) { return std::isnan(seconds) || seconds < 0 ? 0.0 : seconds; }

struct Stream {
    UniqueFd fd;
    std::string bytes;
};

struct Budget {
    std::int64_t limit;
    bool truncated = false;
};

// Empties one pipe as far as it goes right now. Bytes past the shared budget are
// still read, so a chatty program never blocks on a full pipe, but they are dropped.
void drain(Stream& stream, const Stream& other, Budget& budget) {
    std::array<char, readChunkSize> chunk;
    for (;;) {
        const ssize_t n = ::read(stream.fd.get(), chunk.data(), chunk.size());
        if (n > 0) {
            const std::int64_t used = static_cast<std::int64_t>(stream.bytes.size() + other.bytes.size());
            const std::int64_t allowed = budget.limit - used;
            if (allowed > 0) stream.bytes.append(chunk.data(), static_cast<std::size_t>(std::min<std::int64_t>(allowed, n)));
            if (n > allowed) budget.truncated = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        stream.fd.reset();  // end of file, or an error that makes the pipe useless
        return;
    }
}

}  // namespace

CommandResult run(const std::string& executable, const std::vector<std::string>& arguments, double timeout,
                  std::int64_t outputLimit, const std::optional<Environment>& environment, double drainGrace) {
    CommandResult result;
    auto launch = ChildProcess::start(executable, arguments, environment);
    if (!launch.child) {
        result.launchError = std::move(launch.error);
        return result;
    }
    ChildProcess& child = *launch.child;
    Stream output{std::move(launch.stdoutRead), {}};
    Stream error{std::move(launch.stderrRead), {}};
    Budget budget{outputLimit};

    const double deadline = secondsNow() + nonNegative(timeout);
    const double grace = nonNegative(drainGrace);
    bool terminationRequested = false;
    bool killed = false;
    bool gaveUp = false;
    double terminationTime = 0;
    std::optional<double> exitTime;

    for (;;) {
        if (output.fd.valid()) drain(output, error, budget);
        if (error.fd.valid()) drain(error, output, budget);

        const bool running = child.running();
        if (!running && !exitTime) exitTime = secondsNow();
        if (!output.fd.valid() && !error.fd.valid() && !running) break;

        const double now = secondsNow();
        if (running) {
            if (!terminationRequested && (now >= deadline || budget.truncated)) {
                // Only the deadline counts as a time-out; an overflow stops the program too.
                if (now >= deadline) result.timedOut = true;
                child.signalGroup(SIGTERM);
                terminationRequested = true;
                terminationTime = now;
            } else if (terminationRequested) {
                if (killed && now - terminationTime >= giveUpDelay) {
                    gaveUp = true;
                    break;
                }
                if (!killed && now - terminationTime >= killDelay) {
                    child.signalGroup(SIGKILL);
                    killed = true;
                }
            }
        } else if (now - *exitTime >= grace) {
            break;
        }

        std::array<pollfd, 2> fds{};
        nfds_t count = 0;
        if (output.fd.valid()) fds[count++] = {output.fd.get(), POLLIN, 0};
        if (error.fd.valid()) fds[count++] = {error.fd.get(), POLLIN, 0};
        if (count == 0) {
            std::this_thread::sleep_for(napWithoutPipes);
        } else {
            ::poll(fds.data(), count, pollMilliseconds);
        }
    }

    output.fd.reset();
    error.fd.reset();

    // A stopped run must not leave part of itself behind: descendants that survived
    // SIGTERM or outlived the program go too. The leader is still unreaped here, so
    // the group id cannot belong to anyone else.
    if (terminationRequested) child.signalGroup(SIGKILL);

    if (gaveUp) {
        child.abandon();
        result.exitCode = -1;
    } else {
        child.reap();
        result.exitCode = child.exitCode();
        result.terminationSignal = child.terminationSignal();
    }
    result.outputTruncated = budget.truncated;
    result.stdoutText = decodeUtf8Lossy(output.bytes);
    result.stderrText = decodeUtf8Lossy(error.bytes);
    return result;
}

std::future<CommandResult> runAsync(const std::string& executable, const std::vector<std::string>& arguments,
                                    double timeout, std::int64_t outputLimit,
                                    const std::optional<Environment>& environment) {
    auto promise = std::make_shared<std::promise<CommandResult>>();
    auto future = promise->get_future();
    runAsync(executable, arguments, timeout, outputLimit, environment,
             [promise](CommandResult result) { promise->set_value(std::move(result)); });
    return future;
}

void runAsync(const std::string& executable, const std::vector<std::string>& arguments, double timeout,
              std::int64_t outputLimit, const std::optional<Environment>& environment,
              std::function<void(CommandResult)> completion) {
    Platform::WorkerPool::shared().post(
        [executable, arguments, timeout, outputLimit, environment, completion = std::move(completion)] {
            auto result = run(executable, arguments, timeout, outputLimit, environment, defaultDrainGrace);
            if (completion) completion(std::move(result));
        });
}

}  // namespace CommandKit::CommandRunner
