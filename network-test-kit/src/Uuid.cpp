/*
 * Creates random 16-byte identifiers and converts them to and from the usual 36-character text.
 * Parsing takes hex digits in either case while writing uses capitals, so a round trip keeps the
 * value but may change the letters.
 */
#include "NetworkTestKit/Uuid.hpp"

#include <cstddef>

#include "Platform/SecureRandom.hpp"

namespace NetworkTestKit {

Uuid Uuid::random() {
    std::array<std::uint8_t, 16> bytes{};
    (void)Platform::fillSecureRandom(bytes.data(), bytes.size());
    // Marks the id as version 4 by fixing the upper half of this byte: 0xFF becomes 0x4F.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the two top bits to 10, the standard variant: 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

namespace {
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != '-') return std::nullopt;
            ++i;
            continue;
        }
        const int hi = hexValue(text[i]);
        // Reading i + 1 stays inside the text because the length is 36 and the groups between the
        // dashes have 8, 4, 4, 4 and 12 digits, all even. The 32 digits fill exactly 16 bytes.
        const int lo = hexValue(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes[out++] = static_cast<std::uint8_t>(hi * 16 + lo);
        i += 2;
    }
    return Uuid(bytes);
}

std::string Uuid::toString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Byte positions, not text positions: 4 bytes are 8 digits, so the first dash lands at
        // offset 8, where parse expects it.
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        text.push_back(digits[m_bytes[i] >> 4]);
        text.push_back(digits[m_bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace NetworkTestKit
