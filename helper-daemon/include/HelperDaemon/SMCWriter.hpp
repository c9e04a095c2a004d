#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Platform/SmcTransport.hpp"

namespace HelperDaemon {

/// The SMC writer's failures. Where a reply names one, it uses the case name.
/// `writeRefused`: the key exists and read back, but the hardware refused the value
/// (a read-only or immutable file, a read-only mount, a driver that rejects it).
/// `noSafeLowSpeed`: the fan's driver says of no low speed that it is safe (Quiet is
/// refused rather than guessed). `noSpeedControl`: the fan's driver takes neither a
/// duty nor a target with a known top. `controlUnreachable`: a file the fan's control
/// goes through is missing now, so it can be neither forced nor handed back.
/// `noAutomaticMode`: a fan whose setting before the force was lost has no automatic
/// control its driver documents, so nothing safe can be chosen to hand it back to.
/// `didNotTake`: the write was accepted but the key reads back another value: the setting
/// did not take, and the hardware may have changed in another way. `noTachometer`: the fan
/// shows no speed at full duty, so its lowest safe duty cannot be measured. `temperatureRose`:
/// a temperature rose past its bound while the fan was slowed to be measured. `temperatureLost`:
/// a temperature watched while the fan was slowed could no longer be read, so the measurement ended.
/// `startThresholdRefused`: a battery's start threshold is above the cap and refused to go lower.
enum class SMCError {
    open,
    notFound,
    readFailed,
    writeRefusedUnreadable,
    outOfRange,
    writeRefused,
    noSafeLowSpeed,
    noSpeedControl,
    controlUnreachable,
    noAutomaticMode,
    didNotTake,
    noTachometer,
    temperatureRose,
    startThresholdRefused,
    temperatureLost,
};

/// Every case, in declaration order.
inline constexpr SMCError allSMCErrors[] = {
    SMCError::open,
    SMCError::notFound,
    SMCError::readFailed,
    SMCError::writeRefusedUnreadable,
    SMCError::outOfRange,
    SMCError::writeRefused,
    SMCError::noSafeLowSpeed,
    SMCError::noSpeedControl,
    SMCError::controlUnreachable,
    SMCError::noAutomaticMode,
    SMCError::didNotTake,
    SMCError::noTachometer,
    SMCError::temperatureRose,
    SMCError::startThresholdRefused,
    SMCError::temperatureLost,
};

/// The case name: "open", "notFound", "readFailed", "writeRefusedUnreadable", "outOfRange",
/// "writeRefused", "noSafeLowSpeed", "noSpeedControl", "controlUnreachable", "noAutomaticMode",
/// "didNotTake", "noTachometer", "temperatureRose", "startThresholdRefused" or "temperatureLost".
std::string_view name(SMCError error);

/// A value, or the error that prevented it.
template <typename T>
struct SMCResult {
    std::optional<T> value;
    SMCError error = SMCError::notFound;

    static SMCResult success(T v) { return SMCResult{std::move(v), SMCError::notFound}; }
    static SMCResult failure(SMCError e) { return SMCResult{std::nullopt, e}; }
    bool ok() const { return value.has_value(); }
};

struct SMCKeyInfo {
    std::uint32_t dataSize = 0;
    std::uint32_t dataType = 0;
    bool operator==(const SMCKeyInfo&) const = default;
};

/// The key code of a four-character key name ("F0Md" gives 0x46304D64); no value
/// for a text of any other length, such as a fan key built from index 10.
std::optional<std::uint32_t> fourCharCode(std::string_view text);
/// Two bytes of unsigned 16-bit big-endian fixed point with two fraction bits;
/// negative and NaN count as 0, halves round away from zero, the top is 65535.
std::vector<std::uint8_t> encodeFPE2(double rpm);
/// The value of fpe2 bytes; fewer than two bytes give 0.
double decodeFPE2(std::span<const std::uint8_t> bytes);

/// The daemon's only path to the fans and the charge limit: key info, read and
/// write of SMC keys over a transport, with the rule that a key must read back
/// before it is written. No lock of its own; the helper service serialises use.
class SMCWriter {
public:
    explicit SMCWriter(Platform::SmcTransport& transport) : m_transport(transport) {}

    /// Connects the transport; `open` when it is unavailable. A writer whose open
    /// failed stays usable: every later call fails (key info with notFound).
    std::optional<SMCError> open();
    void close();
    /// True while the transport is connected.
    bool isOpen() const { return m_transport.isOpen(); }

    /// notFound when the key is unknown or the transport is closed.
    SMCResult<SMCKeyInfo> keyInfo(std::uint32_t key);
    /// The first min(data size, 32) bytes of the value; key-info errors pass
    /// through, a failed read gives readFailed.
    SMCResult<std::vector<std::uint8_t>> read(std::uint32_t key);
    /// Writes `value` (at most 32 bytes, zero-filled to the key's own size).
    /// writeRefusedUnreadable when key info fails; the read before the write
    /// passes its error through and writes nothing; a refused write gives writeRefused, one
    /// that reads back another value didNotTake.
    std::optional<SMCError> write(std::uint32_t key, std::span<const std::uint8_t> value);

private:
    Platform::SmcTransport& m_transport;
};

}  // namespace HelperDaemon
