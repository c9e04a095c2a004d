/*
 * Turns a reading and a ladder of stops into the angles, ticks and label texts of a dial. All the
 * functions share one layout: n stops cut the sweep into n - 1 equal segments, whatever the
 * numeric distance between stops. A needle, tick or label for the same stop therefore meets at the
 * same angle only if callers pass the same start angle, sweep and stop count to each function.
 * Nothing is kept between calls.
 */
#include "ArcGaugeGeometry.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "BaseKit/FixedDecimal.hpp"

namespace ZelkorPro::ArcGauge {

namespace {
constexpr double minimumGap = 0.0001;
}

double progress(double value, std::span<const double> ladder, bool isIdle) {
    if (isIdle) return 0;
    if (ladder.empty()) return value > 0 ? 1 : 0;
    // Written so that NaN falls into the first branch: it is not greater than anything.
    if (!(value > ladder.front())) return 0;
    if (value >= ladder.back()) return 1;
    // At least two stops remain here: with one stop, front and back are the same value and a
    // branch above has returned. That keeps n - 2 from wrapping around.
    const std::size_t n = ladder.size();
    std::size_t i = 0;
    while (i < n - 2 && !(value <= ladder[i + 1])) ++i;
    double gap = ladder[i + 1] - ladder[i];
    // Equal or descending neighbours would otherwise give a zero or negative divisor.
    if (gap <= minimumGap) gap = minimumGap;
    const double t = std::clamp((value - ladder[i]) / gap, 0.0, 1.0);
    // For the ladder 0, 50, 100, 200 and the value 75, i is 1 and t is 0.5, so the result is 1.5 /
    // 3 = 0.5.
    return (static_cast<double>(i) + t) / static_cast<double>(n - 1);
}

double needleAngle(double progress, double startAngle, double totalSweep) {
    return startAngle + progress * totalSweep;
}

std::vector<TickItem> tickItems(std::size_t stopCount, double startAngle, double totalSweep, int minorPerSegment) {
    if (stopCount < 2) return {TickItem{startAngle, true}};
    const std::size_t m = static_cast<std::size_t>(std::max(minorPerSegment, 0));
    const double segment = totalSweep / static_cast<double>(stopCount - 1);
    std::vector<TickItem> ticks;
    // Three stops with one minor tick per segment make 3 + 2 * 1 = 5 ticks.
    ticks.reserve(stopCount + (stopCount - 1) * m);
    for (std::size_t i = 0; i + 1 < stopCount; ++i) {
        for (std::size_t k = 1; k <= m; ++k) {
            const double fraction = static_cast<double>(k) / static_cast<double>(m + 1);
            ticks.push_back({startAngle + segment * (static_cast<double>(i) + fraction), false});
        }
        ticks.push_back({startAngle + segment * static_cast<double>(i), true});
    }
    // Taken from the whole sweep rather than summed segments, so the last tick carries no rounding
    // from the division.
    ticks.push_back({startAngle + totalSweep, true});
    return ticks;
}

std::vector<LabelItem> labelItems(std::span<const double> ladder, double startAngle, double totalSweep) {
    std::vector<LabelItem> labels;
    labels.reserve(ladder.size());
    // The size test also guards the unsigned subtraction, which would wrap for an empty ladder.
    const double segment = ladder.size() > 1 ? totalSweep / static_cast<double>(ladder.size() - 1) : 0;
    for (std::size_t i = 0; i < ladder.size(); ++i)
        labels.push_back({startAngle + segment * static_cast<double>(i), stopText(ladder[i])});
    return labels;
}

QString stopText(double stop) {
    // Fixed notation keeps large whole stops from turning into exponent form; adding 0
    // turns -0 into 0.
    if (std::isfinite(stop) && std::trunc(stop) == stop)
        return QString::fromStdString(BaseKit::fixedDecimal(stop + 0.0, 0));
    std::array<char, 400> buffer{};
    const std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), stop);
    // to_chars writes no terminating zero, so the length comes from the returned end pointer.
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(result.ptr - buffer.data()));
}

}  // namespace ZelkorPro::ArcGauge
