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

namespace {

constexpr int smallestValuePixels = 6;

qreal plateSize(int logicalSize) { return logicalSize; }

// The plate and the symbol: the upper part of the plate.
void paintBackground(QPainter& painter, const QString& symbolName, int logicalSize) {
    const qreal size = plateSize(logicalSize);
    const QRectF plate(0.5, 0.5, size - 1, size - 1);
    QPainterPath path;
    path.addRoundedRect(plate, size * 0.18, size * 0.18);
    painter.fillPath(path, QColor(28, 28, 32, 235));
    QFont symbolFont(QStringLiteral("Material Icons"));
    symbolFont.setPixelSize(static_cast<int>(size * 0.42));
    painter.setFont(symbolFont);
    painter.setPen(QColor(255, 110, 160));
    const QRectF symbolBox(0, size * 0.02, size, size * 0.46);
    painter.drawText(symbolBox, Qt::AlignCenter, Symbols::icon(symbolName));
}

// The value below the symbol; figure spaces are dropped by the caller (the tooltip keeps
// the padded text; here the plate has a fixed width anyway).
void paintValue(QPainter& painter, const QFont& font, const QString& text, int logicalSize) {
    const qreal size = plateSize(logicalSize);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QRectF valueBox(0, size * 0.48, size, size * 0.50);
    painter.drawText(valueBox, Qt::AlignHCenter | Qt::AlignVCenter, text);
}

QImage blankImage(int logicalSize, qreal devicePixelRatio) {
    const qreal ratio = std::max<qreal>(devicePixelRatio, 1.0);
    const int pixels = static_cast<int>(std::ceil(logicalSize * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

void prepare(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
}

QString withoutFigureSpaces(QString text) {
    text.remove(QChar(0x2007));
    return text;
}

}  // namespace

QImage renderTrayIcon(const QString& symbolName, const QString& value, int logicalSize, qreal devicePixelRatio) {
    return TrayIconRenderer().render(symbolName, value, logicalSize, devicePixelRatio);
}

QImage TrayIconRenderer::render(const QString& symbolName, const QString& value, int logicalSize,
                                qreal devicePixelRatio) {
    const QString text = withoutFigureSpaces(value);
    const int pixelSize = valuePixelSize(text, logicalSize);
    // The one allocation of a new picture: the kept plate copied, the value drawn onto it.
    QImage image = background(symbolName, logicalSize, devicePixelRatio).copy();
    image.setDevicePixelRatio(m_background.devicePixelRatio());
    QPainter painter(&image);
    prepare(painter);
    paintValue(painter, valueFont(pixelSize), text, logicalSize);
    painter.end();
    return image;
}

const QImage& TrayIconRenderer::background(const QString& symbolName, int logicalSize, qreal ratio) {
    const QString key = symbolName + QLatin1Char('|') + QString::number(logicalSize) + QLatin1Char('@') +
                        QString::number(ratio);
    if (key == m_backgroundKey && !m_background.isNull()) return m_background;
    m_background = blankImage(logicalSize, ratio);
    QPainter painter(&m_background);
    prepare(painter);
    paintBackground(painter, symbolName, logicalSize);
    painter.end();
    m_backgroundKey = key;
    return m_background;
}

const QFont& TrayIconRenderer::valueFont(int pixelSize) {
    auto found = m_valueFonts.find(pixelSize);
    if (found != m_valueFonts.end()) return found->second;
    QFont font = m_baseFont;
    font.setBold(true);
    font.setStretch(QFont::SemiCondensed);
    font.setPixelSize(pixelSize);
    return m_valueFonts.emplace(pixelSize, font).first->second;
}

qreal TrayIconRenderer::advance(const QString& text, int pixelSize) {
    ++m_measurements;
    return QFontMetricsF(valueFont(pixelSize)).horizontalAdvance(text);
}

int TrayIconRenderer::valuePixelSize(const QString& text, int logicalSize) {
    const QFont base = QGuiApplication::font();
    if (base != m_baseFont || m_valueFonts.empty()) {
        m_baseFont = base;
        m_valueFonts.clear();
    }
    const qreal size = plateSize(logicalSize);
    const qreal maxWidth = size * 0.94;
    const int largest = std::max(smallestValuePixels, static_cast<int>(size * 0.40));
    const qreal widest = advance(text, largest);
    if (widest <= maxWidth || largest == smallestValuePixels) return largest;
    const auto fits = [&](int pixelSize) { return advance(text, pixelSize) <= maxWidth; };
    // An advance grows about in proportion to the pixel size; hinting rounds each glyph's
    // advance at each size, so the guess is checked against its neighbours (advances never
    // shrink as the size grows, so the largest size that fits is where they cross).
    int pixel = std::clamp(static_cast<int>(largest * maxWidth / widest), smallestValuePixels, largest - 1);
    if (fits(pixel)) {
        while (pixel + 1 < largest && fits(pixel + 1)) ++pixel;
        return pixel;
    }
    while (pixel > smallestValuePixels && !fits(--pixel)) {
    }
    return pixel;
}

const QIcon* TrayIconPictures::update(const QString& symbolName, const QString& value, int logicalSize,
                                     qreal devicePixelRatio) {
    const QString key = symbolName + QLatin1Char('|') + value + QLatin1Char('|') + QString::number(logicalSize) +
                        QLatin1Char('@') + QString::number(devicePixelRatio);
    if (key == m_shownKey) return nullptr;
    m_shownKey = key;
    if (QIcon* kept = m_icons.object(key)) return kept;
    auto* icon = new QIcon(QPixmap::fromImage(m_renderer.render(symbolName, value, logicalSize, devicePixelRatio)));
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
