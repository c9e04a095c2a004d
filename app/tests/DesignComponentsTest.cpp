// Behaviour of the interactive design components: where the round start button takes
// clicks, when its ring pulses, that a running action button ignores clicks, when a bar
// springs to a new fraction, and where the painted arcs, sparklines and borders draw.
#include "AppearanceSettings.hpp"
#include "DesignStyle.hpp"
#include "PlainToolTips.hpp"
#include "QmlTestSupport.hpp"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "ChartGeometry.hpp"
#include "ArcStroke.hpp"
#include "PixelEase.hpp"
#include "ShapePaths.hpp"
#include "SparklineStroke.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro::Testing;

namespace {

// One component made from inline QML, shown at the top-left corner of its own window.
class Hosted {
public:
    explicit Hosted(const QByteArray& qml) {
        m_engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport ZelkorPro\n" + qml, QUrl(moduleUrl + QStringLiteral("Probe.qml")));
        m_object.reset(component.create());
        m_item = qobject_cast<QQuickItem*>(m_object.get());
        if (!m_item) {
            ADD_FAILURE() << component.errorString().toStdString();
            return;
        }
        m_window.resize(300, 200);
        m_item->setParentItem(m_window.contentItem());
        m_window.show();
        settle();
    }

    QQuickItem* item() const { return m_item; }
    QQuickWindow* window() { return &m_window; }

