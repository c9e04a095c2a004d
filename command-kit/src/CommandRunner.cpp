// CommandKit is where programs are spawned: reading their pipes is its job.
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

#include "ChildProcess.hpp"
#include "CommandThreads.hpp"
#include "Utf8Decoding.hpp"

namespace CommandKit::CommandRunner {

namespace {

// One read takes a whole default-sized pipe (64 KiB) at once.
constexpr std::size_t readChunkSize = 65'536;
constexpr double killDelay = 0.5;     // SIGTERM → SIGKILL
constexpr double giveUpDelay = 3.0;   // SIGTERM → stop waiting for the program
// Without an exit descriptor only a look at the child tells that it ended, so the
// wait is cut into short slices.
constexpr double blindSlice = 0.02;
constexpr double blindSliceWithoutPipes = 0.005;
// The poll is woken by the pipes and the exit descriptor; this only bounds how long a
// clock step could delay a deadline.
constexpr double longestWait = 1.0;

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
// A short read means the pipe was empty a moment ago, so the next poll, not another
// read, says when to go on.
void drain(Stream& stream, const Stream& other, Budget& budget) {
    // Made on a thread's first read: a thread_local array would lie in the static TLS
    // block, which glibc zero-fills, and so keeps resident, in every thread of the process.
    static thread_local std::unique_ptr<char[]> ownChunk(new char[readChunkSize]);
    char* const chunk = ownChunk.get();
    for (;;) {
        const ssize_t n = ::read(stream.fd.get(), chunk, readChunkSize);
        const std::int64_t used = static_cast<std::int64_t>(stream.bytes.size() + other.bytes.size());
        const std::int64_t allowed = budget.limit - used;
        if (n > 0 && allowed > 0) {
            stream.bytes.append(chunk, static_cast<std::size_t>(std::min<std::int64_t>(allowed, n)));
        }
        if (n > 0) {
            if (n > allowed) budget.truncated = true;
            if (static_cast<std::size_t>(n) < readChunkSize) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        stream.fd.reset();  // end of file, or an error that makes the pipe useless
        return;
    }
}

int millisecondsUntil(double moment, double now, double cap) {
    const double wait = std::clamp(moment - now, 0.0, cap);
    return static_cast<int>(std::ceil(wait * 1000.0));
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
    const int exitFd = child.exitDescriptor();

    const double deadline = secondsNow() + nonNegative(timeout);
    const double grace = nonNegative(drainGrace);
    bool terminationRequested = false;
    bool killed = false;
    bool gaveUp = false;
    bool running = true;
    bool lookAtChild = true;
    double terminationTime = 0;
    double exitTime = 0;
    std::array<pollfd, 3> fds{};
    bool outputReady = true;
    bool errorReady = true;

    for (;;) {
        if (outputReady && output.fd.valid()) drain(output, error, budget);
        if (errorReady && error.fd.valid()) drain(error, output, budget);

        if (running && (lookAtChild || exitFd < 0)) {
            running = child.running();
            lookAtChild = false;
            if (!running) exitTime = secondsNow();
        }
        if (!output.fd.valid() && !error.fd.valid() && !running) break;

        const double now = secondsNow();
        double wakeAt;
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
            wakeAt = !terminationRequested ? deadline : terminationTime + (killed ? giveUpDelay : killDelay);
        } else {
            if (now - exitTime >= grace) break;
            wakeAt = exitTime + grace;
        }

        nfds_t count = 0;
        int outputSlot = -1;
        int errorSlot = -1;
        int exitSlot = -1;
        if (output.fd.valid()) {
            outputSlot = static_cast<int>(count);
            fds[count++] = {output.fd.get(), POLLIN, 0};
        }
        if (error.fd.valid()) {
            errorSlot = static_cast<int>(count);
            fds[count++] = {error.fd.get(), POLLIN, 0};
        }
        if (running && exitFd >= 0) {
            exitSlot = static_cast<int>(count);
            fds[count++] = {exitFd, POLLIN, 0};
        }
        double cap = longestWait;
        if (running && exitFd < 0) cap = count == 0 ? blindSliceWithoutPipes : blindSlice;
        const int ready = ::poll(fds.data(), count, millisecondsUntil(wakeAt, now, cap));
        if (ready < 0) {
            // EINTR and friends: look at everything again.
            outputReady = errorReady = lookAtChild = true;
            continue;
        }
        outputReady = outputSlot >= 0 && fds[static_cast<std::size_t>(outputSlot)].revents != 0;
        errorReady = errorSlot >= 0 && fds[static_cast<std::size_t>(errorSlot)].revents != 0;
        lookAtChild = exitSlot >= 0 && fds[static_cast<std::size_t>(exitSlot)].revents != 0;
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
    result.stdoutText = decodeUtf8Lossy(std::move(output.bytes));
    result.stderrText = decodeUtf8Lossy(std::move(error.bytes));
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
    auto shared = std::make_shared<std::function<void(CommandResult)>>(std::move(completion));
    const bool queued = CommandThreads::shared().post([executable, arguments, timeout, outputLimit, environment, shared] {
        auto result = run(executable, arguments, timeout, outputLimit, environment, defaultDrainGrace);
        if (*shared) (*shared)(std::move(result));
    });
    if (!queued) {
        // Not one thread could be started: the program never ran, and the caller still
        // hears about it exactly once.
        CommandResult result;
        result.launchError = "No thread available to run the command";
        if (*shared) (*shared)(std::move(result));
    }
}

}  // namespace CommandKit::CommandRunner
