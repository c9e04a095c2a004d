#include "TrayIconImage.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>

#include "Symbols.hpp"

namespace ZelkorPro {

QImage renderTrayIcon(const QString& symbolName, const QString& value, int logicalSize, qreal devicePixelRatio) {
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1.0);
    const int pixels = static_cast<int>(std::ceil(logicalSize * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal size = logicalSize;
    const QRectF plate(0.5, 0.5, size - 1, size - 1);
    QPainterPath path;
    path.addRoundedRect(plate, size * 0.18, size * 0.18);
    painter.fillPath(path, QColor(28, 28, 32, 235));

    // Symbol: the upper part of the plate.
    QFont symbolFont(QStringLiteral("Material Icons"));
    symbolFont.setPixelSize(static_cast<int>(size * 0.42));
    painter.setFont(symbolFont);
    painter.setPen(QColor(255, 110, 160));
    const QRectF symbolBox(0, size * 0.02, size, size * 0.46);
    painter.drawText(symbolBox, Qt::AlignCenter, Symbols::icon(symbolName));

    // Value: as large as fits the width, figure spaces dropped (the tooltip keeps the
    // padded text; here the plate has a fixed width anyway).
    QString text = value;
    text.remove(QChar(0x2007));
    QFont valueFont = QGuiApplication::font();
    valueFont.setBold(true);
    valueFont.setStretch(QFont::SemiCondensed);
    qreal pixel = size * 0.40;
    const qreal maxWidth = size * 0.94;
    for (; pixel > 6; pixel -= 0.5) {
        valueFont.setPixelSize(static_cast<int>(pixel));
        if (QFontMetricsF(valueFont).horizontalAdvance(text) <= maxWidth) break;
    }
    painter.setFont(valueFont);
    painter.setPen(Qt::white);
    const QRectF valueBox(0, size * 0.48, size, size * 0.50);
    painter.drawText(valueBox, Qt::AlignHCenter | Qt::AlignVCenter, text);
    painter.end();
    return image;
}

const QIcon* TrayIconPictures::update(const QString& symbolName, const QString& value, int logicalSize,
                                     qreal devicePixelRatio) {
    const QString key = symbolName + QLatin1Char('|') + value + QLatin1Char('|') + QString::number(logicalSize) +
                        QLatin1Char('@') + QString::number(devicePixelRatio);
    if (key == m_shownKey) return nullptr;
    m_shownKey = key;
    if (QIcon* kept = m_icons.object(key)) return kept;
    auto* icon = new QIcon(QPixmap::fromImage(renderTrayIcon(symbolName, value, logicalSize, devicePixelRatio)));
    ++m_renders;
    m_icons.insert(key, icon);
    return icon;
}

QRect placePanel(const QRect& iconGeometry, const QPoint& cursor, const QSize& panelSize, const QRect& available) {
    QPoint topLeft;
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        const bool iconInTopHalf = iconGeometry.center().y() < available.center().y();
        const int x = iconGeometry.right() + 1 - panelSize.width();
        const int y = iconInTopHalf ? iconGeometry.bottom() + 5 : iconGeometry.top() - 4 - panelSize.height();
        topLeft = QPoint(x, y);
    } else {
        topLeft = QPoint(cursor.x() - panelSize.width() / 2, cursor.y() + 8);
        if (cursor.y() > available.center().y()) topLeft.setY(cursor.y() - 8 - panelSize.height());
    }
    const int maxX = std::max(available.left(), available.right() + 1 - panelSize.width());
    const int maxY = std::max(available.top(), available.bottom() + 1 - panelSize.height());
    topLeft.setX(std::clamp(topLeft.x(), available.left(), maxX));
    topLeft.setY(std::clamp(topLeft.y(), available.top(), maxY));
    return QRect(topLeft, panelSize);
}

}  // namespace ZelkorPro