    void click(QPointF at) {
        QTest::mouseClick(&m_window, Qt::LeftButton, Qt::NoModifier, m_item->mapToScene(at).toPoint());
        settle(2);
    }

private:
    QQmlEngine m_engine;
    QQuickWindow m_window;
    std::unique_ptr<QObject> m_object;
    QQuickItem* m_item = nullptr;
};

TEST(GoButton, TakesClicksInsideItsCircleOnly) {
    WarningCollector warnings;
    Hosted go("GoButton { property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(go.item(), nullptr);
    go.click({54, 54});
    go.click({54, 3});    // top edge, inside the circle
    go.click({4, 4});     // corners of the square frame
    go.click({104, 104});
    go.click({104, 6});
    EXPECT_EQ(go.item()->property("clicks").toInt(), 2);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(GoButton, PulsesOnlyAfterAChangeToRunning) {
    Hosted shownRunning("GoButton { state: GoButtonState.Running }");
    ASSERT_NE(shownRunning.item(), nullptr);
    EXPECT_FALSE(shownRunning.item()->property("pulsing").toBool());

    Hosted go("GoButton {}");
    ASSERT_NE(go.item(), nullptr);
    const struct {
        const char* state;
        int value;
        bool pulsing;
    } steps[] = {{"Running", 1, true}, {"Again", 2, false}, {"Running", 1, true}, {"Idle", 0, false}};
    for (const auto& step : steps) {
        go.item()->setProperty("state", step.value);
        EXPECT_EQ(go.item()->property("pulsing").toBool(), step.pulsing) << step.state;
    }
}

TEST(GlassButton, IgnoresClicksWhileRunning) {
    WarningCollector warnings;
    Hosted button("GlassButton { title: \"Start\"; property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(button.item(), nullptr);
    const QPointF middle(button.item()->width() / 2, button.item()->height() / 2);
    button.click(middle);
    EXPECT_EQ(button.item()->property("clicks").toInt(), 1);

    button.item()->setProperty("isRunning", true);
    settle(2);
    button.click(middle);
    QMetaObject::invokeMethod(button.item(), "activate");
    EXPECT_EQ(button.item()->property("clicks").toInt(), 1);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(ModuleCard, ClicksAnywhereOnTheCard) {
    Hosted card("ModuleCard { width: 200; title: \"CPU\"; property int clicks: 0; onClicked: clicks++ }");
    ASSERT_NE(card.item(), nullptr);
    card.click({3, 3});
    card.click({card.item()->width() - 3, card.item()->height() - 3});
    EXPECT_EQ(card.item()->property("clicks").toInt(), 2);
}

}  // namespace

TEST(BarRow, SpringsOnlyForMovesYouCanSee) {
    WarningCollector warnings;
    Hosted bar("BarRow { width: 300; label: \"CPU\"; fraction: 0.5 }");
    ASSERT_NE(bar.item(), nullptr);
    QQuickItem* row = bar.item();
    EXPECT_DOUBLE_EQ(row->property("shownFraction").toDouble(), 0.5) << "a new bar starts at its fraction";

    // The track is about 140 px wide: 0.002 of it is a fraction of a pixel.
    row->setProperty("fraction", 0.502);
    EXPECT_DOUBLE_EQ(row->property("shownFraction").toDouble(), 0.502) << "a sub-pixel move is made at once";

    row->setProperty("fraction", 0.9);
    EXPECT_LT(row->property("shownFraction").toDouble(), 0.9) << "a visible move springs instead of jumping";
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("shownFraction").toDouble() == 0.9; }, ZelkorTest::hangBoundMs));

    row->setProperty("fraction", 1.7);
    EXPECT_TRUE(QTest::qWaitFor([&] { return row->property("shownFraction").toDouble() == 1.0; }, ZelkorTest::hangBoundMs))
        << "the fill stops at the full track";
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

TEST(RingGauge, EasesOnlyForMovesYouCanSee) {
    WarningCollector warnings;
    Hosted ring("RingGauge { size: 92; value: 0.3 }");
    ASSERT_NE(ring.item(), nullptr);
    QQuickItem* gauge = ring.item();
    EXPECT_DOUBLE_EQ(gauge->property("shownValue").toDouble(), 0.3);
    // Around the 92 px ring, 0.001 of a turn is under a third of a pixel.
    gauge->setProperty("value", 0.301);
    EXPECT_DOUBLE_EQ(gauge->property("shownValue").toDouble(), 0.301);
    gauge->setProperty("value", 0.8);
    EXPECT_LT(gauge->property("shownValue").toDouble(), 0.8) << "a visible move eases instead of jumping";
    EXPECT_TRUE(QTest::qWaitFor([&] { return gauge->property("shownValue").toDouble() == 0.8; }, ZelkorTest::hangBoundMs));
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// An ease of a few pixels repaints the ring once per whole pixel its end moves, not on
// every step of the ease, and ends exactly on the value.
TEST(RingGauge, RepaintsOncePerPixelOfAnEase) {
    WarningCollector warnings;
    Hosted ring("RingGauge { size: 92; value: 0.3 }");
    ASSERT_NE(ring.item(), nullptr);
    QQuickItem* gauge = ring.item();
    ZelkorPro::ArcStroke* progress = nullptr;
    for (auto* arc : gauge->findChildren<ZelkorPro::ArcStroke*>())
        if (arc->gradientStroke()) progress = arc;
    ASSERT_NE(progress, nullptr);
    QList<double> sweeps;
    QObject::connect(progress, &ZelkorPro::PaintedShape::shapeChanged, [&] { sweeps << progress->sweep(); });

    // 0.01 of a turn of a 92 px ring is under three pixels.
    const double circumference = M_PI * 92;
    gauge->setProperty("value", 0.31);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge->property("shownValue").toDouble() == 0.31; }, ZelkorTest::hangBoundMs));
    EXPECT_LE(sweeps.size(), 3) << "one repaint per pixel at most";
    ASSERT_FALSE(sweeps.isEmpty());
    EXPECT_NEAR(sweeps.back(), std::round(0.31 * circumference) / circumference * 360, 1e-9);
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// An eased move sets its value once per whole pixel, when the curve reaches that pixel,
// and ends exactly on the target; a new target starts from where the value stands.
TEST(PixelEase, SetsItsValueOncePerPixelAndEndsOnTheTarget) {
    ZelkorPro::PixelEase ease;
    ease.setDuration(200);
    ease.setPixelsPerUnit(10);  // linear: one pixel every 20 ms, the first half-way at 10 ms
    QList<double> values;
    QObject::connect(&ease, &ZelkorPro::PixelEase::valueChanged, [&] { values << ease.value(); });

    ease.moveTo(1);
    EXPECT_TRUE(ease.running());
    EXPECT_EQ(ease.nextStepAfter(0), 10);
    EXPECT_EQ(ease.nextStepAfter(10), 30);
    EXPECT_DOUBLE_EQ(ease.valueAt(100), 0.5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ease.running(); }, ZelkorTest::hangBoundMs));
    EXPECT_DOUBLE_EQ(ease.value(), 1.0);
    EXPECT_LE(values.size(), 11) << "ten pixels, one value each, and the target";
    EXPECT_GE(values.size(), 3) << "a move of ten pixels is eased, not made at once";
    // Each value is another pixel; only the exact target may share the pixel before it,
    // set in the same step.
    for (qsizetype i = 1; i + 1 < values.size(); ++i)
        EXPECT_NE(std::lround(values[i] * 10), std::lround(values[i - 1] * 10)) << i;

    // An ease-out curve, slow enough that a loaded machine still stops it half-way.
    ease.setDuration(1000);
    ease.setBezierCurve({0.0, 0.0, 0.58, 1.0, 1.0, 1.0});
    values.clear();
    ease.moveTo(0.3);
    // Taken at the first step, not after a fixed time that a loaded machine may overrun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !values.isEmpty(); }, ZelkorTest::hangBoundMs));
    const double midway = ease.value();
    EXPECT_LT(midway, 1.0);
    EXPECT_GT(midway, 0.3);
    ease.moveTo(0.8);  // turns back before the end
    EXPECT_DOUBLE_EQ(ease.valueAt(0), midway) << "the new move starts where the value stands";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ease.running(); }, ZelkorTest::hangBoundMs));
    EXPECT_DOUBLE_EQ(ease.value(), 0.8);

    // A move of a thousand pixels is set once per frame at most, not once per pixel.
    ease.setDuration(200);
    ease.setPixelsPerUnit(1000);
    values.clear();
    ease.moveTo(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ease.running(); }, ZelkorTest::hangBoundMs));
    EXPECT_LE(values.size(), 200 / 16 + 2);
    EXPECT_DOUBLE_EQ(ease.value(), 0.0);

    ease.moveTo(1);
    ease.jumpTo(0.25);
    EXPECT_FALSE(ease.running());
    EXPECT_DOUBLE_EQ(ease.value(), 0.25);
}

