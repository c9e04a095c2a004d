/*
 * Turns payloads into length-prefixed frames and back, and parses a payload into a JSON object. A
 * sender passes its text through encodeFrame(); a receiver appends whatever bytes arrive to a
 * FrameDecoder, calls next() until it stops returning frames, and gives each payload to
 * parseMessage(). The decoder keeps partial input between calls, and one bad length ends its use
 * for good.
 */
#include "Platform/HelperWire.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <system_error>

namespace Platform::HelperWire {

std::optional<std::string> encodeFrame(std::string_view payload) {
    // An empty payload is refused because next() treats a zero length as malformed.
    if (payload.empty() || payload.size() > maxFrameLength) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(4 + payload.size());
    // The length goes out highest byte first, whatever the machine's byte order: a payload of
    // 65536 bytes starts with 00 01 00 00.
    frame.push_back(static_cast<char>(length >> 24));
    frame.push_back(static_cast<char>(length >> 16));
    frame.push_back(static_cast<char>(length >> 8));
    frame.push_back(static_cast<char>(length));
    frame.append(payload);
    return frame;
}

namespace {

// The power of ten of a number token's leading digit ("123.4" gives 2, "0.01e5"
// gives 3, "1e-400" gives -400), enough to tell an overflow from an underflow.
long long decimalMagnitude(std::string_view token) {
    const std::size_t e = token.find_first_of("eE");
    const std::string_view mantissa = token.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        const bool negative = !digits.empty() && digits[0] == '-';
        if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
        for (char d : digits) {
            if (d < '0' || d > '9') break;
            // Capped so that a very long exponent cannot overflow the arithmetic; the sign of the
            // result is still right for tokens of realistic length.
            exponent = std::min<long long>(exponent * 10 + (d - '0'), 1'000'000'000);
        }
        if (negative) exponent = -exponent;
    }
    const std::size_t point = mantissa.find('.');
    const std::size_t integerDigits = (point == std::string_view::npos ? mantissa.size() : point) -
                                      (!mantissa.empty() && mantissa[0] == '-' ? 1 : 0);
    const std::size_t firstNonZero = mantissa.find_first_of("123456789");
    if (firstNonZero == std::string_view::npos) return LLONG_MIN;  // zero never overflows
    long long lead;
    if (point == std::string_view::npos || firstNonZero < point) {
        const std::size_t start = mantissa[0] == '-' ? 1 : 0;
        // For "-123.4" there are 3 integer digits and no leading zeros, giving 3 - 1 - 0 = 2; for
        // "0012" it is 4 - 1 - 2 = 1.
        lead = static_cast<long long>(integerDigits) - 1 - static_cast<long long>(firstNonZero - start);
    } else {
        // In "0.01" the point is at 1 and the first non-zero digit at 3, giving -2.
        lead = -static_cast<long long>(firstNonZero - point);
    }
    return lead + exponent;
}

// The parser rejects the whole text when one number overflows a double (such as
// 1e400), which would leave a request without an answer. Outside strings, every
// number token that does not fit is replaced by null; the rest stays byte for byte.
std::string nullOverflowingNumbers(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            out.push_back(c);
            if (c == '\\' && i + 1 < text.size()) {
                out.push_back(text[i + 1]);
                i += 2;
                continue;
            }
            if (c == '"') inString = false;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            std::size_t end = i + 1;
            while (end < text.size() && text[end] != '\0' && std::strchr("0123456789+-.eE", text[end]) != nullptr) ++end;
            const std::string token(text.substr(i, end - i));
            double value = 0;
            const auto parsed = std::from_chars(token.data(), token.data() + token.size(), value);
            // from_chars reports the same error for too large and too small. 1e400 has magnitude
            // 400 and becomes null; 1e-400 has -400 and is left for the parser, which reads it as
            // zero.
            const bool overflow = parsed.ec == std::errc::result_out_of_range && decimalMagnitude(token) > 0;
            out += overflow ? "null" : token;
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

}  // namespace

std::optional<nlohmann::json> parseMessage(std::string_view payload) {
    // The parser takes a NUL byte for the end of its input: "{...}\0junk" would pass.
    if (payload.find('\0') != std::string_view::npos || !BaseKit::isValidUtf8(payload)) return std::nullopt;
    nlohmann::json message = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) {
        // The rewrite runs only after a failed parse, so ordinary messages don't pay for it. Text
        // that is broken in other ways fails here again.
        message = nlohmann::json::parse(nullOverflowingNumbers(payload), nullptr, /*allow_exceptions=*/false);
    }
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    return message;
}

void FrameDecoder::append(std::string_view bytes) {
    // Once failed, further input is dropped, so the buffer cannot grow on a dead stream.
    if (!m_failed) m_buffer.append(bytes);
}

FrameDecoder::Status FrameDecoder::next(std::string& payload) {
    if (m_failed) return Status::malformed;
    if (m_buffer.size() < 4) return Status::needMore;
    // Each byte goes through unsigned char first; where char is signed, 0xFF would otherwise widen
    // to 0xFFFFFFFF and spoil the other bytes.
    const std::uint32_t length = (static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[0])) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[1])) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[2])) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[3]));
    // The length is judged before the body arrives. After a bad one there is no telling where the
    // next frame starts, so the failure is permanent.
    if (length == 0 || length > maxFrameLength) {
        m_failed = true;
        m_buffer.clear();
        return Status::malformed;
    }
    if (m_buffer.size() < 4 + static_cast<std::size_t>(length)) return Status::needMore;
    payload.assign(m_buffer, 4, length);
    // Only this frame is removed; bytes of later frames stay for the next call.
    m_buffer.erase(0, 4 + static_cast<std::size_t>(length));
    return Status::frame;
}

}  // namespace Platform::HelperWire
