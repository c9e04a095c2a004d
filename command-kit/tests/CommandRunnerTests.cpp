// Checks what a spawned program sees of its descriptors and its state in /proc.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "BaseKit/WorkerPool.hpp"
#include "CommandKit/CommandRunner.hpp"
#include "Platform/AtomicFile.hpp"
#include "Platform/ProcessStatLine.hpp"
#include "ZelkorTest/HangBound.hpp"

namespace CommandKit {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The runner never uses a shell; a test uses one as the program it runs, because a
// small script is the clearest way to make a program misbehave on purpose.
CommandResult script(const std::string& text, double timeout = 10, std::int64_t limit = CommandRunner::defaultOutputLimit,
                     double drainGrace = CommandRunner::defaultDrainGrace) {
    return CommandRunner::run("/bin/sh", {"-c", text}, timeout, limit, std::nullopt, drainGrace);
}

// std::stol stops at the first character after the digits, so a script must print the pid before
// anything else. Output without a leading number makes it throw, which fails the test.
pid_t firstLineAsPid(const std::string& text) { return static_cast<pid_t>(std::stol(text)); }

// Gone or a zombie waiting for whoever adopted it: either way it no longer runs.
bool processHasEnded(pid_t pid) {
    // An unreadable stat file is taken to mean that the process is gone.
    const auto text = Platform::readFile("/proc/" + std::to_string(pid) + "/stat");
    if (!text) return true;
    const auto line = Platform::parseProcessStatLine(*text);
    // Field 3 is the state letter. A zombie keeps its /proc entry until it is reaped, so the mere
    // presence of the entry would not prove that the process still runs. A line that cannot be
    // parsed counts as ended too.
    const auto state = line ? line->field(3) : std::nullopt;
    return !state || *state == "Z" || *state == "X";
}

// Polls because the process may be a grandchild, which waitpid cannot wait for. The state is
// looked at before the clock, so a process that is already gone gives true whatever the limit.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!processHasEnded(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// With WNOHANG, waitpid returns 0 for a child that still runs and the pid for a zombie; only a pid
// that is not our child fails with ECHILD. When it does find a zombie, this call reaps it, so a
// second call would answer differently.
bool isReaped(pid_t pid) {
    errno = 0;
    return ::waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(CommandKitRunner, EchoSucceeds) {
    const auto result = CommandRunner::run("/bin/echo", {"hi"});
    EXPECT_EQ(result.stdoutText, "hi\n");
    EXPECT_EQ(result.stderrText, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.terminationSignal);
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.trimmedStdout(), "hi");
    EXPECT_EQ(result.combinedOutput(), result.stdoutText);
    EXPECT_EQ(result.failureDescription(), std::nullopt);
}

TEST(CommandKitRunner, ArgumentsReachTheProgramUninterpreted) {
    // printf reuses its format for each further argument, so each one arrives closed by its own
    // bar. An argument that was split, expanded or run by a shell would change the expected
    // string.
    const auto result = CommandRunner::run("/usr/bin/printf", {"%s|", "$HOME", "a b", "*", "; rm -rf /"});
    EXPECT_EQ(result.stdoutText, "$HOME|a b|*|; rm -rf /|");
}

TEST(CommandKitRunner, LaunchFailuresAreReportedNotThrown) {
    struct Case {
        std::string executable;
        std::vector<std::string> arguments;
        std::string error;
    };
    // /tmp exists but is a directory, which exec refuses with a permission error even for root.
    // The last row gives the length 3 explicitly, because a string built from the bare literal
    // would end at the NUL and be a valid argument.
    const Case cases[] = {
        {"/nonexistent/zelkor-missing-tool", {}, "No such file or directory"},
        {"/tmp", {}, "Permission denied"},
        {"bin/echo", {"hi"}, "Executable path must be absolute"},
        // From the tests' working folder this would reach /bin/echo if it were resolved.
        {"../../../../../../../../../../bin/echo", {"hi"}, "Executable path must be absolute"},
        {"echo", {"hi"}, "Executable path must be absolute"},
        {"./echo", {}, "Executable path must be absolute"},
        {"", {}, "Executable path must be absolute"},
        {"/bin/echo", {std::string("a\0b", 3)}, "Argument contains a NUL byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.executable);
        const auto result = CommandRunner::run(c.executable, c.arguments);
        EXPECT_EQ(result.launchError, c.error);
        // No program ran, so there is no status to report; -1 lies outside the 0 to 255 a real
        // exit can give.
        EXPECT_EQ(result.exitCode, -1);
        EXPECT_EQ(result.stdoutText, "");
        EXPECT_EQ(result.stderrText, "");
        EXPECT_FALSE(result.timedOut);
        EXPECT_FALSE(result.outputTruncated);
        EXPECT_FALSE(result.succeeded());
        EXPECT_EQ(result.failureDescription(), result.launchError);
    }
}

TEST(CommandKitRunner, TimeOutStopsTheProgram) {
    // Stopped by the runner's signal, not waited out: sleep would have ended by itself.
    const auto result = CommandRunner::run("/bin/sleep", {"10"}, 1.0);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.outputTruncated);
    EXPECT_EQ(result.terminationSignal, SIGTERM);
    // For a program ended by a signal, exitCode repeats the signal number.
    EXPECT_EQ(result.exitCode, SIGTERM);
    EXPECT_EQ(result.failureDescription(), "Command timed out");
}

TEST(CommandKitRunner, ZeroNegativeAndNanTimeOutsStopAtOnce) {
    // NaN compares false with everything, so a check such as "timeout <= 0" alone would let it
    // through.
    for (double timeout : {0.0, -5.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(timeout);
        const auto result = CommandRunner::run("/bin/sleep", {"10"}, timeout);
        EXPECT_TRUE(result.timedOut);
        EXPECT_EQ(result.terminationSignal, SIGTERM) << "stopped, not waited out";
        EXPECT_EQ(result.failureDescription(), "Command timed out");
    }
}

TEST(CommandKitRunner, ProgramIgnoringSigtermIsKilled) {
    // An ignored signal stays ignored across fork and exec, so neither the shell nor its sleep
    // reacts to SIGTERM.
    const auto result = script("trap '' TERM; /bin/sleep 10", 0.2);
    // Reaped with its signal: a runner that gave up on it would report neither.
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.terminationSignal, SIGKILL);
    EXPECT_EQ(result.exitCode, SIGKILL);
}

TEST(CommandKitRunner, TimeOutAlsoStopsGrandchildren) {
    // The grandchild ignores SIGTERM and keeps the pipes open after its parent died.
    const auto result = script("(trap '' TERM; exec /bin/sleep 30) & echo $!; wait", 0.3);
    ASSERT_TRUE(result.timedOut);
    // exec keeps the subshell's pid, so the number printed from $! belongs to the sleep itself,
    // and its ignored SIGTERM carries over as well.
    const pid_t grandchild = firstLineAsPid(result.stdoutText);
    // Generous: a grandchild left running would sleep on for half a minute.
    EXPECT_TRUE(endsWithin(grandchild, std::chrono::seconds(20))) << "grandchild " << grandchild << " still runs";
}

TEST(CommandKitRunner, OutputLimitIsOneBudgetForBothStreams) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t limit;
        std::string out;
        std::string err;
        bool truncated;
        bool stopped;  // the program would run on: the overflow must stop it
    };
    const std::string hundred(100, 'x');
    // In the third row stdout uses 6 of the 10 bytes, which leaves 4 of the 6 on stderr: "ghij".
    // The last row fills its limit of 6 to the byte and is no truncation; only output past the
    // limit counts.
    const Case cases[] = {
        {"ten of a hundred", "printf '%s' " + hundred, 10, "xxxxxxxxxx", "", true, false},
        {"zero", "echo anything; /bin/sleep 10", 0, "", "", true, true},
        {"stdout first, stderr gets the rest", "printf abcdef; printf ghijkl >&2", 10, "abcdef", "ghij", true, false},
        {"exactly the limit", "printf abcdef", 6, "abcdef", "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = script(c.text, 10, c.limit);
        // Checked only where the program would run on. The short ones may exit by themselves
        // before a signal reaches them, so their ending is not fixed.
        if (c.stopped) {
            EXPECT_EQ(result.terminationSignal, SIGTERM) << "stopped, not waited out";
        }
        EXPECT_EQ(result.stdoutText, c.out);
        EXPECT_EQ(result.stderrText, c.err);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.outputTruncated, c.truncated);
        if (c.truncated) {
            EXPECT_EQ(result.failureDescription(), "Command output exceeded the limit");
        } else {
            EXPECT_TRUE(result.succeeded());
        }
    }
}

