// The tray icon's menu as Qt draws it for an XEmbed tray: in both appearances its panel,
// its entry under the pointer and its texts have the design system's menu colours, every
// text reads at 4.5:1, and its corners are cut round.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QTest>

#include "AppearanceSettings.hpp"
#include "DesignStyle.hpp"
#include "TrayMenuLook.hpp"
#include "ZelkorTest/HangBound.hpp"

using namespace ZelkorPro;

TEST(TrayMenuLook, DrawsTheDesignMenuInBothAppearances) {
    const QPalette original = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const QPalette other = AppearanceSettings::paletteFor(!dark, QPalette(QColor(128, 128, 128)));
        QGuiApplication::setPalette(AppearanceSettings::paletteFor(dark, other));
        const TrayMenuLook::Colors colors = TrayMenuLook::colors();
        EXPECT_GE(DesignStyle::contrastRatio(colors.text, colors.panel), 4.5);
        EXPECT_GE(DesignStyle::contrastRatio(colors.disabledText, colors.panel), 4.5);
        EXPECT_GE(DesignStyle::contrastRatio(colors.highlightedText, colors.highlight), 4.5);

        QMenu menu;
        new TrayMenuLook(menu);
        QAction* first = menu.addAction(QStringLiteral("显示面板"));
        menu.addAction(QStringLiteral("打开主界面"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("退出"))->setEnabled(false);
        menu.popup(QPoint(40, 40));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !menu.mask().isEmpty(); }, ZelkorTest::hangBoundMs));
        EXPECT_FALSE(menu.mask().contains(QPoint(0, 0))) << "the corner is cut round";
        EXPECT_TRUE(menu.mask().contains(QPoint(menu.width() / 2, menu.height() / 2)));

        // The panel between the entries' text and the edge, and the entry under the pointer.
        const QRect entry = menu.actionGeometry(first);
        QImage plain = menu.grab().toImage();
        EXPECT_EQ(plain.pixelColor(entry.right() - 3, entry.center().y()).rgb(), colors.panel.rgb());
        menu.setActiveAction(first);
        QTest::qWait(0);
        QImage active = menu.grab().toImage();
        EXPECT_EQ(active.pixelColor(entry.right() - 6, entry.center().y()).rgb(), colors.highlight.rgb());
        menu.close();
    }
    QGuiApplication::setPalette(original);
}
