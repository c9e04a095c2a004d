#include "DesignStyle.hpp"

#include "MotionCurves.hpp"
#include "MotionPreference.hpp"

#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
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

QColor DesignStyle::secondary() const {
    QColor c = m_primary;
    c.setAlphaF(m_dark ? 0.55f : 0.5f);
    return c;
}

QColor DesignStyle::tertiary() const {
    QColor c = m_primary;
    c.setAlphaF(m_dark ? 0.25f : 0.26f);
    return c;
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