// A live figure eases after every sample: with a number of steps a move sets at most
// that many values, the target included, however many pixels it crosses; a move of a
// single pixel sets no more than that pixel and its target.
TEST(PixelEase, AMoveOfStepsSetsAtMostThatManyValues) {
    ZelkorPro::PixelEase ease;
    ease.setDuration(200);
    ease.setSteps(3);
    QList<double> values;
    QObject::connect(&ease, &ZelkorPro::PixelEase::valueChanged, [&] { values << ease.value(); });
    struct Case {
        double pixelsPerUnit;
        double target;
        qsizetype most;
    };
    for (const Case c : {Case{1000, 1, 3}, Case{250, 0, 3}, Case{1, 1, 2}}) {
        values.clear();
        ease.setPixelsPerUnit(c.pixelsPerUnit);
        ease.moveTo(c.target);
        // A move across many pixels sets its first step at once, drawn with what started it.
        if (c.pixelsPerUnit > 1) {
            EXPECT_EQ(values.size(), 1) << c.pixelsPerUnit;
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ease.running(); }, ZelkorTest::hangBoundMs));
        EXPECT_DOUBLE_EQ(ease.value(), c.target);
        EXPECT_LE(values.size(), c.most) << c.pixelsPerUnit;
        EXPECT_GE(values.size(), 1);
    }
}

