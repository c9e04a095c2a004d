#include "DesignStyle.hpp"

#include "AppPalette.hpp"
#include "MotionCurves.hpp"
#include "MotionPreference.hpp"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>

#include <algorithm>
#include <array>
#include <cmath>

namespace ZelkorPro {

namespace {

QVariantList toVariantList(const std::vector<double>& values) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (double v : values) list.append(v);
    return list;
}

}  // namespace

DesignStyle::DesignStyle(QObject* parent) : QObject(parent) {
    readPalette();
    // The signal comes with every ApplicationPaletteChange; a filter on the application
    // for that event would see every event of every object as well.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (qGuiApp) connect(qGuiApp, &QGuiApplication::paletteChanged, this, &DesignStyle::readPalette);
    QT_WARNING_POP
    connect(&MotionPreference::shared(), &MotionPreference::reducedChanged, this, &DesignStyle::reduceMotionChanged);
}

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

QColor mix(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

}  // namespace

double DesignStyle::contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor DesignStyle::visibleOutline(const QColor& background, const QColor& under, const QColor& toward) {
    const QColor row = mix(under, QColor::fromRgbF(background.redF(), background.greenF(), background.blueF()),
                           background.alphaF());
    for (int step = 1; step <= 20; ++step) {
        const QColor outline = mix(row, toward, step / 20.0);
        // A little above the line, so rounding to 8-bit channels cannot drop below it.
        if (contrastRatio(outline, row) >= 3.1) return outline;
    }
    return toward;
}

QColor DesignStyle::outlineOn(const QColor& background) const {
    const QPalette palette = qGuiApp ? qGuiApp->palette() : QPalette();
    const QColor window = palette.color(QPalette::Window);
    // The control may sit on the window or on a card: the outline stands out against its
    // own backing and the surface around it on either.
    const QColor card = mix(window, m_primary, 0.06);
    QColor outline = visibleOutline(background, window, m_primary);
    for (const QColor& surface : {window, card}) {
        const QColor backing = mix(surface, QColor::fromRgbF(background.redF(), background.greenF(), background.blueF()),
                                   background.alphaF());
        for (const QColor& against : {surface, backing}) {
            for (int step = 1; step <= 20 && contrastRatio(outline, against) < 3.1; ++step)
                outline = mix(outline, m_primary, 0.1);
        }
    }
    return outline;
}

QColor DesignStyle::readableText(const QColor& color, const QColor& background, const QColor& toward, double ratio) {
    const QColor opaque = QColor::fromRgbF(color.redF(), color.greenF(), color.blueF());
    // A little above the line, so rounding to 8-bit channels cannot drop below it.
    const double target = ratio + 0.1;
    // A translucent text colour (the secondary one) that reads as drawn keeps its opacity.
    if (color.alphaF() < 1 && contrastRatio(mix(background, opaque, color.alphaF()), background) >= target)
        return color;
    if (contrastRatio(opaque, background) >= target) return opaque;
    for (int step = 1; step <= 40; ++step) {
        const QColor text = mix(opaque, toward, step / 40.0);
        if (contrastRatio(text, background) >= target) return text;
    }
    return toward;
}

void DesignStyle::pressByKey(QObject* button) const {
    if (!button || !button->property("enabled").toBool()) return;
    if (button->property("checkable").toBool()) {
        QMetaObject::invokeMethod(button, "toggle");
        QMetaObject::invokeMethod(button, "toggled");
    }
    QMetaObject::invokeMethod(button, "clicked");
}

bool DesignStyle::isMenuKey(int key, int modifiers) {
    return key == Qt::Key_Menu || (key == Qt::Key_F10 && (modifiers & Qt::ShiftModifier));
}

bool DesignStyle::isScrollKey(int key) {
    switch (key) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            return true;
        default:
            return false;
    }
}

