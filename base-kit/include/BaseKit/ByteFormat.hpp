#pragma once

#include <cstdint>
#include <string>

namespace BaseKit {

/// How a byte count is scaled: steps of 1000 (files, disks, transfers) or of 1024
/// (memory).
enum class ByteUnits { decimal, binary };

/// The one formatter of byte counts and rates shown to people, in the Kits' texts and
/// on the screens alike. Every figure uses the "C" locale's decimal point whatever
/// the process locale says ("49.4 GB" in de_DE too): alerts, reports and screens then
/// read the same. Pure; any thread.
namespace ByteFormat {

/// The word after a count below one step: `one` for 1, `other` for every other count.
struct CountWords {
    std::string one = "byte";
    std::string other = "bytes";
};

/// Sets the words of counts for every later call, from any thread: the application sets
/// those of its interface language once at start-up ("字节" in Chinese); English until
/// then, as the Kits' reports and the daemon write.
void setCountWords(CountWords words);
CountWords countWords();

/// A size in the words of a size column: "0 bytes", "1 byte", "999 bytes", then "1 KB"
/// (no decimals), "1.5 MB" (one), "3.45 GB" (two, from GB up), trailing zeros dropped;
/// a negative count keeps its sign. A figure that rounds to a whole step is shown in
/// the next unit ("1 GB", not "1024 MB").
std::string size(std::int64_t bytes, ByteUnits units);

/// A measured figure: "999 bytes", "1 byte" and "0 bytes" below one step, then two decimals below
/// 10 and one from 10 up ("9.22 EB", "50.0 GB", "768.0 MB"), up to EB. Counts beyond
/// the signed 64-bit range, which no file system reports, are shown as its largest
/// value.
std::string figure(std::uint64_t bytes, ByteUnits units);

/// A transfer rate in binary steps: "0 B/s" for nothing, a negative or a non-number,
/// "512 B/s", "1.5 KB/s", "3.0 MB/s", "1.00 GB/s".
std::string rate(double bytesPerSecond);

/// A rate short enough for the tray's readout, in decimal steps with one-letter units:
/// "512B/s", "1.5K/s", "20M/s", "1.2G/s" (one decimal below 10, none from 10 up). Units
/// switch at 0.995 of the next unit so "1000B/s" never appears. For a rate of 0 or more.
std::string compactRate(double bytesPerSecond);

/// A network speed's figure in megabits per second, without its unit: none from 100
/// up, one decimal from 10, two below ("123", "12.3", "1.23"); "nan" for a non-number.
std::string megabitsFigure(double megabitsPerSecond);

}  // namespace ByteFormat

}  // namespace BaseKit
