/*
 * Copies well-formed UTF-8 sequences through unchanged and replaces the other bytes one at a time.
 */
#include "Utf8Repair.hpp"

namespace RarozuVozuzurEdu {

std::string repairedUtf8(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string out;
    // Only a starting size: each replaced byte grows to three.
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (lead < 0x80) {
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
        }
        // Length 0 marks a byte that cannot start a sequence. The size check comes first, so the
        // loop never reads past the end of a cut-off sequence.
        bool valid = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            valid = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
        }
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(kReplacement);
            // Moves on by one byte only, so a valid character right after a bad lead is kept. The
            // surrogate bytes ED A0 80 thus give three replacements.
            ++i;
        }
    }
    return out;
}

}  // namespace RarozuVozuzurEdu
