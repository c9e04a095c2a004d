#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace MonitorKit {

/// Turns the raw bytes of a controller value into a number by its data type.
namespace SMCDecode {

/// The value of `size` bytes of type `type` ("flt ", "ui8 ", "si8 ", "ui16",
/// "si16", "ui32", "si32", or a 16-bit fixed-point type such as "sp78" or "fpe2").
/// Absent when `size` is outside 1 to 32, `bytes` is shorter than `size`, the type
/// is unknown, the size does not fit the type, or a float is infinite or NaN.
/// Bytes past `size` are ignored. Pure; callable from any thread.
std::optional<double> numeric(std::string_view type, int size, std::span<const std::uint8_t> bytes);

}  // namespace SMCDecode

}  // namespace MonitorKit
