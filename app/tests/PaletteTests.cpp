#include "AppPalette.hpp"
#include "ApplicationPalette.hpp"
#include "DesignStyle.hpp"

#include <QApplication>
#include <QMetaProperty>
#include <QPalette>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace ZelkorPro;

namespace {

QColor named(const AppPalette& palette, const char* name) {
    const int index = palette.metaObject()->indexOfProperty(name);
    EXPECT_GE(index, 0) << name;
    return palette.metaObject()->property(index).read(&palette).value<QColor>();
}

}  // namespace

TEST(AppPalette, GradientEndMapsByColourIdentityInBothAppearances) {
    struct Case {
        const char* name;
        std::optional<StandardColor> expectedEnd;  // none: lavender
        bool unchanged;
    };
    const std::vector<Case> cases{
        {"cpu", StandardColor::Cyan, false},       {"memory", std::nullopt, false},
        {"gpu", StandardColor::Yellow, false},     {"ping", StandardColor::Yellow, false},
        {"power", StandardColor::Yellow, false},   {"tempHot", StandardColor::Yellow, false},
        {"danger", StandardColor::Pink, false},    {"tempCritical", StandardColor::Pink, false},
        {"accent", {}, true},  {"success", {}, true},   {"warning", {}, true}, {"network", {}, true},
        {"disk", {}, true},    {"neural", {}, true},    {"download", {}, true}, {"upload", {}, true},
        {"battery", {}, true}, {"lavender", {}, true},  {"tempNormal", {}, true}, {"tempWarm", {}, true},
    };
    ASSERT_EQ(cases.size(), 20u);
    AppPalette palette;
    for (bool dark : {false, true}) {
        palette.setDark(dark);
        for (const Case& c : cases) {
            const QColor start = named(palette, c.name);
            const QColor end = palette.gradientEndColor(start);
            if (c.unchanged) {
                EXPECT_EQ(end, start) << c.name << (dark ? " dark" : " light");
            } else if (c.expectedEnd) {
                EXPECT_EQ(end, AppPalette::standard(*c.expectedEnd, dark)) << c.name << (dark ? " dark" : " light");
            } else {
                EXPECT_EQ(end, AppPalette::lavenderColor()) << c.name;
            }
        }
    }
    EXPECT_EQ(AppPalette::lavenderColor(), QColor(139, 135, 240));
    EXPECT_EQ(AppPalette::gradientEnd(QColor(1, 2, 3)), QColor(1, 2, 3));
}

TEST(AppPalette, StandardColoursAreDistinctWithinEachAppearance) {
    for (bool dark : {false, true}) {
        QSet<QRgb> seen{AppPalette::lavenderColor().rgb()};
        for (int i = 0; i <= static_cast<int>(StandardColor::Cyan); ++i) {
            const QRgb rgb = AppPalette::standard(static_cast<StandardColor>(i), dark).rgb();
            EXPECT_FALSE(seen.contains(rgb)) << "colour " << i << (dark ? " dark" : " light");
            seen.insert(rgb);
        }
    }
}

TEST(AppPalette, FollowsTheApplicationPalette) {
    // The palette's three followers: the named colours, the palette's roles and the text
    // colours of the design style, each notifying once per change.
    const QPalette original = QApplication::palette();
    AppPalette palette;
    ApplicationPalette roles;
    DesignStyle style;
    QSignalSpy spy(&palette, &AppPalette::changed);
    QSignalSpy rolesSpy(&roles, &ApplicationPalette::changed);
    QSignalSpy styleSpy(&style, &DesignStyle::appearanceChanged);

    QPalette darkPalette = original;
    darkPalette.setColor(QPalette::Window, QColor(30, 30, 32));
    darkPalette.setColor(QPalette::WindowText, QColor(240, 240, 240));
    QApplication::setPalette(darkPalette);
    QCoreApplication::processEvents();
    EXPECT_TRUE(palette.dark());
    EXPECT_EQ(palette.accent(), AppPalette::standard(StandardColor::Pink, true));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(roles.window(), QColor(30, 30, 32));
    EXPECT_EQ(rolesSpy.count(), 1);
    EXPECT_EQ(style.primary(), QColor(240, 240, 240));
    EXPECT_EQ(styleSpy.count(), 1);

    QPalette lightPalette = original;
    lightPalette.setColor(QPalette::Window, QColor(236, 236, 236));
    lightPalette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    QApplication::setPalette(lightPalette);
    QCoreApplication::processEvents();
    EXPECT_FALSE(palette.dark());
    EXPECT_EQ(palette.accent(), AppPalette::standard(StandardColor::Pink, false));
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(roles.window(), QColor(236, 236, 236));
    EXPECT_EQ(rolesSpy.count(), 2);
    EXPECT_EQ(style.primary(), QColor(20, 20, 20));
    EXPECT_EQ(styleSpy.count(), 2);

    QApplication::setPalette(original);
}
