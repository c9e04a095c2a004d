// The numbers behind the design components: arc gauge, rings, bars, sparklines, the
// outlines of gradient strokes and the motion curves.
#include "ArcGaugeGeometry.hpp"
#include "ChartGeometry.hpp"
#include "MotionCurves.hpp"
#include "MotionPreference.hpp"
#include "ShapePaths.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

using namespace ZelkorPro;

namespace {

// Declared inside the unnamed namespace, so a plain nan in the tests finds this constant before
// the C library function of that name. NaN compares false with everything, so a plain min/max
// clamp can let it slip through; the cases using it pin the result to 0 or to a dropped value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// One row of the table below. The fields are filled by position, so their order must match the
// initialisers. The stops in ladder never descend, though neighbours may be equal, and progress is
// the expected share of the whole arc, from 0 to 1.
struct ProgressCase {
    const char* name;
    std::vector<double> ladder;
    double value;
    bool idle;
    double progress;
};

class ArcGaugeProgress : public ::testing::TestWithParam<ProgressCase> {};

// Checks the share and then the angle made from it, start plus share times sweep: 0.75 on a dial
// starting at 135 with a sweep of 270 gives 337.5. The expected angle uses the table's share, not
// the computed one, so an error in either step shows.
TEST_P(ArcGaugeProgress, PlacesTheReadingOnItsGapAndPointsTheNeedle) {
    const ProgressCase& c = GetParam();
    const double p = ArcGauge::progress(c.value, c.ladder, c.idle);
    EXPECT_NEAR(p, c.progress, 1e-9);
    EXPECT_NEAR(ArcGauge::needleAngle(p, 135, 270), 135 + c.progress * 270, 1e-9);
}

// Every gap between stops gets the same share of the arc, however far apart the stops are, and a
// reading moves linearly inside its gap. With stops 0, 10, 100 the reading 55 is halfway through
// the second of two gaps: (1 + 45/90) / 2 = 0.75. In the uneven ladder 30 is halfway from 10 to
// 50, the fourth of seven gaps: 3.5 / 7. The closing lambda turns each name into a test name, so
// names must be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArcGaugeProgress,
    ::testing::Values(ProgressCase{"Zero", {0, 10, 100}, 0, false, 0},
                      ProgressCase{"FirstStopGivesHalfOfTwoGaps", {0, 10, 100}, 10, false, 0.5},
                      ProgressCase{"HalfwayInSecondGap", {0, 10, 100}, 55, false, 0.75},
                      ProgressCase{"BeyondLastStop", {0, 10, 100}, 250, false, 1},
                      ProgressCase{"BelowFirstStop", {5, 10, 100}, -3, false, 0},
                      ProgressCase{"NotANumber", {0, 10, 100}, nan, false, 0},
                      ProgressCase{"Infinity", {0, 10, 100}, infinity, false, 1},
                      ProgressCase{"IdleIgnoresTheReading", {0, 10, 100}, 55, true, 0},
                      ProgressCase{"NoStopsPositive", {}, 3, false, 1},
                      ProgressCase{"NoStopsZero", {}, 0, false, 0},
                      ProgressCase{"OneStopAbove", {5}, 6, false, 1},
                      // Equal neighbours never divide by zero; a reading past them moves on
                      // through the next gap.
                      ProgressCase{"EqualStops", {0, 10, 10, 20}, 15, false, (2 + 0.5) / 3},
                      ProgressCase{"EqualStopsAtTheStop", {0, 10, 10, 20}, 10, false, 1.0 / 3},
                      ProgressCase{"UnevenLadder", {0, 1, 5, 10, 50, 100, 500, 1000}, 30, false, (3 + 0.5) / 7}),
    [](const auto& info) { return std::string(info.param.name); });

