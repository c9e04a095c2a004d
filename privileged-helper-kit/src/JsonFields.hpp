#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace PrivilegedHelperKit::detail {

// Small readers shared by the decoders; each returns no value and sets `error`
// to a text that names the member when the member is missing or of the wrong type.

inline const nlohmann::json* member(const nlohmann::json& object, std::string_view key, std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        error = "No value associated with key \"" + std::string(key) + "\".";
        return nullptr;
    }
    return &*it;
}

inline std::optional<std::int64_t> integerMember(const nlohmann::json& object, std::string_view key,
                                                 std::string& error) {
    const nlohmann::json* value = member(object, key, error);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
            error = "Number for key \"" + std::string(key) + "\" does not fit in a 64-bit integer.";
            return std::nullopt;
        }
        return value->get<std::int64_t>();
    }
    error = "Expected an integer for key \"" + std::string(key) + "\".";
    return std::nullopt;
}

inline std::optional<std::string> stringMember(const nlohmann::json& object, std::string_view key,
                                               std::string& error) {
    const nlohmann::json* value = member(object, key, error);
    if (!value) return std::nullopt;
    if (!value->is_string()) {
        error = "Expected a string for key \"" + std::string(key) + "\".";
        return std::nullopt;
    }
    return value->get<std::string>();
}

/// A fan index written as a member name: decimal digits only (no sign, no
/// spaces), and a value that fits an int64. The range is checked before each
/// digit is added, so a 20-digit name can never wrap around to a small index.
inline std::optional<std::int64_t> parseDecimalKey(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        if (value > (INT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

inline std::optional<nlohmann::json> parseJson(std::string_view text) {
    // The parser takes a NUL byte for the end of its input and would accept
    // "{...}\0garbage"; JSON text never holds a raw NUL, so refuse it here.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

inline const char* notJsonError() { return "The given data was not valid JSON."; }

}  // namespace PrivilegedHelperKit::detail
