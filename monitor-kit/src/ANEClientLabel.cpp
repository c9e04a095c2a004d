/*
 * Splits a client label into a name and a process id. A closing parenthesis at the end decides
 * first, then a leading "pid N," before a comma; a label matching neither form becomes the name
 * unchanged, with no id.
 */
#include "MonitorKit/ANEClientLabel.hpp"

#include <charconv>

namespace MonitorKit {

namespace {

std::string_view trimmed(std::string_view text, std::string_view blanks = " \t\n") {
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The last blank-separated word as a whole number ("PID 812", "pid -3", "+5").
std::optional<std::int32_t> pidOfLastWord(std::string_view text) {
    text = trimmed(text);
    const auto blank = text.find_last_of(" \t");
    std::string_view word = blank == std::string_view::npos ? text : text.substr(blank + 1);
    // std::from_chars rejects a plus sign, so one is dropped: "+5" gives 5, while "+-3" keeps its
    // plus and fails.
    if (word.size() > 1 && word.front() == '+' && word[1] != '-') word.remove_prefix(1);
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // The number must fill the whole word and fit 32 bits, so "812x" gives no id.
    if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
    return value;
}

bool startsWithPid(std::string_view text) {
    if (text.size() < 4) return false;
    const auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
    return lower(text[0]) == 'p' && lower(text[1]) == 'i' && lower(text[2]) == 'd' && (text[3] == ' ' || text[3] == '\t');
}

}  // namespace

ANEClientLabel parseANEClientLabel(std::string_view label) {
    const std::string_view text = trimmed(label);
    if (!text.empty() && text.back() == ')') {
        // The last opening parenthesis counts: "a (b) (PID 812)" gives "a (b)" and 812. This form
        // returns even without a number, so "a (b)" gives "a" and no id.
        const auto open = text.rfind('(');
        if (open != std::string_view::npos)
            return {std::string(trimmed(text.substr(0, open))),
                    pidOfLastWord(text.substr(open + 1, text.size() - open - 2))};
    }
    if (const auto comma = text.find(','); comma != std::string_view::npos && startsWithPid(text)) {
        const std::string_view name = trimmed(text.substr(comma + 1), " \t\n,");
        if (const auto pid = pidOfLastWord(text.substr(0, comma)); pid && !name.empty()) return {std::string(name), pid};
    }
    return {std::string(label), std::nullopt};
}

}  // namespace MonitorKit
