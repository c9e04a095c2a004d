/*
 * Packs a four-character key into a 32-bit code, first character in the highest byte ("#KEY"
 * becomes 0x234B4559), and unpacks it again; other lengths yield no code.
 */
#include "Platform/SmcTransport.hpp"

namespace Platform {

std::optional<std::uint32_t> smcCode(std::string_view fourChars) {
    if (fourChars.size() != 4) return std::nullopt;
    std::uint32_t code = 0;
    for (char c : fourChars) code = (code << 8) | static_cast<unsigned char>(c);
    return code;
}

std::string smcName(std::uint32_t code) {
    std::string name(4, '\0');
    for (int i = 0; i < 4; ++i) name[static_cast<std::size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
    return name;
}

}  // namespace Platform
