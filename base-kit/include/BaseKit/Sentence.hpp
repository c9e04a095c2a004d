#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace BaseKit {

/// Marks a fixed English sentence that Kits and platform readers write at run time (reasons,
/// errors) so that the interface's string catalogue collects it: lupdate reads `marked` as tr
/// in the context "BaseKit::RunTimeText", and the interface translates by that context and
/// the exact text. It returns the text unchanged; no Qt is needed here.
struct RunTimeText {
    static constexpr const char* marked(const char* english) { return english; }
    /// A sentence about a count, "%n" standing for it: lupdate reads the three arguments as a
    /// text with plural forms, and the count travels in the Sentence (see Sentence::counted).
    static constexpr const char* marked(const char* english, const char* /*disambiguation*/, long long /*count*/) {
        return english;
    }
};

/// A run-time sentence as plain data: the marked English template, with `%1`, `%2`… standing
/// for the parts from outside (paths, names, numbers), which stay apart so the interface can
/// translate the template and fill in the parts as outside text.
struct Sentence {
    std::string source;
    std::vector<std::string> args;
    /// The number "%n" stands for, which also picks the plural form; absent for a sentence
    /// without a count.
    std::optional<long long> count;

    Sentence() = default;
    Sentence(const char* text) : source(text) {}
    Sentence(std::string text) : source(std::move(text)) {}
    Sentence(const char* text, std::vector<std::string> parts) : source(text), args(std::move(parts)) {}

    /// A sentence about `n` things, its template marked with the count (marked(text, nullptr, n)).
    static Sentence counted(const char* text, long long n, std::vector<std::string> parts = {}) {
        Sentence sentence(text, std::move(parts));
        sentence.count = n;
        return sentence;
    }

    bool empty() const { return source.empty(); }
    /// The English sentence with its parts filled in, for logs and for readers without a catalogue.
    std::string english() const { return filled(withCount(source), args); }

    /// `pattern` with each "%n" replaced by the count, when there is one.
    std::string withCount(const std::string& pattern) const {
        if (!count) return pattern;
        std::string out;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'n') {
                out += std::to_string(*count);
                ++i;
                continue;
            }
            out += pattern[i];
        }
        return out;
    }
    bool operator==(const Sentence&) const = default;
    /// The English sentence, for logs and test messages.
    friend std::ostream& operator<<(std::ostream& out, const Sentence& sentence) {
        return out << sentence.english();
    }

    /// `pattern` with each `%n` (1-9) replaced by `parts[n-1]` in one pass, so a part that
    /// itself holds "%2" stays as it is; a `%n` without its part stays too.
    static std::string filled(const std::string& pattern, const std::vector<std::string>& parts) {
        std::string out;
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
                const std::size_t n = std::size_t(pattern[i + 1] - '1');
                if (n < parts.size()) {
                    out += parts[n];
                    ++i;
                    continue;
                }
            }
            out += pattern[i];
        }
        return out;
    }
};

}  // namespace BaseKit
