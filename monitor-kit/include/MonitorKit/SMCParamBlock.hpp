#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace MonitorKit {

/// The command byte of an SMCParamBlock.
enum class SMCCommand : std::uint8_t {
    open = 0,        ///< sent right after a connection opens (the daemon only)
    close = 1,       ///< sent right before a connection closes (the daemon only)
    readKey = 5,     ///< key and key-info data size in; result and data out
    writeKey = 6,    ///< key, data size and data in; result out
    keyAtIndex = 8,  ///< index in; result and key out
    keyInfo = 9,     ///< key in; result, data size and data type out
};

/// The fixed 80-byte record exchanged with the system management controller, in
/// both directions. Integers are in native (little-endian) order; value bytes are
/// in the controller's own order. Every record the system sends has its unused
/// fields and padding zeroed (value-initialise it: `SMCParamBlock block{}`).
struct SMCParamBlock {
    std::uint32_t key = 0;
    std::uint8_t versionMajor = 0;
    std::uint8_t versionMinor = 0;
    std::uint8_t versionBuild = 0;
    std::uint8_t versionReserved = 0;
    std::uint16_t versionRelease = 0;
    std::uint16_t padding10 = 0;
    std::uint16_t powerLimitVersion = 0;
    std::uint16_t powerLimitLength = 0;
    std::uint32_t powerLimitCPU = 0;
    std::uint32_t powerLimitGPU = 0;
    std::uint32_t powerLimitMemory = 0;
    std::uint32_t dataSize = 0;  ///< key info: bytes of the value (1 to 32)
    std::uint32_t dataType = 0;  ///< key info: four-character code of the data type
    std::uint8_t dataAttributes = 0;
    std::array<std::uint8_t, 3> padding37{};
    std::uint8_t result = 0;  ///< reply: 0 success, anything else failure
    std::uint8_t status = 0;
    std::uint8_t command = 0;  ///< an SMCCommand
    std::uint8_t padding43 = 0;
    std::uint32_t index = 0;  ///< key index of SMCCommand::keyAtIndex
    std::array<std::uint8_t, 32> bytes{};

    bool operator==(const SMCParamBlock&) const = default;
};

static_assert(sizeof(SMCParamBlock) == 80);
static_assert(offsetof(SMCParamBlock, versionRelease) == 8);
static_assert(offsetof(SMCParamBlock, powerLimitVersion) == 12);
static_assert(offsetof(SMCParamBlock, powerLimitMemory) == 24);
static_assert(offsetof(SMCParamBlock, dataSize) == 28);
static_assert(offsetof(SMCParamBlock, dataType) == 32);
static_assert(offsetof(SMCParamBlock, dataAttributes) == 36);
static_assert(offsetof(SMCParamBlock, result) == 40);
static_assert(offsetof(SMCParamBlock, command) == 42);
static_assert(offsetof(SMCParamBlock, index) == 44);
static_assert(offsetof(SMCParamBlock, bytes) == 48);

/// Packs a key or type text of exactly four bytes into a code, first byte most
/// significant ("FNum" is 0x464E756D); absent for any other length.
std::optional<std::uint32_t> fourCharCode(std::string_view text);

/// The four bytes of a code, most significant first, as UTF-8 text; a byte that
/// is not valid UTF-8 becomes U+FFFD.
std::string fourCharText(std::uint32_t code);

}  // namespace MonitorKit
