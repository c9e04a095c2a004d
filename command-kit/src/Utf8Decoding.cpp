#include "Utf8Decoding.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// How many bytes of the sequence whose lead is at `i` are well-formed: the rule's
// whole length when the sequence is complete.
std::size_t wellFormedPrefix(std::string_view bytes, std::size_t i, const LeadRule& rule) {
    std::size_t valid = 1;
    while (valid < rule.length && i + valid < bytes.size()) {
        const auto byte = static_cast<std::uint8_t>(bytes[i + valid]);
        const std::uint8_t low = valid == 1 ? rule.secondLow : 0x80;
        const std::uint8_t high = valid == 1 ? rule.secondHigh : 0xBF;
        if (byte < low || byte > high) break;
        ++valid;
    }
    return valid;
}

// Length of the run of plain ASCII at `i`, eight bytes at a time where it can.
std::size_t asciiRun(std::string_view bytes, std::size_t i) {
    const std::size_t start = i;
    constexpr std::uint64_t highBits = 0x8080808080808080ULL;
    while (i + 8 <= bytes.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word & highBits) break;
        i += 8;
    }
    while (i < bytes.size() && static_cast<std::uint8_t>(bytes[i]) < 0x80) ++i;
    return i - start;
}

// Where the first ill-formed byte is, or the size when there is none.
std::size_t firstIllFormed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        i += asciiRun(bytes, i);
        if (i == bytes.size()) break;
        const LeadRule rule = ruleFor(static_cast<std::uint8_t>(bytes[i]));
        if (rule.length == 0 || wellFormedPrefix(bytes, i, rule) != rule.length) return i;
        i += rule.length;
    }
    return bytes.size();
}

}  // namespace

std::string decodeUtf8Lossy(std::string&& bytes) {
    if (firstIllFormed(bytes) == bytes.size()) return std::move(bytes);
    return decodeUtf8Lossy(std::string_view(bytes));
}

std::string decodeUtf8Lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t ascii = asciiRun(bytes, i);
        if (ascii > 0) {
            text.append(bytes.substr(i, ascii));
            i += ascii;
            continue;
        }
        const LeadRule rule = ruleFor(static_cast<std::uint8_t>(bytes[i]));
        if (rule.length == 0) {
            text.append(replacementCharacter);
            ++i;
            continue;
        }
        // A broken sequence is replaced as a whole up to (not including) the first
        // offending byte.
        const std::size_t valid = wellFormedPrefix(bytes, i, rule);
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
