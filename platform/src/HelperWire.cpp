/*
 * Carries JSON messages over a byte stream as frames: a four-byte big-endian length, then that
 * many payload bytes. encodeFrame builds the outgoing side. Incoming bytes go into
 * FrameDecoder::append, next cuts out one payload per call, and parseMessage turns a payload into
 * a JSON object. Both directions hold to the same range of 1 to maxFrameLength bytes. A length
 * outside it puts the decoder in a failed state, because the stream has no other mark of where a
 * frame begins.
 */
#include "Platform/HelperWire.hpp"

namespace Platform::HelperWire {

std::optional<std::string> encodeFrame(std::string_view payload) {
    if (payload.empty() || payload.size() > maxFrameLength) return std::nullopt;
    const auto length = static_cast<std::uint32_t>(payload.size());
    std::string frame;
    frame.reserve(4 + payload.size());
    // Each cast keeps the low eight bits, so a length of 300 (0x12C) goes out as 00 00 01 2C.
    frame.push_back(static_cast<char>(length >> 24));
    frame.push_back(static_cast<char>(length >> 16));
    frame.push_back(static_cast<char>(length >> 8));
    frame.push_back(static_cast<char>(length));
    frame.append(payload);
    return frame;
}

bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // n - i counts the lead byte too, so a three-byte sequence (extra 2) needs at least 3
        // left.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::uint32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // Refuses overlong forms, surrogates and values past Unicode's end: C0 80 decodes to 0,
        // below the two-byte minimum 0x80.
        if (cp < minimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

std::optional<nlohmann::json> parseMessage(std::string_view payload) {
    if (!isValidUtf8(payload)) return std::nullopt;
    nlohmann::json message = nlohmann::json::parse(payload, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    return message;
}

void FrameDecoder::append(std::string_view bytes) {
    if (!m_failed) m_buffer.append(bytes);
}

FrameDecoder::Status FrameDecoder::next(std::string& payload) {
    if (m_failed) return Status::malformed;
    if (m_buffer.size() < 4) return Status::needMore;
    // Going through unsigned char stops bytes of 0x80 and above from sign-extending over the
    // higher ones.
    const std::uint32_t length = (static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[0])) << 24) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[1])) << 16) |
                                 (static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[2])) << 8) |
                                 static_cast<std::uint32_t>(static_cast<unsigned char>(m_buffer[3]));
    if (length == 0 || length > maxFrameLength) {
        m_failed = true;
        m_buffer.clear();
        return Status::malformed;
    }
    // The prefix stays buffered, so a later call reads the length again once more bytes are in.
    if (m_buffer.size() < 4 + static_cast<std::size_t>(length)) return Status::needMore;
    payload.assign(m_buffer, 4, length);
    m_buffer.erase(0, 4 + static_cast<std::size_t>(length));
    return Status::frame;
}

}  // namespace Platform::HelperWire