namespace {

// The next Tab stop after `from` that lies inside `scope`; the focus chain goes round the
// whole window, so one lap finds it if there is one.
QQuickItem* nextStopWithin(QQuickItem* scope, QQuickItem* from, bool forward) {
    QQuickItem* item = from;
    for (int steps = 0; steps < 10000; ++steps) {
        item = item->nextItemInFocusChain(forward);
        if (!item || item == from) return nullptr;
        if (scope->isAncestorOf(item)) return item;
    }
    return nullptr;
}

}  // namespace

bool DesignStyle::focusFirstWithin(QQuickItem* scope) {
    if (!scope) return false;
    QQuickItem* first = nextStopWithin(scope, scope, true);
    if (!first) return false;
    first->forceActiveFocus(Qt::TabFocusReason);
    return true;
}

bool DesignStyle::moveFocusWithin(QQuickItem* scope, bool forward) {
    if (!scope || !scope->window()) return false;
    QQuickItem* focused = scope->window()->activeFocusItem();
    if (!focused || !scope->isAncestorOf(focused)) return false;
    QQuickItem* next = nextStopWithin(scope, focused, forward);
    if (next) next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

namespace {

// `color` readable at `ratio` on the deepest backings a tinted text or symbol is drawn on:
// a tile on a card over the window (each a faint tint of the text colour; the card's
// dark-appearance fill lightens the window a little), and on the card a badge or row
// tinted with the colour itself (at most 0.15 of it, the strongest such tint the screens
// draw), toward the window's text colour.
QColor readableOnTintedCard(const QColor& color, const QColor& window, const QColor& text, double ratio) {
    const QColor card = mix(window, text, 0.06);
    const QColor tile = mix(card, text, 0.06);
    const QColor onTile = DesignStyle::readableText(color, tile, text, ratio);
    const QColor tinted = mix(card, QColor::fromRgbF(color.redF(), color.greenF(), color.blueF()), 0.15 * color.alphaF());
    return DesignStyle::readableText(onTile, tinted, text, ratio);
}

}  // namespace

QColor DesignStyle::readableOnWindow(const QColor& color) const {
    const QPalette palette = qGuiApp ? qGuiApp->palette() : QPalette();
    return readableOnTintedCard(color, palette.color(QPalette::Window), m_primary, 4.5);
}

QColor DesignStyle::symbolOnWindow(const QColor& color) const {
    const QPalette palette = qGuiApp ? qGuiApp->palette() : QPalette();
    return readableOnTintedCard(color, palette.color(QPalette::Window), m_primary, 3.0);
}

QColor DesignStyle::readableOn(const QColor& color, const QColor& background) const {
    const QPalette palette = qGuiApp ? qGuiApp->palette() : QPalette();
    const QColor under = mix(palette.color(QPalette::Window),
                             QColor::fromRgbF(background.redF(), background.greenF(), background.blueF()),
                             background.alphaF());
    // A card under the control tints the backing a little further toward the text.
    return readableText(color, mix(under, m_primary, 0.06), m_primary);
}

QColor DesignStyle::secondary() const {
    QColor c = m_primary;
    // Strong enough for 4.5:1 on a card's or a selected row's tint of the window, in either
    // appearance; half strength reads below it.
    c.setAlphaF(m_dark ? 0.62f : 0.72f);
    return c;
}

QColor DesignStyle::tertiary() const {
    // The faintest text that still reads at 4.5:1 on the window and on a card over it:
    // below the secondary text, never below the line.
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    // A card and a tinted panel on it: the deepest backing tertiary text is drawn on.
    const QColor backing = mix(palette.color(QPalette::Window), m_primary, 0.12);
    QColor c = m_primary;
    for (double alpha = 0.4; alpha < 1.0; alpha += 0.01) {
        if (contrastRatio(mix(backing, m_primary, alpha), backing) >= 4.6) {
            c.setAlphaF(static_cast<float>(alpha));
            return c;
        }
    }
    return c;
}

QColor DesignStyle::dimmed() const {
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    const QColor window = palette.color(QPalette::Window);
    // The deepest backing a control draws its title on: a pressed one on a card.
    const QColor backing = mix(window, m_primary, 0.16);
    const QColor faint = mix(window, m_primary, secondary().alphaF());
    for (int step = 0; step <= 40; ++step) {
        const QColor text = mix(faint, m_primary, step / 40.0);
        if (contrastRatio(text, backing) >= 4.6) return text;
    }
    return m_primary;
}

namespace {

// The surfaces a focus ring lies on: the window, a card's tint of it, a pressed
// control's deeper tint.
std::array<QColor, 3> ringSurfaces(const QColor& window, const QColor& text) {
    return {window, mix(window, text, 0.06), mix(window, text, 0.16)};
}

double leastContrast(const QColor& colour, const std::array<QColor, 3>& surfaces) {
    double least = 21;
    for (const QColor& surface : surfaces) least = std::min(least, DesignStyle::contrastRatio(colour, surface));
    return least;
}

}  // namespace

QColor DesignStyle::focusRing() const {
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    const auto surfaces = ringSurfaces(palette.color(QPalette::Window), m_primary);
    const QColor accent = AppPalette::standard(StandardColor::Pink, m_dark);
    // A little above the line, so rounding to 8-bit channels cannot drop below it.
    for (int step = 0; step <= 40; ++step) {
        const QColor ring = mix(accent, m_primary, step / 40.0);
        if (leastContrast(ring, surfaces) >= 3.1) return ring;
    }
    return m_primary;
}

QColor DesignStyle::focusRingOn(const QColor& fill) const {
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    const QColor window = palette.color(QPalette::Window);
    const QColor ring = focusRing();
    if (fill.alphaF() <= 0) return ring;
    const QColor under = mix(window, QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF()), fill.alphaF());
    if (contrastRatio(ring, under) >= 3.1) return ring;
    // The text colour, or the extreme on its side where the fill is too deep for it (the
    // light appearance's text on a red that still carries a white title): whichever stands
    // out best from the fill and the surfaces around it.
    const auto surfaces = ringSurfaces(window, m_primary);
    QColor best = m_primary;
    double bestLeast = 0;
    for (const QColor& candidate : {m_primary, m_dark ? QColor(Qt::white) : QColor(Qt::black)}) {
        const double least = std::min(contrastRatio(candidate, under), leastContrast(candidate, surfaces));
        if (least > bestLeast) {
            best = candidate;
            bestLeast = least;
        }
    }
    return best;
}