// Angles are not wrapped at 360: a full dial reads 135 + 270 = 405, not 45. A needle that wrapped
// would turn backwards when animated across that point.
TEST(ArcGaugeAngles, TheFourReadingsOfTheSpeedDial) {
    const std::vector<double> ladder{0, 10, 100};
    const struct {
        double value;
        double angle;
    } cases[] = {{0, 135}, {10, 270}, {55, 337.5}, {250, 405}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ArcGauge::needleAngle(ArcGauge::progress(c.value, ladder, false), 135, 270), c.angle)
            << "value " << c.value;
    }
}

TEST(ArcGaugeTicks, MinorTicksThenTheMajorTickPerSegmentAndOneClosingMajor) {
    // Three stops make two segments of 135 degrees, and four minor ticks cut each one into five
    // steps of 27 degrees.
    const auto ticks = ArcGauge::tickItems(3, 135, 270, 4);
    ASSERT_EQ(ticks.size(), 3u + 2u * 4u);
    // The order matters as well as the angles: a segment lists its minor ticks first and then the
    // major tick at its start, so 135 comes after 162, 189, 216 and 243.
    const std::vector<ArcGauge::TickItem> firstSegment{
        {135 + 135 * 0.2, false}, {135 + 135 * 0.4, false}, {135 + 135 * 0.6, false},
        {135 + 135 * 0.8, false}, {135, true}};
    for (std::size_t i = 0; i < firstSegment.size(); ++i) {
        EXPECT_NEAR(ticks[i].angle, firstSegment[i].angle, 1e-9) << i;
        EXPECT_EQ(ticks[i].isMajor, firstSegment[i].isMajor) << i;
    }
    // Index 9 is the last entry of the second segment: five entries per segment, with the major
    // tick at the end of each five.
    EXPECT_EQ(ticks[9].isMajor, true);
    EXPECT_NEAR(ticks[9].angle, 270, 1e-9);
    EXPECT_EQ(ticks.back(), (ArcGauge::TickItem{405, true}));
}

TEST(ArcGaugeTicks, CountIsStopsPlusMinorsPerSegment) {
    const struct {
        std::size_t stops;
        int minor;
        std::size_t count;
    } cases[] = {{3, 0, 3}, {3, 4, 11}, {8, 1, 15}, {2, 9, 11}, {4, -2, 4}, {1, 4, 1}, {0, 4, 1}};
    // The count is stops + (stops - 1) * minor, for example 8 + 7 * 1 = 15. A negative minor count
    // acts as 0, and zero stops still give the one closing major tick, hence the max with 1 below.
    for (const auto& c : cases) {
        const auto ticks = ArcGauge::tickItems(c.stops, 0, 300, c.minor);
        EXPECT_EQ(ticks.size(), c.count) << c.stops << " stops, " << c.minor << " minor";
        std::size_t majors = 0;
        for (const auto& t : ticks) majors += t.isMajor ? 1 : 0;
        EXPECT_EQ(majors, std::max<std::size_t>(c.stops, 1));
    }
}

// Labels are placed by index, not by value: four stops leave three gaps of 90 degrees, so 2.5 sits
// a third of the way round although it is only a fortieth of the range. A single stop has no gap
// to divide by and stays at the start angle.
TEST(ArcGaugeLabels, OneLabelPerStopAtEqualShares) {
    const std::vector<double> ladder{0, 2.5, 10, 100};
    const auto labels = ArcGauge::labelItems(ladder, 135, 270);
    ASSERT_EQ(labels.size(), 4u);
    const std::vector<ArcGauge::LabelItem> expected{{135, "0"}, {225, "2.5"}, {315, "10"}, {405, "100"}};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(ArcGauge::labelItems(std::vector<double>{7}, 135, 270), (std::vector<ArcGauge::LabelItem>{{135, "7"}}));
}