// Unseen, an ease times nothing: a move asked for is made at once, and a move under way
// ends on its target as the value goes out of sight, so nothing catches up when seen again.
TEST(PixelEase, UnseenMovesAreMadeAtOnce) {
    ZelkorPro::PixelEase ease;
    ease.setDuration(10'000);
    ease.setPixelsPerUnit(100);
    ease.moveTo(1);
    ASSERT_TRUE(ease.running());
    ease.setShown(false);
    EXPECT_FALSE(ease.running()) << "the move under way ends as the value goes out of sight";
    EXPECT_DOUBLE_EQ(ease.value(), 1.0);
    ease.moveTo(0.4);
    EXPECT_FALSE(ease.running());
    EXPECT_DOUBLE_EQ(ease.value(), 0.4);
    ease.setShown(true);
    EXPECT_FALSE(ease.running()) << "coming into sight starts no catch-up move";
    EXPECT_DOUBLE_EQ(ease.value(), 0.4);
    ease.moveTo(0.9);
    EXPECT_TRUE(ease.running()) << "seen again, moves ease as before";
    ease.jumpTo(0.9);
}

namespace {

// The window's pixels at points of the hosted item, after it has been drawn.
struct Pixels {
    QImage image;
    QQuickItem* item;
    QColor at(double x, double y) const { return image.pixelColor(item->mapToScene({x, y}).toPoint()); }
    bool red(double x, double y) const {
        const QColor c = at(x, y);
        return c.red() > 200 && c.green() < 90 && c.blue() < 90;
    }
};

Pixels grab(Hosted& hosted) {
    hosted.window()->setColor(Qt::black);
    settle(3);
    return {hosted.window()->grabWindow(), hosted.item()};
}

}  // namespace

// The arcs, the sparkline and the card border are painted by our own items; these check
// that each lands where its shape lies: angles grow clockwise from 3 o'clock, a ring starts
// at the top, the area lies under the line and the border inside the frame.
TEST(PaintedShapes, DrawWhereTheirShapesLie) {
    WarningCollector warnings;
    {
        // A quarter from 3 o'clock clockwise: the lower right, not the upper right.
        Hosted arc("Item { width: 140; height: 140\n"
                   "  ArcShape { x: 20; y: 20; width: 100; height: 100; lineWidth: 10; strokeColor: \"red\"; sweep: 90 } }");
        ASSERT_NE(arc.item(), nullptr);
        const Pixels p = grab(arc);
        EXPECT_TRUE(p.red(70 + 50 * 0.7071, 70 + 50 * 0.7071));
        EXPECT_TRUE(p.red(70, 120));
        EXPECT_FALSE(p.red(70 + 50 * 0.7071, 70 - 50 * 0.7071));
        EXPECT_FALSE(p.red(70, 70));
        // Half the line lies outside the item's frame.
        EXPECT_TRUE(p.red(70, 123));
    }
    {
        // 85 % of a ring from the top: every quarter but the last stretch before the top.
        Hosted ring("RingGauge { x: 20; y: 20; size: 100; lineWidth: 10; value: 0.85; color: \"red\"; gradientEndColor: \"red\" }");
        ASSERT_NE(ring.item(), nullptr);
        const Pixels p = grab(ring);
        const auto onRing = [&](double degreesFromTop) {
            const double a = (degreesFromTop - 90) * M_PI / 180;
            return p.red(50 + 50 * std::cos(a), 50 + 50 * std::sin(a));
        };
        for (double d : {10.0, 90.0, 180.0, 270.0, 295.0}) EXPECT_TRUE(onRing(d)) << d << "° from the top";
        for (double d : {325.0, 345.0}) EXPECT_FALSE(onRing(d)) << d << "° from the top";
    }
    {
        // A rising line: red at its top right, the area beneath it tinted, nothing above it.
        Hosted chart("Sparkline { width: 100; height: 40; color: \"red\"; values: [0, 1] }");
        ASSERT_NE(chart.item(), nullptr);
        const Pixels p = grab(chart);
        EXPECT_TRUE(p.red(50, 20));
        EXPECT_GT(p.at(80, 20).red(), 20) << "the area under the line is filled";
        EXPECT_LT(p.at(20, 5).red(), 10) << "nothing is drawn above the line";
        // The dot on the newest value, off the line itself (which runs down to the left).
        const QPointF newest = ZelkorPro::ChartGeometry::sparklinePoints(std::vector<double>{0, 1}, 100, 40).back();
        EXPECT_TRUE(p.red(newest.x(), newest.y() + 1)) << "the newest value has its dot";
    }
    {
        // A bright top edge that fades towards the bottom, nothing inside.
        Hosted border("HairlineBorder { width: 120; height: 80; radius: 10; topOpacity: 1; bottomOpacity: 0.3 }");
        ASSERT_NE(border.item(), nullptr);
        const Pixels p = grab(border);
        const int top = p.at(60, 0).red();
        const int bottom = p.at(60, 79).red();
        EXPECT_GT(top, 60);
        EXPECT_GT(bottom, 10);
        EXPECT_LT(bottom, top);
        EXPECT_EQ(p.at(60, 40).red(), 0);
        EXPECT_EQ(p.at(1, 1).red(), 0) << "the rounded corner leaves its tip empty";
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// A gradient arc is drawn as its shape in one colour with the gradient laid over it: the
// pixels must be those of the gradient filling the shape, for an opaque and a translucent
// end colour and for arcs that reach past the first band of rows.
TEST(PaintedShapes, GradientArcDrawsTheGradientFillOfItsShape) {
    struct Case {
        double sweep;
        QColor end;
    };
    for (const Case& c : {Case{250, QColor(255, 160, 60)}, Case{359, QColor(255, 160, 60, 153)}, Case{40, QColor(20, 90, 255)}}) {
        ZelkorPro::ArcStroke arc;
        arc.setSize(QSizeF(120, 130));
        arc.setCenterX(60);
        arc.setCenterY(62);
        arc.setRadius(46);
        arc.setStartAngle(-90);
        arc.setSweep(c.sweep);
        arc.setLineWidth(9);
        arc.setGradientStroke(true);
        arc.setGradientStartColor(QColor(255, 60, 120));
        arc.setGradientEndColor(c.end);
        arc.setGradientStart(QPointF(0, 130));
        arc.setGradientEnd(QPointF(120, 0));

        QImage drawn(120, 130, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        {
            QPainter painter(&drawn);
            arc.paint(&painter);
        }
        QImage expected(drawn.size(), drawn.format());
        expected.fill(Qt::transparent);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            QLinearGradient gradient(QPointF(0, 130), QPointF(120, 0));
            gradient.setColorAt(0, QColor(255, 60, 120));
            gradient.setColorAt(1, c.end);
            painter.fillPath(ZelkorPro::ShapePaths::strokedArc(60, 62, 46, -90, c.sweep, 9), gradient);
        }
        int largest = 0;
        int covered = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                if (qAlpha(b) > 0) ++covered;
                largest = std::max({largest, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        }
        EXPECT_GT(covered, 100) << c.sweep;
        EXPECT_LE(largest, 2) << c.sweep << "° arc differs from the gradient fill of its shape";
    }
}

// A process row hands its names on only when they change, yet a row given another group
// (the list's order moved) names the new group at once.
TEST(ProcessRow, NamesTheGroupItIsGiven) {
    WarningCollector warnings;
    Hosted row("ProcessRow { width: 400; cpuText: \"1.5%\"; memoryText: \"1 MB\"; firstPid: 1 }");
    ASSERT_NE(row.item(), nullptr);
    QQuickItem* item = row.item();
    for (const char* name : {"alpha-daemon", "alpha-daemon", "beta-service"}) {
        item->setProperty("groupName", QString::fromLatin1(name));
        EXPECT_EQ(item->property("displayName").toString(), QChar(0x2068) + QString::fromLatin1(name) + QChar(0x2069));
    }
    EXPECT_TRUE(warnings.messages().isEmpty()) << warnings.joined().toStdString();
}

// A hidden painted shape is not repainted when its fields change (Qt Quick would paint it
// all the same, every sample), but shows its latest fields as soon as it shows again.
TEST(PaintedShapes, RepaintWhileShownAndCatchUpWhenShownAgain) {
    struct CountingSparkline : ZelkorPro::SparklineStroke {
        int paints = 0;
        void paint(QPainter* painter) override {
            ++paints;
            SparklineStroke::paint(painter);
        }
    };
    QQuickWindow window;
    window.resize(120, 60);
    window.setColor(Qt::black);
    QQuickItem holder(window.contentItem());
    CountingSparkline chart;
    chart.setParentItem(&holder);
    chart.setSize({100, 40});
    chart.setLineColor(Qt::red);
    chart.setValues({0, 1});
    window.show();
    settle(3);
    ASSERT_GE(chart.paints, 1);
    const auto redAt = [&](double x, double y) {
        const QColor c = window.grabWindow().pixelColor(chart.mapToScene({x, y}).toPoint());
        return c.red() > 200 && c.green() < 90;
    };
    ASSERT_TRUE(redAt(50, 20)) << "a rising line crosses the middle";

    const int shownPaints = chart.paints;
    holder.setVisible(false);
    chart.setValues({1, 0});
    chart.setValues({1, 0.5, 0});
    settle(3);
    EXPECT_EQ(chart.paints, shownPaints) << "nothing is painted while an item the chart lies in is hidden";

    holder.setVisible(true);
    settle(3);
    EXPECT_EQ(chart.paints, shownPaints + 1);
    // The chart lies inside the item by its margin (2) on every side.
    const auto falling = ZelkorPro::ChartGeometry::sparklinePoints(std::vector<double>{1, 0.5, 0}, 96, 36);
    const auto rising = ZelkorPro::ChartGeometry::sparklinePoints(std::vector<double>{0, 1}, 96, 36);
    EXPECT_TRUE(redAt(falling[1].x() + 2, falling[1].y() + 2)) << "the falling line crosses the middle";
    EXPECT_TRUE(redAt(falling.front().x() + 6, falling.front().y() + 3)) << "and starts at the top left";
    EXPECT_FALSE(redAt(rising.back().x() - 4, rising.back().y() + 2)) << "the rising line is gone";

    chart.setValues({0, 1});
    settle(3);
    EXPECT_EQ(chart.paints, shownPaints + 2) << "a shown chart follows each change";
}

// A card told what it lies on covers its inside with one opaque colour: it must be the
// colour the shadow and fill layers make over that backdrop (within a level of rounding),
// in the light and the dark appearance, and leave the rounded corners as they were.
TEST(ZelkorCard, AnOpaqueInsideLooksAsItsLayersDo) {
    const QPalette original = QGuiApplication::palette();
    for (const QColor backdrop : {QColor(236, 236, 236), QColor(30, 30, 32), QColor(20, 90, 160)}) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, backdrop);
        palette.setColor(QPalette::WindowText, backdrop.lightness() < 128 ? Qt::white : Qt::black);
        QGuiApplication::setPalette(palette);
        const auto shot = [&](const QByteArray& extra) {
            Hosted card("ZelkorCard { x: 20; y: 20; width: 220; height: 140" + extra + " }");
            card.window()->setColor(backdrop);
            settle(3);
            return card.window()->grabWindow();
        };
        const QImage layered = shot("");
        const QImage opaque = shot("; backdrop: \"" + backdrop.name().toLatin1() + "\"");
        for (const QPointF at : {QPointF(110, 70), QPointF(8, 70), QPointF(110, 133), QPointF(1, 1), QPointF(218, 138)}) {
            const QColor a = layered.pixelColor((at + QPointF(20, 20)).toPoint());
            const QColor b = opaque.pixelColor((at + QPointF(20, 20)).toPoint());
            EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 4)
                << backdrop.name().toStdString() << " at " << at.x() << "," << at.y() << ": " << a.name().toStdString()
                << " vs " << b.name().toStdString();
        }
    }
    QGuiApplication::setPalette(original);
}

// The idle dial's track and ticks are drawn in the appearance's ink: on a light window they
// must show as darker than the background, not as white on white.
TEST(PaintedShapes, TheIdleDialShowsOnALightBackground) {
    const QPalette original = QGuiApplication::palette();
    QPalette light = original;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QGuiApplication::setPalette(light);
    {
        Hosted dial("ArcGauge { width: 188; height: 188; trackRadius: 50; isIdle: true; startAngle: 150; "
                    "totalSweep: 240; ladder: [0, 10, 100] }");
        ASSERT_NE(dial.item(), nullptr);
        dial.window()->setColor(Qt::white);
        settle(3);
        const QImage image = dial.window()->grabWindow();
        const auto at = [&](double degrees, double distance) {
            const double a = degrees * M_PI / 180;
            return image.pixelColor(dial.item()->mapToScene({94 + distance * std::cos(a), 94 + distance * std::sin(a)}).toPoint());
        };
        EXPECT_LT(at(270, 50).lightness(), 240) << "the track at the top of the dial";
        EXPECT_LT(at(150, 62).lightness(), 230) << "the first major tick";
    }
    QGuiApplication::setPalette(original);
}

// A tooltip shows the name it is given as written: a process calling itself "<h1>BIG</h1>"
// is a name, not a heading.
TEST(PlainToolTips, ShowMarkupAsWritten) {
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    ZelkorPro::makeToolTipsPlainText(engine);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport QtQuick.Controls\n"
                      "Item { width: 100; height: 40; property bool shown: false\n"
                      "       ToolTip.text: '<h1>BIG</h1>'; ToolTip.visible: shown\n"
                      "       readonly property Item tipText: ToolTip.toolTip.contentItem }",
                      QUrl(moduleUrl + QStringLiteral("TipProbe.qml")));
    std::unique_ptr<QObject> object(component.create());
    auto* item = qobject_cast<QQuickItem*>(object.get());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    QQuickWindow window;
    window.resize(300, 200);
    item->setParentItem(window.contentItem());
    window.show();
    item->setProperty("shown", true);
    settle(3);
    auto* text = item->property("tipText").value<QQuickItem*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->property("textFormat").toInt(), 0) << "Text.PlainText";
    EXPECT_EQ(text->property("text").toString(), QStringLiteral("<h1>BIG</h1>"));
}

