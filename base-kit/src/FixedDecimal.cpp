#include "BaseKit/FixedDecimal.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace BaseKit {

std::string fixedDecimal(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 100);
    // Room for the largest double written out in full, its sign, point and decimals:
    // the conversion then cannot run short.
    std::string text(std::numeric_limits<double>::max_exponent10 + 4 + static_cast<std::size_t>(decimals),
                     '\0');
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, decimals);
    if (error != std::errc{}) return "nan";
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

}  // namespace BaseKit