// The text is the short decimal form without an exponent, even for 1e21, and without padding
// zeros. Negative zero loses its sign, so a dial never shows "-0".
TEST(ArcGaugeLabels, StopTexts) {
    const struct {
        double stop;
        const char* text;
    } cases[] = {{100.0, "100"}, {2.5, "2.5"},   {0.0, "0"},       {-0.0, "0"},     {-5.0, "-5"},
                 {0.1, "0.1"},   {1e21, "1000000000000000000000"}, {0.3, "0.3"},  {1.0 / 3, "0.3333333333333333"},
                 {-2.25, "-2.25"}};
    for (const auto& c : cases) EXPECT_EQ(ArcGauge::stopText(c.stop).toStdString(), c.text) << c.stop;
}

TEST(RingAndBar, ClampToTheUnitInterval) {
    const struct {
        double in;
        double clamped;
        double rotation;
    } cases[] = {{-0.5, 0, -90}, {0, 0, -90}, {0.25, 0.25, 0}, {0.75, 0.75, 180}, {1, 1, 270}, {1.7, 1, 270}, {nan, 0, -90}};
    // The ring's rotation is 360 times the clamped share, less 90 because the ring starts at the
    // top: 0.75 gives 270 - 90 = 180. All three functions must clamp alike, or ring and bar would
    // disagree for the same reading.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ChartGeometry::clampUnit(c.in), c.clamped) << c.in;
        EXPECT_DOUBLE_EQ(ChartGeometry::ringOverlayRotation(c.in), c.rotation) << c.in;
        EXPECT_DOUBLE_EQ(ChartGeometry::barFillWidth(c.in, 200), 200 * c.clamped) << c.in;
    }
    // A negative track width, as can occur before a layout has settled, gives an empty bar rather
    // than a negative one.
    EXPECT_DOUBLE_EQ(ChartGeometry::barFillWidth(0.5, -10), 0);
}

TEST(Sparkline, NoPointsForFewerThanTwoValuesOrNoWidth) {
    EXPECT_TRUE(ChartGeometry::sparklinePoints({}, 100, 40).empty());
    EXPECT_TRUE(ChartGeometry::sparklinePoints(std::vector<double>{5}, 100, 40).empty());
    EXPECT_TRUE(ChartGeometry::sparklinePoints(std::vector<double>{1, 2}, 0, 40).empty());
    EXPECT_TRUE(ChartGeometry::sparklinePoints(std::vector<double>{1, 2}, -5, 40).empty());
    // The NaN is dropped before counting, which leaves one value, too few for a line.
    EXPECT_TRUE(ChartGeometry::sparklinePoints(std::vector<double>{1, nan}, 100, 40).empty());
    EXPECT_TRUE(ChartGeometry::sparklineArea({}, 40).empty());
}

// With height 40 the line has 40 - 2 * 3 = 34 to move in, from y = 37 for the smallest value up to
// y = 3 for the largest, since y grows downwards. For -10 among -10, -5, -20 the share is 10/15,
// so y = 3 + 34 * (1 - 2/3) = 3 + 34/3. The x positions divide the width evenly, first value at 0
// and last at the full width.
TEST(Sparkline, SpansTheWidthWithThreePointsOfHeadroom) {
    const struct {
        const char* name;
        std::vector<double> values;
        std::vector<QPointF> points;
    } cases[] = {
        {"Rising", {0, 5, 10}, {{0, 37}, {50, 20}, {100, 3}}},
        {"TwoValues", {4, 2}, {{0, 3}, {100, 37}}},
        // Only the distance from the smallest value counts.
        {"Negative", {-10, -5, -20}, {{0, 3 + 34.0 / 3}, {50, 3}, {100, 37}}},
        // A flat series has no range; it lies on the bottom line.
        {"Flat", {7, 7, 7, 7}, {{0, 37}, {100.0 / 3, 37}, {200.0 / 3, 37}, {100, 37}}},
        {"SkipsNotFinite", {0, nan, 10}, {{0, 37}, {100, 3}}},
    };
    for (const auto& c : cases) {
        const auto points = ChartGeometry::sparklinePoints(c.values, 100, 40);
        // Stops this test on a mismatch, since the loop below indexes both lists by the same i.
        ASSERT_EQ(points.size(), c.points.size()) << c.name;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x(), c.points[i].x(), 1e-9) << c.name << " point " << i;
            EXPECT_NEAR(points[i].y(), c.points[i].y(), 1e-9) << c.name << " point " << i;
        }
    }
}

