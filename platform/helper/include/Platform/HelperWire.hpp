#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "BaseKit/Utf8Sanitize.hpp"

/// The wire format between the application and the root daemon, shared by both
/// sides: a Unix stream socket carrying frames of a 4-byte big-endian length
/// (1 to 65536) followed by that many bytes of one UTF-8 JSON object.
///
/// Requests:  {"method":"getVersion"}  {"method":"readState"}
///            {"method":"perform","command":<PrivilegedCommand JSON>}
/// Replies, exactly one per request and in order:
///            {"version":"1.0","protocolVersion":1,"executableDigest":"<sha-256 hex>"}
///            (daemons before the digest send none: they are out of date)
///            {"state":<HelperState JSON>,"journalUntrusted":false}
///            {"success":true,"message":"Set fan 0 to Max cooling"}
///            with "lost":[{"fan":0},{"batteries":["BAT0"]}] added when a setting's
///            remembered value was lost and a safe default took its place,
///            "takenOver" (the same form) when another program had set it since the
///            force and it was left as it is, and, after a refused cap,
///            "staysAt":[{"battery":"BAT0","limit":80}] (limit null when unreadable)
///            for each battery that could not be put back
///            {"error":"<why>"} in place of any of them when the answer cannot be
///            sent (it would not fit in a frame)
/// A malformed frame, invalid UTF-8, a NUL byte, a payload that is not a JSON
/// object or an unknown method makes the daemon close the connection without a
/// reply. A number too large for a double is read as null, so a request that
/// holds one is still answered (a command with one does not decode).
namespace Platform::HelperWire {

inline constexpr std::size_t maxFrameLength = 65536;
inline constexpr std::string_view defaultSocketPath = "/run/zelkor-pro-helper/helper.sock";

inline constexpr std::string_view methodGetVersion = "getVersion";
inline constexpr std::string_view methodReadState = "readState";
inline constexpr std::string_view methodPerform = "perform";
/// The member of the reply that stands in for an answer that could not be sent.
inline constexpr std::string_view errorMember = "error";

/// The frame of a payload; no value when the payload is empty or longer than maxFrameLength.
std::optional<std::string> encodeFrame(std::string_view payload);

/// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
using BaseKit::isValidUtf8;

/// The JSON object of a frame payload; no value unless the payload is valid
/// UTF-8 without NUL bytes holding exactly one JSON object. Numbers beyond the
/// range of a double become null.
std::optional<nlohmann::json> parseMessage(std::string_view payload);

/// Splits a byte stream into frame payloads. Feed what arrives with append() and
/// take payloads with next() until it says needMore. Once malformed (a length of
/// 0 or above maxFrameLength) it stays malformed.
class FrameDecoder {
public:
    enum class Status { needMore, frame, malformed };

    void append(std::string_view bytes);
    /// The next complete payload into `payload`, or why there is none yet.
    Status next(std::string& payload);
    /// True while part of a frame has arrived but not all of it.
    bool midFrame() const { return !m_failed && !m_buffer.empty(); }

private:
    std::string m_buffer;
    bool m_failed = false;
};

}  // namespace Platform::HelperWire
