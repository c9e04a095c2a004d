/*
 * Turns the kernel's memory pressure text into a level of 1, 2 or 4. The text is split into lines,
 * the avg10 figures of the "some" and "full" lines are picked out, and thresholds map them to the
 * level. The free function reads the file afresh on each call, while the reader keeps its file
 * object between calls. Both end in the same helper, so text that is absent or does not parse
 * gives no level either way.
 */
#include "Platform/MemoryPressure.hpp"

#include <charconv>
#include <cmath>

#include "Platform/AtomicFile.hpp"

namespace Platform {

namespace {

std::optional<double> avg10(std::string_view line) {
    constexpr std::string_view key = "avg10=";
    std::size_t at = line.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = line.substr(at + key.size());
    double value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // from_chars also accepts "inf" and "nan", so a successful parse still needs the finite check.
    if (ec != std::errc() || end == rest.data() || !std::isfinite(value) || value < 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<PressureStall> parsePressureStall(std::string_view text) {
    std::optional<double> some;
    std::optional<double> full;
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (line.rfind("some ", 0) == 0)
            some = avg10(line);
        else if (line.rfind("full ", 0) == 0)
            full = avg10(line);
    }
    // The "some" figure is required, while a missing "full" counts as 0.
    if (!some) return std::nullopt;
    return PressureStall{*some, full.value_or(0)};
}

int memoryPressureLevel(const PressureStall& stall) {
    // The full figure is tested first: some 35 with full 12 gives 4, some 35 with full 3 gives 2.
    if (stall.fullAvg10 >= 10.0) return 4;
    if (stall.someAvg10 >= 10.0) return 2;
    return 1;
}

namespace {

std::filesystem::path pressureFile(const SystemRoots& roots) { return roots.proc / "pressure" / "memory"; }

std::optional<int> levelOf(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    auto stall = parsePressureStall(*text);
    if (!stall) return std::nullopt;
    return memoryPressureLevel(*stall);
}

}  // namespace

std::optional<int> readMemoryPressureLevel(const SystemRoots& roots) {
    const auto text = readFile(pressureFile(roots));
    return levelOf(text ? std::optional<std::string_view>(*text) : std::nullopt);
}

std::optional<int> MemoryPressureReader::read() {
    if (!m_file) m_file.emplace(pressureFile(m_roots).string(), KeptFile::Records::one);
    return levelOf(m_file->read());
}

}  // namespace Platform
