/*
 * Extracts process ids and service labels from two kinds of text: rows with the id before the
 * first tab and the label after the second, and a dump that holds a "services = {" block.
 * labelsByPID() reads the rows; serviceEntries() reads the block, and serviceLabels() and
 * owningLabel() work on its entries. Lines that do not fit are skipped without an error, so
 * malformed input gives fewer results or none. The helpers pass around views of the caller's text,
 * and labels are copied into strings before they are returned.
 */
#include "MonitorKit/LaunchdServiceParser.hpp"

#include <array>
#include <charconv>
#include <limits>

namespace MonitorKit::LaunchdServiceParser {

namespace {

// Tabs and the Unicode space separators (category Zs), as UTF-8.
constexpr std::array<std::string_view, 18> kBlanks{
    "\t",           " ",
    "\xC2\xA0",     "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81",
    "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xAF",
    "\xE2\x81\x9F", "\xE3\x80\x80",
};

// Repeats until a whole pass removes nothing, since blanks can be mixed. For a space followed by a
// tab, the first pass tries the tab in vain and strips the space, and the second strips the tab.
std::string_view trimmed(std::string_view text) {
    bool changed = true;
    while (changed && !text.empty()) {
        changed = false;
        for (auto blank : kBlanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                changed = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                changed = true;
            }
        }
    }
    return text;
}

/// An optional "+" or "-" followed by ASCII digits only, within T's range.
template <class T>
std::optional<T> parseDecimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        // from_chars accepts no leading plus, so the sign comes off here and only a minus is put
        // back.
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Also keeps out a second sign: "+-5" has lost its plus by now, and from_chars would read the
    // rest as -5.
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // Parse the magnitude with the sign in front so that the minimum value fits.
    std::string signedText = negative ? "-" : "";
    signedText.append(text);
    T value{};
    auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    // A value outside T's range ends here as an error instead of being cut down to fit.
    if (error != std::errc{} || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        // On a last line without a newline the length is npos, and substr then takes the rest of
        // the text.
        const auto line = text.substr(0, newline);
        if (!line.empty()) lines.push_back(line);
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return lines;
}

std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    while (start < line.size()) {
        start = line.find_first_not_of(" \t", start);
        if (start == std::string_view::npos) break;
        auto end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = line.size();
        result.push_back(line.substr(start, end - start));
        start = end;
    }
    return result;
}

// Turns away words that can end a line without naming a service: a parenthesised note, a plain
// number or a lone dash.
bool isLabelToken(std::string_view token) {
    return !token.empty() && token.front() != '(' && !parseDecimal<std::int64_t>(token) && token != "-";
}

bool isWellFormedDotted(std::string_view label) {
    return label.find('.') != std::string_view::npos && !label.starts_with('.') && !label.ends_with('.');
}

}  // namespace

std::unordered_map<std::int32_t, std::string> labelsByPID(std::string_view listOutput) {
    std::unordered_map<std::int32_t, std::string> labels;
    for (auto line : nonEmptyLines(listOutput)) {
        const auto firstTab = line.find('\t');
        if (firstTab == std::string_view::npos) continue;
        const auto secondTab = line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) continue;
        const auto pid = parseDecimal<std::int32_t>(trimmed(line.substr(0, firstTab)));
        // Drops rows whose first column is not a positive number, such as a heading or a dash.
        if (!pid || *pid < 1) continue;
        const auto label = trimmed(line.substr(secondTab + 1));
        if (label.empty()) continue;
        // If an id occurs twice, the later row wins.
        labels[*pid] = std::string(label);
    }
    return labels;
}

std::vector<ServiceEntry> serviceEntries(std::string_view printOutput) {
    static constexpr std::string_view kOpening = "services = {";
    const auto opening = printOutput.find(kOpening);
    if (opening == std::string_view::npos) return {};
    auto block = printOutput.substr(opening + kOpening.size());
    const auto closing = block.find('}');
    // Without a closing brace the block counts as cut off, and none of its lines are used.
    if (closing == std::string_view::npos) return {};
    block = block.substr(0, closing);

    std::vector<ServiceEntry> entries;
    for (auto rawLine : nonEmptyLines(block)) {
        const auto words = tokens(trimmed(rawLine));
        if (words.empty() || !isLabelToken(words.back())) continue;
        ServiceEntry entry{std::nullopt, std::string(words.back())};
        // A line of one word is a label alone. "512 - foo.bar" gives id 512, while "0 - foo.bar"
        // keeps the label without an id.
        if (words.size() >= 2) {
            const auto pid = parseDecimal<std::int32_t>(words.front());
            if (pid && *pid > 0) entry.pid = pid;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> serviceLabels(std::string_view printOutput) {
    std::vector<std::string> labels;
    for (auto& entry : serviceEntries(printOutput)) labels.push_back(std::move(entry.label));
    return labels;
}

std::optional<std::string> owningLabel(std::string_view printOutput, std::optional<std::int32_t> pid) {
    std::vector<std::string> labels;
    for (auto& entry : serviceEntries(printOutput)) {
        // An entry without an id never equals a given pid, so it is passed over too; when no pid
        // is given, every entry counts.
        if (pid && entry.pid != pid) continue;
        labels.push_back(std::move(entry.label));
    }
    if (labels.empty()) return std::nullopt;
    // A dotted label is preferred to an earlier plain one: "helper", "foo.helper" gives
    // "foo.helper". The first label is the fallback.
    for (const auto& label : labels) {
        if (isWellFormedDotted(label)) return label;
    }
    return labels.front();
}

}  // namespace MonitorKit::LaunchdServiceParser
