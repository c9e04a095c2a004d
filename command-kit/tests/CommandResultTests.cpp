/*
 * Builds results by hand, with no program started, and checks the verdict and texts derived from
 * them. One table sets several failure marks on a single result to pin which of them gets
 * described. The last test covers trimming and the joining of the two output texts.
 */
#include <gtest/gtest.h>

#include "CommandKit/CommandResult.hpp"

namespace CommandKit {
namespace {

CommandResult exited(int code, std::string out = {}, std::string err = {}) {
    CommandResult result;
    result.exitCode = code;
    result.stdoutText = std::move(out);
    result.stderrText = std::move(err);
    return result;
}

TEST(CommandKitResult, FailureDescriptionFollowsPrecedence) {
    struct Case {
        const char* name;
        CommandResult result;
        std::optional<std::string> expected;
    };
    auto launchFailed = exited(-1);
    launchFailed.launchError = "No such file or directory";
    launchFailed.timedOut = true;
    // Exit code, stderr text, time-out and truncation all compete here. The time-out has to win,
    // so "terminated" must not show up.
    auto timedOut = exited(15, {}, "terminated");
    timedOut.timedOut = true;
    timedOut.outputTruncated = true;
    auto truncated = exited(0);
    truncated.outputTruncated = true;
    auto signalled = exited(9);
    signalled.terminationSignal = 9;

    const Case cases[] = {
        {"success", exited(0, "out", "warning"), std::nullopt},
        {"launch error first", launchFailed, "No such file or directory"},
        {"time-out before truncation", timedOut, "Command timed out"},
        {"truncation", truncated, "Command output exceeded the limit"},
        {"trimmed stderr", exited(3, "ignored", "  boom \n"), "boom"},
        {"unicode space trimmed", exited(3, {}, "\xE3\x80\x80\xC2\x85 boom\xE2\x80\xA8\t"), "boom"},
        {"blank stderr", exited(3, {}, " \n\t"), "Exit code 3"},
        {"negative exit code", exited(-1), "Exit code -1"},
        {"signal", signalled, "Exit code 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.failureDescription(), c.expected);
        // Ties the two methods together: a description exists exactly when the run did not
        // succeed.
        EXPECT_EQ(c.result.succeeded(), !c.expected.has_value());
    }
}

TEST(CommandKitResult, SignalAloneIsAFailure) {
    auto result = exited(0);
    result.terminationSignal = 15;
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(result.failureDescription(), "Exit code 0");
}

TEST(CommandKitResult, TrimmedStdoutAndCombinedOutput) {
    EXPECT_EQ(exited(0, "\n \xC2\xA0hi there\r\n\xE2\x80\x83").trimmedStdout(), "hi there");
    EXPECT_EQ(exited(0, "\xE2\x80\x8Bx").trimmedStdout(), "\xE2\x80\x8Bx");  // zero-width space is not white space
    // A lone FF byte is not valid UTF-8. The spaces around it go, the byte itself stays.
    EXPECT_EQ(exited(0, "  \xFF ").trimmedStdout(), "\xFF");

    EXPECT_EQ(exited(0, "out\n", "").combinedOutput(), "out\n");
    EXPECT_EQ(exited(0, "", "err").combinedOutput(), "err");
    // The joining newline is added even though stdout already ends in one, hence the blank line.
    // With either text empty nothing is added.
    EXPECT_EQ(exited(0, "out\n", "err").combinedOutput(), "out\n\nerr");
    EXPECT_EQ(exited(0).combinedOutput(), "");
}

}  // namespace
}  // namespace CommandKit
