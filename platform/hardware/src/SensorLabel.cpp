#include "Platform/SensorLabel.hpp"

#include <vector>

#include "BaseKit/Utf8Sanitize.hpp"

namespace Platform {

namespace {

// One code point of valid UTF-8 at `i`; advances `i` past it.
char32_t decode(std::string_view text, std::size_t& i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const int length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
    char32_t code = length == 1 ? byte : length == 2 ? (byte & 0x1F) : length == 3 ? (byte & 0x0F) : (byte & 0x07);
    for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return code;
}

bool isBreakOrSpace(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Characters that draw nothing yet change how the rest is laid out (zero-width
// joiners, bidirectional embeddings and isolates, the byte-order mark): a label
// could use them to reorder or hide the text around it.
bool isInvisibleFormat(char32_t c) {
    return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           c == 0xFEFF || c == 0x00AD;
}

}  // namespace

std::string sensorLabel(std::string_view raw, std::size_t maxCharacters) {
    const std::string valid = BaseKit::sanitizeUtf8(raw);
    // The cleaned text as code points with their UTF-8 spans.
    std::string out;
    std::vector<std::size_t> starts;  // byte offset in `out` of each code point
    bool pendingSpace = false;
    for (std::size_t i = 0; i < valid.size();) {
        const std::size_t begin = i;
        const char32_t c = decode(valid, i);
        if (isBreakOrSpace(c)) {
            pendingSpace = !out.empty();
            continue;
        }
        if (isInvisibleFormat(c)) continue;
        if (pendingSpace) {
            starts.push_back(out.size());
            out.push_back(' ');
            pendingSpace = false;
        }
        starts.push_back(out.size());
        out.append(valid, begin, i - begin);
    }
    if (maxCharacters == 0) return {};
    if (starts.size() <= maxCharacters) return out;
    std::size_t keep = maxCharacters - 1;
    // No space right before the ellipsis.
    while (keep > 0 && out[starts[keep - 1]] == ' ') --keep;
    out.resize(starts[keep]);
    out.append("\u2026");
    return out;
}

std::string hwmonReadingName(std::string_view chipName, std::string_view chipFolder, std::string_view label,
                             std::string_view input) {
    std::string chip = sensorLabel(chipName);
    if (chip.empty()) chip = sensorLabel(chipFolder);
    std::string what = sensorLabel(label);
    if (what.empty()) what = sensorLabel(input);
    if (chip.empty()) return sensorLabel(what);
    if (what.empty()) return sensorLabel(chip);
    return sensorLabel(chip + " \u00B7 " + what);
}

}  // namespace Platform
