/*
 * Prepares outside text for display and carries path bytes through UTF-16 and back. The scanners
 * walk their input with validUtf8Length, decode each valid sequence, and handle a length of 0 as
 * one stray byte. shownName favours a readable name, shownBytes an escaped form in which different
 * inputs stay different. pathKey and pathBytes form a pair: bytes turned into a key come back
 * unchanged.
 */
#include "BaseKit/OutsideText.hpp"

#include "BaseKit/Utf8Sanitize.hpp"

namespace BaseKit {

namespace {

// `length` must be the nonzero result of validUtf8Length at the same position; nothing is checked
// again here. For C3 A9 the lead byte gives 3, and (3 << 6) | 0x29 is U+00E9.
char32_t decodeValid(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (length == 1) return byte;
    char32_t code = byte & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return code;
}

bool breaksTheLine(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029; }

// Embeddings, overrides, isolates and the marks: inside a name they reorder the name itself
// ("\u202Eexe.tac" drawn as "cat.exe"), and an unmatched one would end our own isolate.
bool isBidiControl(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string shownName(std::string_view raw) {
    if (raw.empty()) return {};
    static constexpr char digits[] = "0123456789abcdef";
    // U+2068 opens a directional isolate and U+2069 closes it, so a right-to-left name does not
    // reorder the text around it.
    std::string out = "\u2068";
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t length = validUtf8Length(raw, i);
        if (length == 0) {
            // One replacement mark for every byte would show two names a byte apart
            // ("Bad\xff", "Bad\xfe") as one; the byte's value keeps them apart.
            const auto byte = static_cast<unsigned char>(raw[i]);
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 0xF];
            ++i;
            continue;
        }
        const char32_t c = decodeValid(raw, i, length);
        // Two names can look alike after this: a tab and a space both show as a space, and bidi
        // controls vanish. shownBytes keeps such names apart.
        if (breaksTheLine(c)) out += ' ';
        else if (!isBidiControl(c)) out.append(raw.substr(i, length));
        i += length;
    }
    out += "\u2069";
    return out;
}

std::string shownBytes(std::string_view raw) {
    if (raw.empty()) return {};
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "\u2068";
    // Four digits are enough for the wide form: the highest character sent here is U+2069.
    const auto escape = [&](char32_t value, int width) {
        out += width == 2 ? "\\x" : "\\u";
        for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += digits[(value >> shift) & 0xF];
    };
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t length = validUtf8Length(raw, i);
        if (length == 0) {
            escape(static_cast<unsigned char>(raw[i]), 2);
            ++i;
            continue;
        }
        const char32_t c = decodeValid(raw, i, length);
        // Doubled so that a backslash in the input cannot be read as the start of one of the
        // escapes below.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c < 0x20 || c == 0x7F)
            escape(c, 2);
        else if (breaksTheLine(c) || isBidiControl(c))
            escape(c, 4);
        else
            out.append(raw.substr(i, length));
        i += length;
    }
    out += "\u2069";
    return out;
}

std::u16string pathKey(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = validUtf8Length(bytes, i);
        if (length == 0) {
            // A byte that starts no valid sequence is at least 0x80, so this yields U+DC80 to
            // U+DCFF. Valid UTF-8 never decodes to a surrogate, so these units cannot clash with
            // real text.
            out += static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        const char32_t c = decodeValid(bytes, i, length);
        if (c >= 0x10000) {
            // A surrogate pair: U+1F600 less 0x10000 is 0xF600, which splits into D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += length;
    }
    return out;
}

std::string pathBytes(std::u16string_view key) {
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char32_t c = key[i];
        // Pairs are tested first, because the low half of a real pair may also fall in the DC80 to
        // DCFF range that stands for single bytes.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < key.size() && key[i + 1] >= 0xDC00 && key[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (key[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A lone surrogate that pathKey does not produce has no byte to return to.
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

}  // namespace BaseKit