TEST(CommandKitRunner, LargeOutputOnBothStreamsNeverDeadlocks) {
    // Both amounts exceed the usual 64 KiB pipe buffer, so each head blocks until somebody reads.
    // A runner that read stdout to its end first would hang: the shell keeps stdout open while the
    // second head waits on stderr. NUL bytes are valid UTF-8, so the sizes survive decoding.
    const auto result = script("/usr/bin/head -c 300000 /dev/zero; /usr/bin/head -c 200000 /dev/zero >&2");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.stdoutText.size(), 300000u);
    EXPECT_EQ(result.stderrText.size(), 200000u);
    EXPECT_FALSE(result.outputTruncated);
}

TEST(CommandKitRunner, FailureTextComesFromStderrOrExitCode) {
    // The doubled backslash leaves the escape for the shell's printf to turn into a newline, which
    // is then trimmed along with the spaces.
    EXPECT_EQ(script("printf '  boom \\n' >&2; exit 3").failureDescription(), "boom");
    const auto silent = script("exit 3");
    EXPECT_EQ(silent.exitCode, 3);
    EXPECT_FALSE(silent.terminationSignal);
    EXPECT_EQ(silent.failureDescription(), "Exit code 3");
}

TEST(CommandKitRunner, InvalidUtf8BecomesReplacementCharacters) {
    // printf turns the octal escapes into raw bytes. FF gives one replacement. C0 and 80 can
    // neither of them start a sequence, so they give two. E2 82 is the valid beginning of a
    // three-byte sequence cut off by the end, so it gives one.
    const auto result = CommandRunner::run("/usr/bin/printf", {"a\\377b\\300\\200c\\342\\202"});
    // The literals are split because b and c are hex digits and would otherwise be read as part of
    // the escape before them.
    EXPECT_EQ(result.stdoutText, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD" "c\xEF\xBF\xBD");
    EXPECT_TRUE(result.succeeded());
}

TEST(CommandKitRunner, BackgroundChildHoldingPipesDelaysOnlyByDrainGrace) {
    // The run returns while the background child still holds the pipes (it is still
    // running below): the runner stopped reading after the grace instead of waiting.
    const auto result = script("/bin/sleep 20 & echo $!; exit 4", 10, CommandRunner::defaultOutputLimit, 0.3);
    // The shell's own exit code is kept although its output pipe never reached the end.
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_FALSE(result.timedOut);
    const pid_t background = firstLineAsPid(result.stdoutText);
    // Only reading stops; the program's descendants are left alone.
    EXPECT_FALSE(processHasEnded(background));
    ::kill(background, SIGKILL);
}

TEST(CommandKitRunner, EnvironmentIsReplacedOnlyWhenGiven) {
    ASSERT_EQ(::setenv("ZELKOR_INHERITED_MARKER", "from-caller", 1), 0);
    // The exact comparison below shows that nothing of the caller's environment is mixed into the
    // given one.
    const auto replaced = CommandRunner::run("/usr/bin/env", {}, 10, CommandRunner::defaultOutputLimit,
                                             Environment{{"ZELKOR_ONLY", "one value"}});
    EXPECT_EQ(replaced.stdoutText, "ZELKOR_ONLY=one value\n");

    const auto inherited = CommandRunner::run("/usr/bin/env", {});
    EXPECT_THAT(inherited.stdoutText, HasSubstr("ZELKOR_INHERITED_MARKER=from-caller\n"));
    EXPECT_THAT(inherited.stdoutText, Not(HasSubstr("ZELKOR_ONLY")));

    // An equals sign in a name would shift the border: "A=B=c" reads back as A with the value
    // "B=c".
    const auto refused = CommandRunner::run("/usr/bin/env", {}, 10, CommandRunner::defaultOutputLimit,
                                            Environment{{"A=B", "c"}});
    EXPECT_EQ(refused.launchError, "Invalid environment variable name");
    ::unsetenv("ZELKOR_INHERITED_MARKER");
}

TEST(CommandKitRunner, CombinedOutputKeepsStdoutFirst) {
    // The sleep makes stderr arrive first, so the expected order cannot come from arrival time.
    const auto result = script("printf err >&2; /bin/sleep 0.05; printf out");
    EXPECT_EQ(result.combinedOutput(), "out\nerr");
}

TEST(CommandKitRunner, ChildGetsOnlyTheStandardStreams) {
    // A descriptor the caller forgot to mark close-on-exec.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    // dup2 leaves close-on-exec off on the copy. The high number also catches a runner that closes
    // only the first few descriptors after the standard ones.
    ASSERT_EQ(::dup2(leaky, 100), 100);
    const auto result = CommandRunner::run("/bin/ls", {"/proc/self/fd"});
    ::close(100);
    ::close(leaky);
    // A set, so the order in which ls prints the names does not matter.
    std::set<std::string> entries;
    std::istringstream lines(result.stdoutText);
    for (std::string line; std::getline(lines, line);) entries.insert(line);
    // ls itself holds the directory it lists, which takes the lowest free number.
    EXPECT_EQ(entries, (std::set<std::string>{"0", "1", "2", "3"}));

    // The program resolves its own /proc/self, so this shows the child's standard input, not that
    // of the test.
    const auto input = CommandRunner::run("/usr/bin/readlink", {"/proc/self/fd/0"});
    EXPECT_EQ(input.stdoutText, "/dev/null\n");
}

TEST(CommandKitRunner, EndingsAreReportedAndEveryChildReaped) {
    struct Case {
        const char* name;
        std::string text;
        double timeout;
        int exitCode;
        std::optional<int> signal;
    };
    // Each script prints $$ first, so its pid can be checked after the run. In the timed-out row
    // exec keeps that pid, so the signal ends the very process that is checked.
    const Case cases[] = {
        {"exit status", "echo $$; exit 7", 10, 7, std::nullopt},
        {"killed by a signal", "echo $$; kill -KILL $$", 10, SIGKILL, SIGKILL},
        {"ended by its own SIGSEGV", "echo $$; kill -SEGV $$", 10, SIGSEGV, SIGSEGV},
        {"timed out", "echo $$; exec /bin/sleep 10", 0.3, SIGTERM, SIGTERM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = script(c.text, c.timeout);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.terminationSignal, c.signal);
        EXPECT_FALSE(result.succeeded());
        const pid_t pid = firstLineAsPid(result.stdoutText);
        // Asks about our child before looking at /proc: a zombie would pass the second check but
        // not this one.
        EXPECT_TRUE(isReaped(pid)) << "pid " << pid << " left as our child";
        EXPECT_TRUE(processHasEnded(pid));
    }
}

TEST(CommandKitRunner, RunAsyncMatchesRun) {
    // Writes to both streams and exits with 2, so the comparison covers more than default values.
    const std::vector<std::string> arguments{"-c", "echo out; echo err >&2; exit 2"};
    const auto expected = CommandRunner::run("/bin/sh", arguments, 10, 1000, std::nullopt, 0.5);
    EXPECT_EQ(CommandRunner::runAsync("/bin/sh", arguments, 10, 1000).get(), expected);

    // The callback captures this by reference; the get() below keeps it in scope until the result
    // has been delivered.
    std::promise<std::pair<CommandResult, std::thread::id>> delivered;
    CommandRunner::runAsync("/bin/sh", arguments, 10, 1000, std::nullopt, [&](CommandResult result) {
        delivered.set_value({std::move(result), std::this_thread::get_id()});
    });
    auto [result, thread] = delivered.get_future().get();
    EXPECT_EQ(result, expected);
    // The callback must not run on the thread that started the run.
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(CommandKitRunner, RunAsyncNeverWaitsBehindOtherWork) {
    // Every worker of the process pool is busy, and as many long programs as there
    // are processors are running.
    auto& pool = BaseKit::WorkerPool::shared();
    std::promise<void> release;
    // A shared future lets every blocked worker wait on the same release.
    std::shared_future<void> gate = release.get_future().share();
    for (std::size_t i = 0; i < pool.threadCount(); ++i) pool.post([gate] { gate.wait(); });
    std::vector<std::future<CommandResult>> longOnes;
    // hardware_concurrency may return 0 when the count is unknown; the lower bound still gives two
    // long runs.
    const unsigned processors = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < processors; ++i) longOnes.push_back(CommandRunner::runAsync("/bin/sleep", {"30"}, 10));

    // Behind the long ones it could only finish after they time out: it finishes first.
    auto quick = CommandRunner::runAsync("/bin/echo", {"through"});
    ASSERT_EQ(quick.wait_for(ZelkorTest::hangBound), std::future_status::ready);
    // A wait of zero seconds only polls. That none of the long runs is ready shows the quick one
    // did not wait for one to end.
    for (auto& run : longOnes) EXPECT_NE(run.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(quick.get().stdoutText, "through\n");

    // Frees the pool's workers, which are shared by the whole process and would otherwise stay
    // blocked.
    release.set_value();
    // The programs sleep for 30 seconds but their time-out is 10, so each one ends by time-out.
    // Collecting them here leaves no run behind for later tests.
    for (auto& run : longOnes) EXPECT_TRUE(run.get().timedOut);
}

}  // namespace
}  // namespace CommandKit