QColor DesignStyle::focusRingOnAccent() const {
    return focusRingOn(fillUnderWhite(AppPalette::standard(StandardColor::Pink, m_dark)));
}

QColor DesignStyle::fillUnderWhite(const QColor& tint) {
    const QColor opaque = QColor::fromRgbF(tint.redF(), tint.greenF(), tint.blueF());
    const QColor white(Qt::white);
    // A little above the line, so rounding to 8-bit channels cannot drop below it.
    for (int step = 0; step <= 40; ++step) {
        const QColor fill = mix(opaque, Qt::black, step / 40.0);
        if (contrastRatio(white, fill) >= 4.6) return fill;
    }
    return Qt::black;
}

QColor DesignStyle::withOpacity(const QColor& color, double opacity) const {
    QColor c = color;
    c.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * opacity, 0.0, 1.0)));
    return c;
}

bool DesignStyle::reduceMotion() const {
    return MotionPreference::shared().reduced();
}

QVariantList DesignStyle::easeOut() const {
    return toVariantList(MotionCurves::easeOut());
}

QVariantList DesignStyle::springCurve(double response, double dampingFraction, double tolerance) const {
    return toVariantList(
        MotionCurves::springSpline(response, dampingFraction, MotionCurves::maxSplineSegments, tolerance));
}

int DesignStyle::springDuration(double response, double dampingFraction, double tolerance) const {
    return static_cast<int>(std::lround(MotionCurves::springDuration(response, dampingFraction, tolerance) * 1000));
}

void DesignStyle::readPalette() {
    const QPalette palette = qGuiApp ? QGuiApplication::palette() : QPalette();
    const QColor text = palette.color(QPalette::WindowText);
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    if (text == m_primary && dark == m_dark) return;
    m_primary = text;
    m_dark = dark;
    emit appearanceChanged();
}

}  // namespace ZelkorPro
