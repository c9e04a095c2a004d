#pragma once

#include <QString>

#include <span>
#include <vector>

namespace ZelkorPro {

/// The numbers behind the arc gauge: where the reading sits on a ladder of stops, where the
/// needle points, and where ticks and stop labels go. Angles are degrees in screen space
/// (0° at 3 o'clock, growing clockwise). Pure functions, safe on any thread.
namespace ArcGauge {

/// One tick mark outside the track.
struct TickItem {
    double angle = 0;
    bool isMajor = false;

    friend bool operator==(const TickItem&, const TickItem&) = default;
};

/// One stop label around the dial.
struct LabelItem {
    double angle = 0;
    QString text;

    friend bool operator==(const LabelItem&, const LabelItem&) = default;
};

/// The part of the sweep the reading reaches, 0...1. Every gap between neighbouring stops
/// takes an equal share of the sweep and the reading moves linearly within its gap; a gap of
/// 0.0001 or less counts as 0.0001. Idle gives 0; with no stops any positive value gives 1;
/// NaN gives 0.
double progress(double value, std::span<const double> ladder, bool isIdle);

/// The needle's angle: `startAngle` plus `progress` of `totalSweep`.
double needleAngle(double progress, double startAngle, double totalSweep);

/// For each segment between neighbouring stops its `minorPerSegment` evenly spaced minor
/// ticks followed by the major tick at the segment's first stop, then one last major tick at
/// the end of the sweep. Fewer than two stops give one major tick at `startAngle`; a negative
/// minor count counts as 0.
std::vector<TickItem> tickItems(std::size_t stopCount, double startAngle, double totalSweep, int minorPerSegment);

/// One label per stop in ladder order, stop i at `startAngle` + i shares of the sweep. A
/// single stop sits at `startAngle`.
std::vector<LabelItem> labelItems(std::span<const double> ladder, double startAngle, double totalSweep);

/// A stop as the dial writes it: a whole number without a fraction ("100"), otherwise the
/// shortest decimal that reads back as the same number ("2.5").
QString stopText(double stop);

}  // namespace ArcGauge
}  // namespace ZelkorPro
