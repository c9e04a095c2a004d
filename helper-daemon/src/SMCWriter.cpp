/*
 * Reads and writes controller keys through the transport and turns its statuses into SMCError
 * values. The key's declared size comes first in both directions: a read uses it to fetch and
 * shape the bytes, and a write passes it on after a trial read of the same key. The speed codec
 * stands apart from the transport and converts between rpm and two bytes, high byte first, in
 * quarter-rpm steps.
 */
#include "HelperDaemon/SMCWriter.hpp"

#include <algorithm>
#include <cmath>

namespace HelperDaemon {

std::string_view name(SMCError error) {
    switch (error) {
    case SMCError::open: return "open";
    case SMCError::notFound: return "notFound";
    case SMCError::readFailed: return "readFailed";
    case SMCError::writeRefusedUnreadable: return "writeRefusedUnreadable";
    case SMCError::outOfRange: return "outOfRange";
    case SMCError::writeRefused: return "writeRefused";
    case SMCError::noSafeLowSpeed:
        return "noSafeLowSpeed";
    case SMCError::noSpeedControl:
        return "noSpeedControl";
    case SMCError::controlUnreachable:
        return "controlUnreachable";
    case SMCError::noAutomaticMode: return "noAutomaticMode";
    case SMCError::didNotTake: return "didNotTake";
    case SMCError::noTachometer: return "noTachometer";
    case SMCError::temperatureRose: return "temperatureRose";
    case SMCError::startThresholdRefused: return "startThresholdRefused";
    case SMCError::temperatureLost: return "temperatureLost";
    }
    // Reached only by a value outside the cases above. Without a default label, compilers that
    // check switches can point out an enumerator that has no name here.
    return "notFound";
}

std::optional<std::uint32_t> fourCharCode(std::string_view text) { return Platform::smcCode(text); }

std::vector<std::uint8_t> encodeFPE2(double rpm) {
    // Written as a negated comparison so that NaN becomes 0 as well as negative speeds; NaN would
    // pass through std::min, and converting it to an integer is undefined.
    if (!(rpm > 0)) rpm = 0;
    // std::round rounds halves away from zero; the clamp keeps any larger input in range.
    const double scaled = std::min(std::round(rpm * 4.0), 65535.0);
    // For 1200 rpm, scaled is 4800, or 0x12C0, stored as 0x12 then 0xC0. The cap of 65535 stands
    // for 16383.75 rpm.
    const auto raw = static_cast<std::uint16_t>(scaled);
    return {static_cast<std::uint8_t>(raw >> 8), static_cast<std::uint8_t>(raw & 0xFF)};
}

double decodeFPE2(std::span<const std::uint8_t> bytes) {
    // Too few bytes read as 0 rpm, which a caller cannot tell from an encoded zero.
    if (bytes.size() < 2) return 0;
    return static_cast<double>((static_cast<unsigned>(bytes[0]) << 8) | bytes[1]) * 0.25;
}

std::optional<SMCError> SMCWriter::open() {
    if (m_transport.open() != Platform::SmcStatus::ok) return SMCError::open;
    return std::nullopt;
}

void SMCWriter::close() {
    if (m_transport.isOpen()) m_transport.close();
}

SMCResult<SMCKeyInfo> SMCWriter::keyInfo(std::uint32_t key) {
    auto reply = m_transport.keyInfo(key);
    if (!reply.ok()) return SMCResult<SMCKeyInfo>::failure(SMCError::notFound);
    return SMCResult<SMCKeyInfo>::success({reply.value.dataSize, reply.value.dataType});
}

SMCResult<std::vector<std::uint8_t>> SMCWriter::read(std::uint32_t key) {
    auto info = keyInfo(key);
    if (!info.ok()) return SMCResult<std::vector<std::uint8_t>>::failure(info.error);
    auto reply = m_transport.readKey(key, info.value->dataSize);
    if (!reply.ok()) return SMCResult<std::vector<std::uint8_t>>::failure(SMCError::readFailed);
    // Short replies are padded with zeros and long ones cut, so the length follows the declared
    // size up to the transport's maximum. A declared size of 0 gives a successful but empty value,
    // so check before taking front().
    reply.value.resize(std::min<std::size_t>(info.value->dataSize, Platform::smcMaxValueBytes), 0);
    return SMCResult<std::vector<std::uint8_t>>::success(std::move(reply.value));
}

std::optional<SMCError> SMCWriter::write(std::uint32_t key, std::span<const std::uint8_t> value) {
    auto info = keyInfo(key);
    if (!info.ok()) return SMCError::writeRefusedUnreadable;
    // The value is discarded: this only proves that the key can be read, and a failure here leaves
    // before anything is written.
    if (auto readBack = read(key); !readBack.ok()) return readBack.error;
    // first(count) needs a count within the span. The declared size is passed separately and may
    // differ from count.
    const std::size_t count = std::min(value.size(), Platform::smcMaxValueBytes);
    switch (m_transport.writeKey(key, info.value->dataSize, value.first(count))) {
    case Platform::SmcStatus::ok: return std::nullopt;
    case Platform::SmcStatus::writeFailed: return SMCError::writeRefused;
    case Platform::SmcStatus::notTaken: return SMCError::didNotTake;
    case Platform::SmcStatus::startThresholdStuck: return SMCError::startThresholdRefused;
    // The chip or battery found at the folder is another one now: its control is not there.
    case Platform::SmcStatus::deviceChanged: return SMCError::controlUnreachable;
    default: return SMCError::readFailed;
    }
}

}  // namespace HelperDaemon
