#include "AppPalette.hpp"
#include "AppearanceSettings.hpp"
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

// An empty check box must stand out from its row in either appearance: plain rows, the
// striped ones (a translucent grey over the window) and the dark row it once vanished on.
TEST(DesignStyle, ControlOutlinesKeepThreeToOneAgainstTheirRow) {
    struct Case {
        QColor row, window, text;
    };
    const QColor stripe = QColor::fromRgbF(0.5f, 0.5f, 0.5f, 0.06f);
    const std::vector<Case> cases = {
        {QColor("#242426"), QColor("#242426"), QColor("#ffffff")},
        {stripe, QColor("#242426"), QColor("#ffffff")},
        {QColor(Qt::transparent), QColor("#1e1e1e"), QColor("#e0e0e0")},
        {QColor("#ffffff"), QColor("#ffffff"), QColor("#000000")},
        {stripe, QColor("#f5f5f7"), QColor("#1d1d1f")},
    };
    for (const Case& c : cases) {
        const QColor outline = DesignStyle::visibleOutline(c.row, c.window, c.text);
        QColor row = c.window;
        const double a = c.row.alphaF();
        row.setRgbF(static_cast<float>(c.window.redF() * (1 - a) + c.row.redF() * a),
                    static_cast<float>(c.window.greenF() * (1 - a) + c.row.greenF() * a),
                    static_cast<float>(c.window.blueF() * (1 - a) + c.row.blueF() * a));
        EXPECT_GE(DesignStyle::contrastRatio(QColor(outline.rgb()), QColor(row.rgb())), 3.0) << c.row.name().toStdString();
        // Just enough: never the text colour itself, which would shout.
        EXPECT_NE(outline.rgb(), c.text.rgb()) << c.row.name().toStdString();
    }
    EXPECT_NEAR(DesignStyle::contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_LT(DesignStyle::contrastRatio(QColor("#28282B"), QColor("#242426")), 1.2);
}

// A tinted line of text (the keep-awake warning in yellow) must read at 4.5:1 on the
// window in either appearance, and keep its own colour where it already does.
TEST(DesignStyle, TintedTextReadsAtFourAndAHalfToOneOnTheWindow) {
    struct Case {
        StandardColor tint;
        bool dark;
        QColor window, text;
    };
    const std::vector<Case> cases = {
        {StandardColor::Yellow, false, QColor("#ffffff"), QColor("#000000")},
        {StandardColor::Yellow, false, QColor("#ececec"), QColor("#141414")},
        {StandardColor::Yellow, true, QColor("#1e1e1e"), QColor("#ffffff")},
        {StandardColor::Orange, false, QColor("#ffffff"), QColor("#000000")},
        {StandardColor::Green, false, QColor("#f5f5f7"), QColor("#1d1d1f")},
        {StandardColor::Yellow, true, QColor("#ffffff"), QColor("#000000")},
    };
    for (const Case& c : cases) {
        const QColor tint = AppPalette::standard(c.tint, c.dark);
        const QColor shown = DesignStyle::readableText(tint, c.window, c.text);
        EXPECT_GE(DesignStyle::contrastRatio(QColor(shown.rgb()), c.window), 4.5)
            << tint.name().toStdString() << " on " << c.window.name().toStdString();
        if (DesignStyle::contrastRatio(tint, c.window) >= 4.6)
            EXPECT_EQ(shown.rgb(), tint.rgb());
        else
            EXPECT_NE(shown.rgb(), c.text.rgb()) << "still a tint, not the text colour";
    }
    // The line it mends: the light yellow on white was about 1.5:1.
    EXPECT_LT(DesignStyle::contrastRatio(AppPalette::standard(StandardColor::Yellow, false), Qt::white), 2.0);
}

// A status colour drawn through the readable helpers reads as drawn wherever the screens put
// it, in either appearance, whichever colour of the palette it starts from: text at 4.5:1 and
// a symbol at 3:1 on the window, a card, a tile on the card, and a badge tinted with the
// colour itself on the card (a green status on its own green chip read 4.0-4.4:1, a symbol
// 2.6-2.9:1, when the helpers looked at the window alone).
TEST(DesignStyle, StatusColoursReadOnTheirTileAndTheirOwnTint) {
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        const QPalette other = AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
        QApplication::setPalette(AppearanceSettings::paletteFor(dark, other));
        QCoreApplication::processEvents();
        DesignStyle style;
        AppPalette palette;
        palette.setDark(dark);
        const QColor window = QApplication::palette().color(QPalette::Window);
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        const auto over = [](const QColor& top, double share, const QColor& under) {
            return QColor::fromRgbF(static_cast<float>(under.redF() + (top.redF() - under.redF()) * share),
                                    static_cast<float>(under.greenF() + (top.greenF() - under.greenF()) * share),
                                    static_cast<float>(under.blueF() + (top.blueF() - under.blueF()) * share));
        };
        const QColor card = over(text, 0.06, window);
        const QColor tile = over(text, 0.045, card);
        for (int i = 0; i < palette.metaObject()->propertyCount(); ++i) {
            const QMetaProperty property = palette.metaObject()->property(i);
            if (property.metaType().id() != QMetaType::QColor) continue;
            const QColor colour = property.read(&palette).value<QColor>();
            const QColor badge = over(colour, 0.15, card);
            for (const auto& [shown, least, what] :
                 {std::tuple{style.readableOnWindow(colour), 4.5, "text"}, std::tuple{style.symbolOnWindow(colour), 3.0, "symbol"}}) {
                for (const QColor& backing : {window, card, tile, badge})
                    EXPECT_GE(DesignStyle::contrastRatio(over(shown, shown.alphaF(), backing), backing), least)
                        << (dark ? "dark " : "light ") << property.name() << " as a " << what << " on "
                        << backing.name().toStdString();
            }
        }
    }
    QApplication::setPalette(original);
}

