/*
 * Turns the raw bytes of a controller value into a double, choosing the decoding from the type
 * text and the size together. Floats and plain integers are matched first, and whatever is left is
 * tried as 16-bit fixed point. A type and size that fit no form, too few bytes or a float that is
 * not finite give nullopt, so a failed decoding cannot be mistaken for a reading of zero.
 */
#include "MonitorKit/SMCDecode.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace MonitorKit::SMCDecode {

namespace {

std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The first byte ends up most significant: 0x12, 0x34 gives 0x1234. The caller must make sure that
// bytes holds count entries.
std::uint32_t bigEndian(std::span<const std::uint8_t> bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

}  // namespace

std::optional<double> numeric(std::string_view type, int size, std::span<const std::uint8_t> bytes) {
    // The branches below index bytes without checks of their own, so this test has to come first.
    if (size < 1 || size > 32 || bytes.size() < static_cast<std::size_t>(size)) return std::nullopt;

    if (type == "flt " && size == 4) {
        // The controller stores floats little-endian, unlike its integers.
        std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
                             (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
        float value = std::bit_cast<float>(bits);
        if (!std::isfinite(value)) return std::nullopt;
        return static_cast<double>(value);
    }
    if (type == "ui8 " && size == 1) return static_cast<double>(bytes[0]);
    if (type == "si8 " && size == 1) return static_cast<double>(static_cast<std::int8_t>(bytes[0]));
    if (type == "ui16" && size == 2) return static_cast<double>(bigEndian(bytes, 2));
    // Narrowing to 16 bits before widening restores the sign: 0xFFFF becomes -1, not 65535.
    if (type == "si16" && size == 2) return static_cast<double>(static_cast<std::int16_t>(bigEndian(bytes, 2)));
    if (type == "ui32" && size == 4) return static_cast<double>(bigEndian(bytes, 4));
    if (type == "si32" && size == 4) return static_cast<double>(static_cast<std::int32_t>(bigEndian(bytes, 4)));

    // Fixed point: "[sf]p<i><f>" with hexadecimal bit counts that fill 16 bits
    // (15 plus the sign bit for the signed form).
    if (size != 2 || type.size() != 4 || type[1] != 'p') return std::nullopt;
    const bool isSigned = type[0] == 's';
    if (!isSigned && type[0] != 'f') return std::nullopt;
    auto integerBits = hexDigit(type[2]);
    auto fractionBits = hexDigit(type[3]);
    if (!integerBits || !fractionBits) return std::nullopt;
    // "sp78" passes with 7 + 8 = 15, "fpe2" with 14 + 2 = 16.
    if (*integerBits + *fractionBits != (isSigned ? 15 : 16)) return std::nullopt;
    const std::uint32_t raw = bigEndian(bytes, 2);
    // For "sp78" the scale is 256, so the bytes 0x2A 0x80 are raw 10880 and decode to 42.5.
    const double scale = std::ldexp(1.0, *fractionBits);
    if (isSigned) return static_cast<double>(static_cast<std::int16_t>(raw)) / scale;
    return static_cast<double>(raw) / scale;
}

}  // namespace MonitorKit::SMCDecode
