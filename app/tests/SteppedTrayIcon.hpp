#pragma once

// The tray picture as it was drawn before the renderer kept anything: fresh fonts, the
// value's size found by stepping down half a pixel at a time. The kept renderer must draw
// exactly this (the tray tests) and is measured beside it (bench_tray_icon).

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "Symbols.hpp"

namespace ZelkorPro {

inline int steppedPixelSize(const QString& text, qreal size) {
    QFont valueFont = QGuiApplication::font();
    valueFont.setBold(true);
    valueFont.setStretch(QFont::SemiCondensed);
    int chosen = valueFont.pixelSize();
    for (qreal pixel = size * 0.40; pixel > 6; pixel -= 0.5) {
        chosen = static_cast<int>(pixel);
        valueFont.setPixelSize(chosen);
        if (QFontMetricsF(valueFont).horizontalAdvance(text) <= size * 0.94) break;
    }
    return chosen;
}

inline QImage steppedTrayIcon(const QString& symbolName, const QString& value, int logicalSize, qreal devicePixelRatio) {
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1.0);
    const int pixels = static_cast<int>(std::ceil(logicalSize * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal size = logicalSize;
    QPainterPath path;
    path.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size * 0.18, size * 0.18);
    painter.fillPath(path, QColor(28, 28, 32, 235));
    QFont symbolFont(QStringLiteral("Material Icons"));
    symbolFont.setPixelSize(static_cast<int>(size * 0.42));
    painter.setFont(symbolFont);
    painter.setPen(QColor(255, 110, 160));
    painter.drawText(QRectF(0, size * 0.02, size, size * 0.46), Qt::AlignCenter, Symbols::icon(symbolName));
    QString text = value;
    text.remove(QChar(0x2007));
    QFont valueFont = QGuiApplication::font();
    valueFont.setBold(true);
    valueFont.setStretch(QFont::SemiCondensed);
    valueFont.setPixelSize(steppedPixelSize(text, logicalSize));
    painter.setFont(valueFont);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, size * 0.48, size, size * 0.50), Qt::AlignHCenter | Qt::AlignVCenter, text);
    return image;
}

}  // namespace ZelkorPro