// The keyboard focus ring stands out at 3:1, opaque, from every surface it is drawn on in
// either appearance (the window, a card, a pressed control's backing), and on a row filled
// with the accent its variant does too, against the fill and the window around it: the
// accent ring at 0.6 read 2.1-2.4:1 on the window and 1.78:1 beside the selected row.
TEST(DesignStyle, TheFocusRingStandsOutAtThreeToOneWhereverItIsDrawn) {
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        const QPalette other = AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
        QApplication::setPalette(AppearanceSettings::paletteFor(dark, other));
        QCoreApplication::processEvents();
        DesignStyle style;
        const QColor window = QApplication::palette().color(QPalette::Window);
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        const auto tint = [&](double share) {
            return QColor::fromRgbF(static_cast<float>(window.redF() + (text.redF() - window.redF()) * share),
                                    static_cast<float>(window.greenF() + (text.greenF() - window.greenF()) * share),
                                    static_cast<float>(window.blueF() + (text.blueF() - window.blueF()) * share));
        };
        const char* appearance = dark ? "dark" : "light";
        const QColor ring = style.focusRing();
        EXPECT_EQ(ring.alpha(), 255) << appearance;
        for (const double share : {0.0, 0.06, 0.16})
            EXPECT_GE(DesignStyle::contrastRatio(ring, tint(share)), 3.0) << appearance << " on a tint of " << share;
        // A ring on a faint fill keeps its colour; on the accent's fill it takes the variant.
        EXPECT_EQ(style.focusRingOn(QColor(0, 0, 0, 12)).rgb(), ring.rgb()) << appearance;
        EXPECT_EQ(style.focusRingOn(Qt::transparent).rgb(), ring.rgb()) << appearance;
        const QColor accentFill = DesignStyle::fillUnderWhite(AppPalette::standard(StandardColor::Pink, dark));
        const QColor onAccent = style.focusRingOnAccent();
        EXPECT_EQ(style.focusRingOn(accentFill).rgb(), onAccent.rgb()) << appearance;
        for (const QColor& against : {accentFill, window, tint(0.06)})
            EXPECT_GE(DesignStyle::contrastRatio(onAccent, against), 3.0)
                << appearance << ": the accent row's ring on " << against.name().toStdString();
    }
    QApplication::setPalette(original);
}
