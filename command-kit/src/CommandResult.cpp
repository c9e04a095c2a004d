/*
 * Turns the raw outcome of a run into answers for callers: a success verdict, trimmed or joined
 * output, and one failure message. Trimming walks the UTF-8 text from both ends one code point at
 * a time, without changing the stored strings. The failure message uses the same trimming on
 * standard error, and its tests mirror those of the success verdict, so the two must change
 * together.
 */
#include "CommandKit/CommandResult.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace CommandKit {

namespace {

// Unicode white space and newlines: the Zs, Zl and Zp categories, TAB, LF to CR and NEL.
bool isWhitespaceOrNewline(char32_t c) {
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0:
    case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point starting at `i`; bytes that do not form one give U+FFFD
// (never white space), so text that bypassed our decoder is only trimmed of real space.
char32_t codePointAt(std::string_view text, std::size_t i, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
    // impossible lead.
    std::size_t needed = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (needed == 0 || i + needed > text.size()) {
        length = 1;
        return 0xFFFD;
    }
    // The mask drops the length bits: for E2 80 83, 0x7F >> 3 keeps 0x2, and the loop then builds
    // 0x80 and 0x2003, a white space.
    char32_t c = needed == 1 ? lead : lead & (0x7F >> needed);
    for (std::size_t k = 1; k < needed; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if (!isContinuation(byte)) {
            length = 1;
            return 0xFFFD;
        }
        c = (c << 6) | (byte & 0x3F);
    }
    length = needed;
    return c;
}

std::string trimmed(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t length = 0;
        if (!isWhitespaceOrNewline(codePointAt(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    // All-white text leaves begin at the size, so this loop is skipped and the result is empty.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && isContinuation(static_cast<unsigned char>(text[start]))) --start;
        std::size_t length = 0;
        const char32_t c = codePointAt(text, start, length);
        // The sequence must end exactly at `end`; for a space followed by a stray 0x80 it does
        // not, so both bytes stay.
        if (start + length != end || !isWhitespaceOrNewline(c)) break;
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

bool CommandResult::succeeded() const {
    return !launchError && !timedOut && !outputTruncated && exitCode == 0 && !terminationSignal;
}

std::string CommandResult::trimmedStdout() const { return trimmed(stdoutText); }

std::string CommandResult::combinedOutput() const {
    if (stderrText.empty()) return stdoutText;
    if (stdoutText.empty()) return stderrText;
    return stdoutText + "\n" + stderrText;
}

std::optional<std::string> CommandResult::failureDescription() const {
    // Most specific cause first: a failed launch also has exit code -1, and a timed-out program
    // was usually ended by a signal.
    if (launchError) return launchError;
    if (timedOut) return "Command timed out";
    if (outputTruncated) return "Command output exceeded the limit";
    if (exitCode != 0 || terminationSignal) {
        auto message = trimmed(stderrText);
        if (!message.empty()) return message;
        // For a signal this is its number, so a silent program ended by SIGKILL gives "Exit code
        // 9".
        return "Exit code " + std::to_string(exitCode);
    }
    return std::nullopt;
}

}  // namespace CommandKit
