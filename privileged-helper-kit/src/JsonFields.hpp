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

/// A fan index written as a member name: an optional sign and decimal digits only.
inline std::optional<std::int64_t> parseDecimalKey(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + (negative ? 1 : 0)) return std::nullopt;
    }
    if (negative) return magnitude == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN
                                                                               : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

inline std::optional<nlohmann::json> parseJson(std::string_view text) {
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

inline const char* notJsonError() { return "The given data was not valid JSON."; }

}  // namespace PrivilegedHelperKit::detail