// The scroll bar of every list: its thumb shows over the content at 3:1 or better in
// both appearances, grows when the pointer is over it, and dragging it still scrolls.
TEST(ZelkorScrollBar, ShowsItsThumbInBothAppearancesAndGrowsUnderThePointer) {
    const QPalette original = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette other =
            ZelkorPro::AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
        QGuiApplication::setPalette(ZelkorPro::AppearanceSettings::paletteFor(dark, other));
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        Hosted hosted(
            "import QtQuick.Controls\n"
            "ListView { width: 200; height: 200; model: 100; clip: true\n"
            "  delegate: Item { width: 200; height: 20 }\n"
            "  ScrollBar.vertical: ZelkorScrollBar { policy: ScrollBar.AlwaysOn } }");
        auto* list = hosted.item();
        ASSERT_NE(list, nullptr);
        QQuickItem* bar = nullptr;
        for (QQuickItem* child : list->childItems())
            if (child->inherits("QQuickScrollBar")) bar = child;
        ASSERT_NE(bar, nullptr);
        auto* thumb = bar->property("contentItem").value<QQuickItem*>();
        ASSERT_NE(thumb, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return thumb->opacity() == 1.0; }, ZelkorTest::hangBoundMs));
        auto* fill = thumb->findChild<QQuickItem*>(QStringLiteral("scrollThumbFill"));
        ASSERT_NE(fill, nullptr);
        const QImage frame = hosted.window()->grabWindow();
        const QPointF middle = fill->mapToScene(QPointF(fill->width() / 2, fill->height() / 2));
        const QColor drawn = frame.pixelColor(middle.toPoint());
        EXPECT_GE(ZelkorPro::DesignStyle::contrastRatio(drawn, window), 3.0)
            << drawn.name().toStdString() << " on " << window.name().toStdString();

        const double thin = fill->width();
        QTest::mouseMove(hosted.window(), bar->mapToScene(QPointF(bar->width() / 2, 20)).toPoint());
        ASSERT_TRUE(QTest::qWaitFor([&] { return fill->width() > thin; }, ZelkorTest::hangBoundMs))
            << "the thumb grows under the pointer";
        const QPoint grab = thumb->mapToScene(QPointF(thumb->width() / 2, 10)).toPoint();
        QTest::mousePress(hosted.window(), Qt::LeftButton, Qt::NoModifier, grab);
        QTest::mouseMove(hosted.window(), grab + QPoint(0, 60));
        QTest::mouseRelease(hosted.window(), Qt::LeftButton, Qt::NoModifier, grab + QPoint(0, 60));
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->property("contentY").toDouble() > 0; }, ZelkorTest::hangBoundMs))
            << "dragging scrolls";
    }
    QGuiApplication::setPalette(original);
}
