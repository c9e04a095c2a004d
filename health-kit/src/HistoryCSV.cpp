/*
 * Renders history samples as CSV text, one header line and then one row per sample, and can save
 * the result to a file. Both encode overloads share one template, which formats times in UTC,
 * turns missing figures into empty cells and quotes cells where needed. write encodes everything
 * in memory before handing it to the atomic file writer.
 */
#include "HealthKit/HistoryCSV.hpp"

#include <charconv>
#include <cmath>
#include <ctime>

#include "BaseKit/FixedDecimal.hpp"
#include "Platform/AtomicFile.hpp"

namespace HealthKit::HistoryCSV {

namespace {

void appendCell(std::string& out, std::string_view cell) {
    // Only a comma, quote or line break forces quoting. Inside quotes a quote is doubled, so a"b
    // is written as "a""b".
    if (cell.find_first_of(",\"\n\r") == std::string_view::npos) {
        out.append(cell);
        return;
    }
    out.push_back('"');
    for (char c : cell) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

// An empty cell for a figure that is missing or not a number.
std::string fixed(std::optional<double> value, double scale, int decimals) {
    if (!value) return {};
    const double v = *value * scale;
    // Checked after scaling, so a finite value that overflows in the multiplication also gives an
    // empty cell.
    if (!std::isfinite(v)) return {};
    return BaseKit::fixedDecimal(v, decimals);
}

// Pads with zeros to at least width digits: 7 at width 3 gives 007. Longer numbers aren't cut, and
// a minus sign comes before the padding without counting towards the width.
void appendNumber(std::string& out, long long value, int width) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value < 0 ? -value : value);
    const std::string_view digits(buffer, static_cast<std::size_t>(result.ptr - buffer));
    if (value < 0) out.push_back('-');
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
    out.append(digits);
}

}  // namespace

std::string formatTime(WallTime time) {
    using namespace std::chrono;
    const auto ms = floor<milliseconds>(time.time_since_epoch()).count();
    // % takes the sign of its left operand, so times before 1970 need the extra step to give 0 to
    // 999. For ms = -1 the fraction is 999 and the seconds are -1, which prints as
    // 1969-12-31T23:59:59.999Z.
    const long long fraction = ((ms % 1000) + 1000) % 1000;
    const std::time_t seconds = static_cast<std::time_t>((ms - fraction) / 1000);
    std::tm utc{};
    // UTC is what the trailing Z promises; the _r variant fills our own struct, not a shared
    // static one.
    gmtime_r(&seconds, &utc);
    std::string out;
    appendNumber(out, static_cast<long long>(utc.tm_year) + 1900, 4);
    out.push_back('-');
    appendNumber(out, utc.tm_mon + 1, 2);
    out.push_back('-');
    appendNumber(out, utc.tm_mday, 2);
    out.push_back('T');
    appendNumber(out, utc.tm_hour, 2);
    out.push_back(':');
    appendNumber(out, utc.tm_min, 2);
    out.push_back(':');
    appendNumber(out, utc.tm_sec, 2);
    out.push_back('.');
    appendNumber(out, fraction, 3);
    out.push_back('Z');
    return out;
}

namespace {

template <typename Samples>
std::string encodeAll(const Samples& samples) {
    std::string out;
    // Only a size estimate to save reallocations; longer rows still fit.
    out.reserve(64 + samples.size() * 80);
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (i > 0) out.push_back(',');
        appendCell(out, header[i]);
    }
    out.push_back('\n');
    for (const HistorySample& s : samples) {
        // The cells must stay in the column order of header, as nothing here ties the two
        // together. Fractions are scaled to percent, so 0.256 is written as 25.6 with two
        // decimals, and network rates get no decimals.
        const std::string cells[] = {
            formatTime(s.time),
            fixed(s.cpuFraction, 100, 2),
            fixed(s.memoryFraction, 100, 2),
            fixed(s.hottestCelsius, 1, 2),
            fixed(s.systemWatts, 1, 2),
            fixed(s.networkInBytesPerSecond, 1, 0),
            fixed(s.networkOutBytesPerSecond, 1, 0),
        };
        for (std::size_t i = 0; i < std::size(cells); ++i) {
            if (i > 0) out.push_back(',');
            appendCell(out, cells[i]);
        }
        out.push_back('\n');
    }
    return out;
}

}  // namespace

std::string encode(std::span<const HistorySample> samples) {
    return encodeAll(samples);
}

std::string encode(const std::deque<HistorySample>& samples) {
    return encodeAll(samples);
}

// Passes the writer's optional Sentence straight back to the caller. Mode 0644 lets the owner
// write and everyone else read.
std::optional<BaseKit::Sentence> write(const std::deque<HistorySample>& samples,
                                       const std::filesystem::path& file) {
    return Platform::writeFileAtomically(file, encode(samples), 0644);
}

}  // namespace HealthKit::HistoryCSV
