/*
 * Extracts per-processor tick counts, the boot time and the uptime from the kernel's stat and
 * uptime texts. The parse functions work on text alone and the read functions fetch the file
 * first, so both share the same parsing. Lines are walked by a visitor and cut into fields by a
 * helper that consumes its input. The reader class does the same work for ticks but keeps its file
 * object and the last processor count between calls.
 */
#include "Platform/ProcStat.hpp"

#include <charconv>

#include "Platform/AtomicFile.hpp"

namespace Platform {

namespace {

// Cuts the next field off the front of `rest`, so repeated calls walk along the line. An empty
// result means that nothing but blanks was left.
std::string_view nextField(std::string_view& rest) {
    std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    std::size_t end = rest.find_first_of(" \t");
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return field;
}

// The number must fill the whole text: from_chars alone would accept "12x" as 12.
template <typename T>
bool parseWhole(std::string_view text, T& out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

template <typename Visitor>
void forEachLine(std::string_view text, Visitor visit) {
    while (!text.empty()) {
        std::size_t newline = text.find('\n');
        visit(text.substr(0, newline));
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
}

// Appends the per-CPU lines of a stat text to `result`.
void appendProcessorTicks(std::string_view statText, std::vector<ProcessorTicks>& result) {
    forEachLine(statText, [&](std::string_view line) {
        std::string_view rest = line;
        std::string_view label = nextField(rest);
        // The summary line is labelled just "cpu", three characters, and is dropped here so that
        // it is not counted as a processor. "cpu0" passes.
        if (label.size() < 4 || label.substr(0, 3) != "cpu") return;
        ProcessorTicks ticks;
        if (!parseWhole(label.substr(3), ticks.processor) || ticks.processor < 0) return;
        // user nice system idle iowait irq softirq steal ...
        std::uint64_t values[7] = {0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 7; ++i) {
            std::string_view field = nextField(rest);
            if (field.empty()) {
                // The first four counters are required. The later three may be absent and then
                // stay 0, but a field that is present and not a number drops the whole line.
                if (i < 4) return;
                break;
            }
            if (!parseWhole(field, values[i])) return;
        }
        ticks.user = values[0];
        ticks.nice = values[1];
        // Interrupt time is counted as system and I/O wait as idle: "cpu0 100 5 40 900 20 3 2"
        // gives user 100, nice 5, system 45 and idle 920.
        ticks.system = values[2] + values[5] + values[6];
        ticks.idle = values[3] + values[4];
        result.push_back(ticks);
    });
}

}  // namespace

std::vector<ProcessorTicks> parseProcessorTicks(std::string_view statText) {
    std::vector<ProcessorTicks> result;
    appendProcessorTicks(statText, result);
    return result;
}

std::optional<std::vector<ProcessorTicks>> readProcessorTicks(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "stat");
    if (!text) return std::nullopt;
    auto ticks = parseProcessorTicks(*text);
    if (ticks.empty()) return std::nullopt;
    return ticks;
}

ProcessorTicksReader::ProcessorTicksReader(const SystemRoots& roots)
    : m_stat((roots.proc / "stat").string(), KeptFile::Records::one) {}

std::optional<std::vector<ProcessorTicks>> ProcessorTicksReader::read() {
    auto text = m_stat.read();
    if (!text) return std::nullopt;
    // As many CPUs as last time, most likely: one allocation instead of one per doubling.
    std::vector<ProcessorTicks> ticks;
    ticks.reserve(m_lastCount);
    appendProcessorTicks(*text, ticks);
    if (ticks.empty()) return std::nullopt;
    // Updated only after a successful read, so a failed one keeps the earlier size hint.
    m_lastCount = ticks.size();
    return ticks;
}

std::optional<std::int64_t> parseBootTime(std::string_view statText) {
    std::optional<std::int64_t> result;
    forEachLine(statText, [&](std::string_view line) {
        std::string_view rest = line;
        if (nextField(rest) != "btime") return;
        std::int64_t seconds = 0;
        // A malformed value leaves an earlier result in place, and of several valid lines the last
        // one counts.
        if (parseWhole(nextField(rest), seconds)) result = seconds;
    });
    return result;
}

std::optional<std::int64_t> readBootTime(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "stat");
    if (!text) return std::nullopt;
    return parseBootTime(*text);
}

std::optional<double> parseUptime(std::string_view uptimeText) {
    std::string_view field = nextField(uptimeText);
    double seconds = 0;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), seconds);
    // Written as a negated comparison so that NaN, which from_chars can produce, is rejected as
    // well.
    if (error != std::errc() || end != field.data() + field.size() || field.empty() || !(seconds >= 0))
        return std::nullopt;
    return seconds;
}

std::optional<double> readUptime(const SystemRoots& roots) {
    auto text = readFile(roots.proc / "uptime");
    if (!text) return std::nullopt;
    return parseUptime(*text);
}

}  // namespace Platform
