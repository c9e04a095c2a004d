#include "Utf8Decoding.hpp"

#include <cstddef>
#include <cstdint>

namespace CommandKit {

namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

struct LeadRule {
    std::size_t length;       // total bytes of the sequence; 0 for a byte that cannot start one
    std::uint8_t secondLow;   // the second byte's range is narrower than 80..BF for some leads:
    std::uint8_t secondHigh;  // that is what excludes overlongs, surrogates and values past U+10FFFF
};

LeadRule ruleFor(std::uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            text.push_back(bytes[i]);
            ++i;
            continue;
        }
        const LeadRule rule = ruleFor(lead);
        if (rule.length == 0) {
            text.append(replacementCharacter);
            ++i;
            continue;
        }
        // Count how far the sequence stays well-formed; a broken sequence is
        // replaced as a whole up to (not including) the first offending byte.
        std::size_t valid = 1;
        while (valid < rule.length && i + valid < bytes.size()) {
            const auto byte = static_cast<std::uint8_t>(bytes[i + valid]);
            const std::uint8_t low = valid == 1 ? rule.secondLow : 0x80;
            const std::uint8_t high = valid == 1 ? rule.secondHigh : 0xBF;
            if (byte < low || byte > high) break;
            ++valid;
        }
        if (valid == rule.length) {
            text.append(bytes.substr(i, valid));
        } else {
            text.append(replacementCharacter);
        }
        i += valid;
    }
    return text;
}

}  // namespace CommandKit
