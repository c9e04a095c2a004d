#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace CommandKit {

/// Everything a caller needs to judge one finished run of an external program.
/// (`stdout`/`stderr` are C macros, hence the field names.)
struct CommandResult {
    /// Standard output as UTF-8; invalid sequences became U+FFFD; not trimmed.
    std::string stdoutText;
    /// Standard error, decoded the same way.
    std::string stderrText;
    /// The exit status; for a program ended by a signal, the signal number (see
    /// `terminationSignal`); -1 when it could not be started or was still running
    /// when the runner gave up.
    std::int32_t exitCode = -1;
    bool timedOut = false;
    bool outputTruncated = false;
    /// Why the program could not be started; absent whenever it started.
    std::optional<std::string> launchError;
    /// The signal that ended the program, when a signal ended it.
    std::optional<int> terminationSignal;

    bool operator==(const CommandResult&) const = default;

    /// No launch error, no time-out, no truncation, exit code 0 and not ended by a signal.
    bool succeeded() const;
    /// stdoutText without leading and trailing Unicode white space and newlines.
    std::string trimmedStdout() const;
    /// stdout, stderr, or both joined by one line feed when both are non-empty.
    std::string combinedOutput() const;
    /// The one message to show when the run failed; absent exactly when succeeded().
    std::optional<std::string> failureDescription() const;
};

}  // namespace CommandKit
