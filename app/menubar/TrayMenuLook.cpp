/*
 * Turns the application palette into a style sheet for one QMenu and cuts the menu's window to the
 * same rounded outline. The constructor installs an event filter on the menu and styles it once.
 * From then on every Show event works out the colours and sheet again, so a changed palette is
 * picked up at the next opening, while Show and Resize both renew the mask.
 */
#include "TrayMenuLook.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QPainterPath>
#include <QPalette>
#include <QRegion>

#include "AppPalette.hpp"
#include "DesignStyle.hpp"

namespace ZelkorPro {

namespace {

// In pixels, for both the sheet's border-radius and the window mask: with two different values the
// mask would cut into the drawn border or leave corners standing outside it.
constexpr int kRadius = 8;

QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF(), 0, 'f', 3);
}

}  // namespace

// Being a child of the menu, the object is deleted along with it.
TrayMenuLook::TrayMenuLook(QMenu& menu) : QObject(&menu), m_menu(menu) {
    m_menu.installEventFilter(this);
    apply();
}

TrayMenuLook::Colors TrayMenuLook::colors() {
    const QPalette palette = QGuiApplication::palette();
    // Lightness runs from 0 to 255, so a window colour in the lower half counts as dark.
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    const DesignStyle style;
    QColor border = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    border.setAlphaF(dark ? 0.16f : 0.14f);
    QColor separator = style.primary();
    separator.setAlphaF(0.12f);
    // The same colours as the design system's menu panel and entries.
    return {dark ? QColor(0x2B, 0x2B, 0x2E) : QColor(0xFA, 0xFA, 0xFA),
            border,
            style.primary(),
            style.dimmed(),
            DesignStyle::fillUnderWhite(AppPalette::standard(StandardColor::Pink, dark)),
            QColor(Qt::white),
            separator};
}

QString TrayMenuLook::styleSheet(const Colors& c) {
    // The seven colours fill %1 to %7 in one call, which leaves %8 as the lowest marker for the
    // radius.
    return QStringLiteral(
               "QMenu { background-color: %1; border: 1px solid %2; border-radius: %8px; padding: 4px;"
               " color: %3; font-size: 12px; }"
               "QMenu::item { padding: 4px 12px 4px 24px; border-radius: 4px; background: transparent; }"
               "QMenu::item:selected { background-color: %5; color: %6; }"
               "QMenu::item:disabled { color: %4; }"
               "QMenu::separator { height: 1px; background: %7; margin: 4px 8px; }")
        .arg(css(c.panel), css(c.border), css(c.text), css(c.disabledText), css(c.highlight),
             css(c.highlightedText), css(c.separator))
        .arg(kRadius);
}

void TrayMenuLook::apply() {
    const QString sheet = styleSheet(colors());
    // Setting a sheet makes Qt style the menu anew, so an unchanged one stops here.
    if (sheet == m_applied) return;
    m_applied = sheet;
    m_menu.setStyleSheet(sheet);
}

bool TrayMenuLook::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_menu) {
        // The appearance may have changed since the menu last opened.
        if (event->type() == QEvent::Show) apply();
        // A rounded window shape instead of a translucent one: an X server without a
        // compositor would fill translucent corners with black.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            QPainterPath path;
            path.addRoundedRect(QRectF(m_menu.rect()), kRadius, kRadius);
            m_menu.setMask(QRegion(path.toFillPolygon().toPolygon()));
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ZelkorPro
