/*
 * Writes byte counts, transfer rates and megabit figures as short display text. Amounts below one
 * step of the chosen units become a whole count followed by a word for bytes; larger ones are
 * divided down to a unit and printed through fixedDecimal. Those words are shared by the whole
 * process behind one mutex, so setting them changes what later calls on other threads write.
 */
#include "BaseKit/ByteFormat.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <mutex>

#include "BaseKit/FixedDecimal.hpp"

namespace BaseKit::ByteFormat {

namespace {

std::string withoutTrailingZeros(std::string text) {
    // Without a point the zeros are significant: "100" stays whole, while "1.50" becomes "1.5" and
    // "2.00" becomes "2".
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

double stepOf(ByteUnits units) { return units == ByteUnits::binary ? 1024.0 : 1000.0; }

// wordsInUse hands out a bare reference, so its callers hold this mutex for as long as they use
// it.
std::mutex wordsMutex;
CountWords& wordsInUse() {
    static CountWords words;
    return words;
}

// Takes wordsMutex itself, which is not recursive: calling this with the mutex held would
// deadlock.
std::string countOfBytes(std::uint64_t bytes) {
    std::lock_guard lock(wordsMutex);
    const CountWords& words = wordsInUse();
    return std::to_string(bytes) + " " + (bytes == 1 ? words.one : words.other);
}

}  // namespace

void setCountWords(CountWords words) {
    std::lock_guard lock(wordsMutex);
    wordsInUse() = std::move(words);
}

CountWords countWords() {
    std::lock_guard lock(wordsMutex);
    return wordsInUse();
}

std::string size(std::int64_t bytes, ByteUnits units) {
    if (bytes == 0) return countOfBytes(0);
    const double step = stepOf(units);
    const std::string sign = bytes < 0 ? "-" : "";
    // Converted to double before the sign goes, because the lowest int64 has no positive
    // counterpart.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    if (magnitude < step) return sign + countOfBytes(static_cast<std::uint64_t>(magnitude));
    static constexpr std::array<const char*, 6> names{"KB", "MB", "GB", "TB", "PB", "EB"};
    static constexpr std::array<int, 6> decimals{0, 1, 2, 2, 2, 2};
    double value = magnitude / step;
    std::size_t unit = 0;
    // Step up while the shown figure, once rounded, reaches the next unit.
    const auto rounded = [](double v, int digits) {
        const double scale = std::pow(10.0, digits);
        return std::round(v * scale) / scale;
    };
    // With decimal units 999,950 bytes is 999.95 KB, which would round to "1000 KB"; it steps up
    // and prints "1 MB".
    while (unit + 1 < names.size() && rounded(value, decimals[unit]) >= step) {
        value /= step;
        ++unit;
    }
    return sign + withoutTrailingZeros(fixedDecimal(value, decimals[unit])) + " " + names[unit];
}

std::string figure(std::uint64_t bytes, ByteUnits units) {
    const std::uint64_t capped = std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max());
    const double step = stepOf(units);
    if (static_cast<double>(capped) < step) return countOfBytes(capped);
    static constexpr std::array<const char*, 7> names{"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(capped);
    std::size_t unit = 0;
    while (value >= step && unit + 1 < names.size()) {
        value /= step;
        ++unit;
    }
    // Trailing zeros stay here, so 1536 bytes in binary units gives "1.50 KB", where size gives "2
    // KB".
    return fixedDecimal(value, value < 10 ? 2 : 1) + " " + names[unit];
}

std::string rate(double r) {
    // Written as a negation so that NaN lands here too, along with zero and negative rates.
    if (!(r > 0)) return "0 B/s";
    if (r < 1024) return fixedDecimal(r, 0) + " B/s";
    if (r < 1048576) return fixedDecimal(r / 1024, 1) + " KB/s";
    if (r < 1073741824) return fixedDecimal(r / 1048576, 1) + " MB/s";
    return fixedDecimal(r / 1073741824, 2) + " GB/s";
}

std::string compactRate(double v) {
    struct Unit {
        double threshold;
        double divisor;
        const char* letter;
    };
    // Largest first, since the first match wins. Switching at 995 keeps the number short: 994
    // gives "994B/s", 995 gives "1.0K/s".
    static constexpr std::array<Unit, 3> units{{
        {995'000'000, 1e9, "G"},
        {995'000, 1e6, "M"},
        {995, 1e3, "K"},
    }};
    for (const auto& unit : units) {
        if (v >= unit.threshold) {
            const double value = v / unit.divisor;
            return fixedDecimal(value, value < 10 ? 1 : 0) + unit.letter + "/s";
        }
    }
    return fixedDecimal(std::round(v), 0) + "B/s";
}

std::string megabitsFigure(double mbps) {
    if (mbps >= 100) return fixedDecimal(mbps, 0);
    if (mbps >= 10) return fixedDecimal(mbps, 1);
    return fixedDecimal(mbps, 2);
}

}  // namespace BaseKit::ByteFormat
