/*
 * Turns the text of loadavg into three doubles, all or nothing: an unreadable file or a bad number
 * gives nullopt. What follows the third number is ignored.
 */
#include "Platform/LoadAverage.hpp"

#include <charconv>
#include <cmath>

#include "Platform/AtomicFile.hpp"

namespace Platform {

std::optional<std::array<double, 3>> parseLoadAverages(std::string_view text) {
    std::array<double, 3> values{};
    for (double& value : values) {
        std::size_t start = text.find_first_not_of(" \t");
        if (start == std::string_view::npos) return std::nullopt;
        text.remove_prefix(start);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars also accepts "inf", "nan" and "-1", hence the two value tests.
        if (ec != std::errc() || end == text.data() || !std::isfinite(value) || value < 0)
            return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(end - text.data()));
        // A number must end at a separator: "0.5x" is refused, not read as 0.5.
        if (!text.empty() && text.front() != ' ' && text.front() != '\t' && text.front() != '\n')
            return std::nullopt;
    }
    return values;
}

std::optional<std::array<double, 3>> readLoadAverages(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "loadavg");
    if (!text) return std::nullopt;
    return parseLoadAverages(*text);
}

}  // namespace Platform