// The area is the line's three points between two added corners at y = 30. The lowest line point
// is at 27, so without the corners the fill would stop short of the bottom edge.
TEST(Sparkline, AreaClosesOnTheBottomEdge) {
    const auto points = ChartGeometry::sparklinePoints(std::vector<double>{1, 3, 2}, 80, 30);
    const auto area = ChartGeometry::sparklineArea(points, 30);
    ASSERT_EQ(area.size(), 5u);
    EXPECT_EQ(area.front(), QPointF(0, 30));
    EXPECT_EQ(area[1], points[0]);
    EXPECT_EQ(area[3], points[2]);
    EXPECT_EQ(area.back(), QPointF(80, 30));
}

TEST(StrokedArc, CoversTheLineAlongTheArcWithRoundCaps) {
    // A quarter turn from 3 o'clock down to 6 o'clock, radius 50, line 10 wide.
    const QPainterPath outline = ShapePaths::strokedArc(0, 0, 50, 0, 90, 10);
    // Angles start at 3 o'clock and grow clockwise on screen. The outer edge lies at the radius
    // plus half the line, 50 + 5 = 55, and each cap reaches 5 beyond its end.
    const QRectF bounds = outline.boundingRect();
    EXPECT_NEAR(bounds.left(), -5, 0.05);    // round cap around the end at (0, 50)
    EXPECT_NEAR(bounds.top(), -5, 0.05);     // round cap around the start at (50, 0)
    EXPECT_NEAR(bounds.right(), 55, 0.05);
    EXPECT_NEAR(bounds.bottom(), 55, 0.05);
    EXPECT_TRUE(outline.contains(QPointF(50 * std::cos(std::numbers::pi / 4), 50 * std::sin(std::numbers::pi / 4))));  // on the arc, below right
    EXPECT_FALSE(outline.contains(QPointF(0, -50)));  // the top was not swept
    // This point is about 28 from the centre, well within the inner edge at 45, so an outline
    // filled like a pie slice would fail here.
    EXPECT_FALSE(outline.contains(QPointF(20, 20)));  // inside the ring
}

TEST(StrokedArc, NothingForNoSweepAndOneTurnAtMost) {
    EXPECT_TRUE(ShapePaths::strokedArc(0, 0, 50, 0, 0, 10).isEmpty());
    EXPECT_TRUE(ShapePaths::strokedArc(0, 0, 50, 0, -20, 10).isEmpty());
    EXPECT_TRUE(ShapePaths::strokedArc(0, 0, 50, 0, 90, 0).isEmpty());
    // A sliver still draws a dot the size of the line.
    const QRectF dot = ShapePaths::strokedArc(0, 0, 50, 270, 0.27, 10).boundingRect();
    EXPECT_NEAR(dot.width(), 10, 0.5);
    EXPECT_NEAR(dot.height(), 10, 0.5);
    // Two turns are cut to one. The width is 2 * (50 + 5) = 110, and the point at 9 o'clock shows
    // that the line goes all the way round.
    const QPainterPath full = ShapePaths::strokedArc(0, 0, 50, 270, 720, 10);
    EXPECT_NEAR(full.boundingRect().width(), 110, 0.05);
    EXPECT_TRUE(full.contains(QPointF(-50, 0)));
}

