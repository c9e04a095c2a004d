/*
 * Copies text while keeping well-formed UTF-8 byte for byte and putting U+FFFD in place of each
 * byte that does not begin a valid sequence.
 */
#include "Platform/Utf8Sanitize.hpp"

namespace Platform {

std::string sanitizeUtf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            out.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        // Stays 0 for a stray continuation byte or a lead of 0xF8 and above, which makes the
        // sequence invalid below.
        int length = 0;
        char32_t codePoint = 0;
        char32_t minimum = 0;
        if ((byte & 0xE0) == 0xC0) {
            length = 2;
            codePoint = byte & 0x1F;
            minimum = 0x80;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            codePoint = byte & 0x0F;
            minimum = 0x800;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            codePoint = byte & 0x07;
            minimum = 0x10000;
        }
        bool valid = length > 0 && i + static_cast<std::size_t>(length) <= bytes.size();
        for (int k = 1; valid && k < length; ++k) {
            auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                valid = false;
            else
                codePoint = (codePoint << 6) | (next & 0x3F);
        }
        // The minimum rejects overlong forms: C0 AF decodes to 0x2F, below 0x80. Surrogates and
        // values past 0x10FFFF are no characters either.
        if (valid &&
            (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)))
            valid = false;
        if (valid) {
            out.append(bytes.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            out.append(replacement);
            // Only one byte is skipped, so valid text right after a broken sequence survives: E2
            // 82 41 gives two replacements and then "A".
            ++i;
        }
    }
    return out;
}

}  // namespace Platform
