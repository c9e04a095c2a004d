/*
 * Reads small kernel text files as trimmed text or as one decimal number. The path functions load
 * the content with readFile and hand it to the same trimming and parsing that the string functions
 * use. An unreadable file and a malformed number both come back as nullopt.
 */
#include "SysfsRead.hpp"

#include <charconv>

#include "Platform/AtomicFile.hpp"

namespace Platform::SysfsRead {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\0';
}

template <typename T>
std::optional<T> parsed(std::string_view text) {
    std::string_view value = trim(text);
    if (value.empty()) return std::nullopt;
    T out{};
    // from_chars stops at the first character that does not fit: "12 kB" yields 12 with `end` at
    // the blank, so the check below rejects it. A value too large for T sets `ec`, as does "-1"
    // for an unsigned T.
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), out);
    if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
    return out;
}

template <typename T>
std::optional<T> number(const std::filesystem::path& path) {
    auto content = readFile(path);
    if (!content) return std::nullopt;
    return parsed<T>(*content);
}

}  // namespace

std::optional<std::uint64_t> unsignedNumber(std::string_view text) { return parsed<std::uint64_t>(text); }

std::optional<std::int64_t> signedNumber(std::string_view text) { return parsed<std::int64_t>(text); }

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<std::string> text(const std::filesystem::path& path) {
    auto content = readFile(path);
    if (!content) return std::nullopt;
    // Copied because trim returns a view into `content`, which dies here.
    return std::string(trim(*content));
}

std::optional<std::uint64_t> unsignedValue(const std::filesystem::path& path) {
    return number<std::uint64_t>(path);
}

std::optional<std::int64_t> signedValue(const std::filesystem::path& path) {
    return number<std::int64_t>(path);
}

}  // namespace Platform::SysfsRead