TEST(ShapePaths, SvgDataUsesTheCLocaleAndClosesEverySubpath) {
    QPainterPath path;
    path.moveTo(0.5, 1);
    path.lineTo(10, 1);
    path.cubicTo(12, 2, 13, 3, 14.25, 4);
    path.moveTo(20, 20);
    path.lineTo(21, 21);
    // Numbers have three decimals and a dot whatever the locale, because a decimal comma would
    // read as a separator in path data. Z is also written before each later M, so open subpaths
    // get closed.
    EXPECT_EQ(ShapePaths::svgPathData(path).toStdString(),
              "M 0.500 1.000 L 10.000 1.000 C 12.000 2.000 13.000 3.000 14.250 4.000 Z M 20.000 20.000 L 21.000 21.000 Z");
    EXPECT_TRUE(ShapePaths::svgPathData(QPainterPath()).isEmpty());
    // A corner radius of 30 is far more than half the height of 10, yet the shape must keep the
    // bounds of its rectangle.
    EXPECT_EQ(ShapePaths::roundedRect(0, 0, 40, 10, 30).boundingRect(), QRectF(0, 0, 40, 10));
    EXPECT_TRUE(ShapePaths::roundedRect(0, 0, 0, 10, 3).isEmpty());
}

TEST(MotionCurves, SpringSettlesOnItsTargetAndTheSplineFollowsIt) {
    const double duration = MotionCurves::springDuration(0.35, 0.85);
    EXPECT_GT(duration, 0.35);
    EXPECT_LT(duration, 1.0);
    // The position runs from 0 towards 1 and the duration ends once the rest is within 0.001, so
    // it is close to 1 here but need not equal it.
    EXPECT_NEAR(MotionCurves::springPosition(0.35, 0.85, duration), 1, 0.001);
    EXPECT_DOUBLE_EQ(MotionCurves::springPosition(0.35, 0.85, 0), 0);
    // Slightly under-damped: a small overshoot, never a second swing back below 0.99.
    double peak = 0;
    // Samples the run in small steps to find the top of the overshoot. For a damping ratio of 0.85
    // theory gives about e^-5.07, or 0.6 percent, which fits under the limit of 1.02.
    for (double t = 0; t < duration; t += 0.005) peak = std::max(peak, MotionCurves::springPosition(0.35, 0.85, t));
    EXPECT_GT(peak, 1.0);
    EXPECT_LT(peak, 1.02);
    EXPECT_NEAR(MotionCurves::springDuration(0.6, 1.0), 0.6 * 9.23 / (2 * std::numbers::pi), 0.01);  // critical: (1+x)e^-x = 0.001

    // Each piece takes six numbers: two control points and an end point, each as time and then
    // position. Eight pieces therefore give 48 numbers, and the last two are the final end point.
    const auto spline = MotionCurves::springSpline(0.6, 0.9, 8);
    ASSERT_EQ(spline.size(), 8u * 6u);
    EXPECT_DOUBLE_EQ(spline[spline.size() - 2], 1);
    EXPECT_DOUBLE_EQ(spline.back(), 1);
    const double d = MotionCurves::springDuration(0.6, 0.9);
    // Leaves out the last piece, whose end is set to exactly 1 instead of the spring's own near
    // miss. For k = 3 the end is at tau = 0.5, and its position must be the spring's at half the
    // duration.
    for (std::size_t k = 0; k + 1 < 8; ++k) {
        const double tau = spline[k * 6 + 4];
        EXPECT_NEAR(tau, (k + 1) / 8.0, 1e-12);
        EXPECT_NEAR(spline[k * 6 + 5], MotionCurves::springPosition(0.6, 0.9, tau * d), 1e-12);
        EXPECT_LT(spline[k * 6], spline[k * 6 + 2]);  // time runs forward inside each piece
    }
    EXPECT_EQ(MotionCurves::easeOut(), (std::vector<double>{0, 0, 0.58, 1, 1, 1}));

    // Qt 6.4 keeps at most ten pieces of a BezierSpline and corrupts the heap past them: a
    // longer request is held to ten, still ending on the target.
    for (const auto& capped : {MotionCurves::springSpline(0.35, 0.85, 16), MotionCurves::springSpline(0.35, 0.85)}) {
        EXPECT_EQ(capped.size(), 10u * 6u);
        EXPECT_DOUBLE_EQ(capped[capped.size() - 2], 1);
        EXPECT_DOUBLE_EQ(capped.back(), 1);
    }
}

