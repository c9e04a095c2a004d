#pragma once

#include <charconv>
#include <string>

namespace MonitorKit {

/// `value` with `precision` decimals like printf's "%.Nf", but always with "." as
/// separator: printf follows LC_NUMERIC, which the application sets from the
/// user's locale.
inline std::string fixedDecimal(double value, int precision) {
    char buffer[400];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    if (ec != std::errc()) return "nan";
    return std::string(buffer, end);
}

}  // namespace MonitorKit
