/*
 * Carries paths, which may hold any bytes, through JSON, whose strings must be UTF-8. `pathJson`
 * and `pathFromJson` handle a path as a value of its own, while `putPath` and `getPath` handle it
 * as fields of a larger object. In both forms a path that is not UTF-8 is kept as readable text
 * with base64 beside it, and reading prefers the base64 because only that gives back the exact
 * bytes.
 */
#include "PathJson.hpp"

#include <cstdint>

#include "BaseKit/Utf8Sanitize.hpp"

namespace DedupKit::detail {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

// Three bytes make four characters, and a rest of one or two is padded with "=". The single byte
// "M" (0x4D) gives 19 and 16, so "TQ==".
std::string base64(const std::string& bytes) {
    std::string out;
    std::size_t i = 0;
    // Without the cast, a byte above 0x7F could be negative and its sign bits would spoil the
    // others.
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    for (; i + 2 < bytes.size(); i += 3) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    if (bytes.size() - i == 1) {
        std::uint32_t v = at(i) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (bytes.size() - i == 2) {
        std::uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> fromBase64(const std::string& text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t v = 0;
        int pad = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const char c = text[i + k];
            int d;
            // Padding counts only in the last two places of the last group; anywhere else "=" is
            // not in the alphabet and fails.
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                ++pad;
                d = 0;
            } else {
                if (pad) return std::nullopt;
                const char* hit = c ? std::char_traits<char>::find(kAlphabet, 64, c) : nullptr;
                if (!hit) return std::nullopt;
                d = static_cast<int>(hit - kAlphabet);
            }
            v = (v << 6) | static_cast<std::uint32_t>(d);
        }
        out += static_cast<char>(v >> 16);
        if (pad < 2) out += static_cast<char>((v >> 8) & 0xFF);
        if (pad < 1) out += static_cast<char>(v & 0xFF);
    }
    // "TR==" also decodes to "M", but encoding that gives "TQ==", so the spare bits are caught
    // here.
    if (base64(out) != text) return std::nullopt;
    return out;
}

nlohmann::json pathJson(const std::string& path) {
    if (BaseKit::isValidUtf8(path)) return path;
    return nlohmann::json{{"text", BaseKit::sanitizeUtf8(path)}, {"bytes", base64(path)}};
}

std::optional<std::string> pathFromJson(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("bytes") && value.at("bytes").is_string())
        return fromBase64(value.at("bytes").get<std::string>());
    return std::nullopt;
}

void putPath(nlohmann::ordered_json& object, const std::string& key, const std::string& path) {
    if (BaseKit::isValidUtf8(path)) {
        object[key] = path;
        return;
    }
    object[key] = BaseKit::sanitizeUtf8(path);
    object[key + "Bytes"] = base64(path);
}

std::string getPath(const nlohmann::json& object, const std::string& key) {
    // If the base64 does not decode, the text under the plain key is used instead.
    if (auto it = object.find(key + "Bytes"); it != object.end() && it->is_string())
        if (auto bytes = fromBase64(it->get<std::string>())) return *bytes;
    return object.at(key).get<std::string>();
}

}  // namespace DedupKit::detail