// A spring told to settle within a larger share of its move (a bar moving a few pixels,
// whose last half pixel nobody sees) ends sooner, yet is within that share of its target
// from then on, and its curve still lands on the target.
TEST(MotionCurves, ALooserToleranceEndsTheSpringSoonerWithinIt) {
    // Starts from the default tolerance, so the first pass also shows that the default is tighter
    // than 0.005; each later pass must be shorter than the one before.
    double previous = MotionCurves::springDuration(0.6, 0.9);
    for (double tolerance : {0.005, 0.02, 0.1, 0.3}) {
        const double d = MotionCurves::springDuration(0.6, 0.9, tolerance);
        EXPECT_LT(d, previous) << tolerance;
        previous = d;
        // Looks well past the end because an under-damped spring crosses its target and swings out
        // again, so being within the tolerance at one moment would not be enough.
        for (double t = d; t < d + 2; t += 0.01) {
            EXPECT_LE(std::abs(1 - MotionCurves::springPosition(0.6, 0.9, t)), tolerance + 1e-9) << tolerance << " at " << t;
        }
        const auto spline = MotionCurves::springSpline(0.6, 0.9, MotionCurves::maxSplineSegments, tolerance);
        ASSERT_EQ(spline.size(), 10u * 6u);
        EXPECT_DOUBLE_EQ(spline[spline.size() - 2], 1);
        EXPECT_DOUBLE_EQ(spline.back(), 1);
        // Piece 4 of ten ends at 5/10 of the run, which ties the curve to the shortened duration d
        // and not to the default one.
        EXPECT_NEAR(spline[4 * 6 + 5], MotionCurves::springPosition(0.6, 0.9, 0.5 * d), 1e-12) << tolerance;
    }
    // Out of range or not a number: held to a usable tolerance, never an endless or negative run.
    EXPECT_DOUBLE_EQ(MotionCurves::springDuration(0.6, 0.9, std::nan("")), MotionCurves::springDuration(0.6, 0.9));
    EXPECT_GE(MotionCurves::springDuration(0.6, 0.9, 5.0), 0.0);
    // A spring only approaches its target, so a tolerance of 0 cannot be met literally; the result
    // must still be longer than the default run.
    EXPECT_GT(MotionCurves::springDuration(0.6, 1.0, 0.0), MotionCurves::springDuration(0.6, 1.0));
}

TEST(MotionPreference, ReadsTheOverrideAndGSettingsText) {
    const struct {
        const char* text;
        std::optional<bool> value;
    } overrides[] = {{"1", true}, {"true", true}, {" YES\n", true}, {"on", true}, {"0", false},
                     {"False", false}, {"no", false}, {"off", false}, {"", std::nullopt}, {"maybe", std::nullopt}};
    // Case and surrounding blanks are ignored. Empty or unknown text gives no value rather than
    // false, so a caller can tell "not set" from "off".
    for (const auto& c : overrides) EXPECT_EQ(MotionPreference::parseOverride(c.text), c.value) << c.text;

    const struct {
        const char* text;
        std::optional<bool> value;
    } settings[] = {{"true\n", true}, {"false\n", false}, {"", std::nullopt},
                    {"No such schema “org.gnome.desktop.interface”\n", std::nullopt}, {"'true'", std::nullopt}};
    // Only a bare true or false counts, with the line end that a command prints. An error message
    // or a quoted 'true', which is a string and not a boolean in that notation, gives no value.
    for (const auto& c : settings) EXPECT_EQ(MotionPreference::parseGSettingsBoolean(c.text), c.value) << c.text;
}

}  // namespace
