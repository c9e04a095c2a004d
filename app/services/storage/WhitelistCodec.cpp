/*
 * Writes a list of paths as a JSON string array and reads it back without losing bytes that are
 * not UTF-8. Both directions rely on utf8Length() to tell valid sequences from stray bytes. The
 * encoder copies valid sequences and escapes stray bytes as lone low surrogates; the reader walks
 * the text once with a single cursor and maps those escapes back to bytes. Any syntax error makes
 * the whole decode fail, so no partial list is returned.
 */
#include "WhitelistCodec.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "BaseKit/Utf8Sanitize.hpp"

namespace ZelkorPro {

namespace {

using BaseKit::appendUtf8;

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the byte there does not
// start one (overlong forms, surrogates and values above U+10FFFF are invalid).
std::size_t utf8Length(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    std::uint32_t cp = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. For C3 A9 the lead
    // byte gives 0x03, and the continuation byte makes it (0x03 << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this check also keeps the loop below
    // within bounds.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // The lead byte alone does not rule out these cases: E0 80 80 decodes to 0, an overlong form,
    // and ED A0 80 to 0xD800, a surrogate.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// Recursive-descent reader for one array. The cursor m_i stays where a failed parse stopped, so a
// Reader serves a single array() call. It holds only a view, so the text must outlive it.
class Reader {
public:
    explicit Reader(std::string_view text) : m_s(text) {}

    std::optional<std::vector<std::string>> array() {
        skipSpace();
        if (!take('[')) return std::nullopt;
        std::vector<std::string> out;
        skipSpace();
        // The empty array is accepted only here. After a comma the loop insists on a string, so
        // ["a",] is rejected.
        if (take(']')) return finish(std::move(out));
        for (;;) {
            skipSpace();
            auto value = string();
            if (!value) return std::nullopt;
            out.push_back(std::move(*value));
            skipSpace();
            if (take(']')) return finish(std::move(out));
            if (!take(',')) return std::nullopt;
        }
    }

private:
    // Only white space may follow the closing bracket; anything else makes the result absent.
    std::optional<std::vector<std::string>> finish(std::vector<std::string> out) {
        skipSpace();
        if (m_i != m_s.size()) return std::nullopt;
        return out;
    }
    void skipSpace() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\n' || m_s[m_i] == '\r')) ++m_i;
    }
    bool take(char c) {
        if (m_i < m_s.size() && m_s[m_i] == c) {
            ++m_i;
            return true;
        }
        return false;
    }
    // Reads exactly four hex digits in either case. On a bad digit the cursor has already moved,
    // so a caller that wants to go on must restore it.
    std::optional<std::uint32_t> hex4() {
        if (m_i + 4 > m_s.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_s[m_i++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return std::nullopt;
        }
        return v;
    }
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (m_i < m_s.size()) {
            const char c = m_s[m_i];
            if (c == '"') {
                ++m_i;
                return out;
            }
            // JSON does not allow raw control characters inside a string; they must come as
            // escapes.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                const std::size_t n = utf8Length(m_s, m_i);
                if (n == 0) return std::nullopt;
                out.append(m_s.substr(m_i, n));
                m_i += n;
                continue;
            }
            ++m_i;
            if (m_i >= m_s.size()) return std::nullopt;
            const char e = m_s[m_i++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                auto cp = hex4();
                if (!cp) return std::nullopt;
                if (*cp >= 0xD800 && *cp <= 0xDBFF && m_i + 6 <= m_s.size() && m_s[m_i] == '\\' && m_s[m_i + 1] == 'u') {
                    const std::size_t save = m_i;
                    m_i += 2;
                    auto low = hex4();
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        appendUtf8(out, 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00));
                        break;
                    }
                    // The second escape was no low surrogate, so the cursor goes back and the next
                    // round reads it on its own.
                    m_i = save;
                }
                // Undoes the encoder's escape for stray bytes: 0xDCE9 becomes the byte 0xE9. The
                // range starts at 0xDC80 because bytes below 0x80 are ASCII and are not escaped
                // this way.
                if (*cp >= 0xDC80 && *cp <= 0xDCFF) {
                    out += static_cast<char>(*cp - 0xDC00);  // a raw byte of a non-UTF-8 name
                } else if (*cp >= 0xD800 && *cp <= 0xDFFF) {
                    // Other lone surrogates have no UTF-8 form and become the replacement
                    // character, which does not turn back into the same escape when encoded.
                    appendUtf8(out, 0xFFFD);
                } else {
                    appendUtf8(out, *cp);
                }
                break;
            }
            default: return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::string_view m_s;
    std::size_t m_i = 0;
};

}  // namespace

std::string encodeWhitelist(const std::vector<std::string>& paths) {
    std::string out = "[";
    for (std::size_t p = 0; p < paths.size(); ++p) {
        if (p) out += ',';
        out += '"';
        const std::string& s = paths[p];
        for (std::size_t i = 0; i < s.size();) {
            const unsigned char c = static_cast<unsigned char>(s[i]);
            // Both formats below produce six characters, which fit with the terminator.
            char escape[8];
            if (c == '"' || c == '\\' || c == '/') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c == '\n') {
                out += "\\n";
            } else if (c == '\t') {
                out += "\\t";
            } else if (c == '\r') {
                out += "\\r";
            } else if (c < 0x20) {
                std::snprintf(escape, sizeof escape, "\\u%04x", c);
                out += escape;
            } else if (const std::size_t n = utf8Length(s, i); n > 0) {
                out.append(s, i, n);
                // Steps over the whole sequence; `continue` skips the single-byte step at the end
                // of the loop.
                i += n;
                continue;
            } else {
                std::snprintf(escape, sizeof escape, "\\udc%02x", c);
                out += escape;
            }
            ++i;
        }
        out += '"';
    }
    out += ']';
    return out;
}

std::optional<std::vector<std::string>> decodeWhitelist(std::string_view json) { return Reader(json).array(); }

}  // namespace ZelkorPro
