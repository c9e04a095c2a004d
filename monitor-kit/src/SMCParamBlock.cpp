/*
 * Packs a four-character code into 32 bits, first character in the highest byte, and turns such a
 * number back into text.
 */
#include "MonitorKit/SMCParamBlock.hpp"

#include "BaseKit/Utf8Sanitize.hpp"

namespace MonitorKit {

std::optional<std::uint32_t> fourCharCode(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    std::uint32_t code = 0;
    // Without the cast, a negative char would sign-extend and overwrite the bytes already packed.
    for (char c : text) code = (code << 8) | static_cast<unsigned char>(c);
    return code;
}

std::string fourCharText(std::uint32_t code) {
    std::string raw(4, '\0');
    for (int i = 0; i < 4; ++i) raw[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return BaseKit::sanitizeUtf8(raw);
}

}  // namespace MonitorKit
