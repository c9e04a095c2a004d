#include "TrayIconImage.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstring>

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

QRectF valueBox(int logicalSize) {
    const qreal size = plateSize(logicalSize);
    return QRectF(0, size * 0.48, size, size * 0.50);
}

// The value below the symbol; figure spaces are dropped by the caller (the tooltip keeps
// the padded text; here the plate has a fixed width anyway).
void paintValue(QPainter& painter, const QFont& font, const QString& text, int logicalSize) {
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(valueBox(logicalSize), Qt::AlignHCenter | Qt::AlignVCenter, text);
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

TrayIconCanvas::TrayIconCanvas() = default;

TrayIconCanvas::~TrayIconCanvas() {
    // The painter ends before the image it paints on goes.
    m_painter.reset();
}

void TrayIconRenderer::render(TrayIconCanvas& canvas, const QString& symbolName, const QString& value,
                              int logicalSize, qreal devicePixelRatio) {
    const QString text = withoutFigureSpaces(value);
    const int pixelSize = valuePixelSize(text, logicalSize);
    setUp(canvas, symbolName, logicalSize, devicePixelRatio);
    canvas.m_painter->setFont(valueFont(pixelSize));
    canvas.m_painter->drawText(valueBox(logicalSize), Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, text);
}

void TrayIconRenderer::setUp(TrayIconCanvas& canvas, const QString& symbolName, int logicalSize,
                             qreal devicePixelRatio) {
    const QImage& plate = background(symbolName, logicalSize, devicePixelRatio);
    if (!canvas.m_painter || canvas.m_logicalSize != logicalSize || canvas.m_image.size() != plate.size() ||
        canvas.m_image.devicePixelRatio() != plate.devicePixelRatio()) {
        canvas.m_painter.reset();
        canvas.m_image = QImage(plate.size(), plate.format());
        canvas.m_image.setDevicePixelRatio(plate.devicePixelRatio());
        canvas.m_logicalSize = logicalSize;
        canvas.m_painter = std::make_unique<QPainter>(&canvas.m_image);
        prepare(*canvas.m_painter);
        canvas.m_painter->setPen(Qt::white);
        // What drawText does for one text whose box does not hold it, done once: the value
        // is drawn unclipped into this clip instead of saving and restoring the painter's
        // state around each text.
        canvas.m_painter->setClipRect(valueBox(logicalSize));
    }
    // The open painter keeps the image unshared, so its pixels are written in place.
    std::memcpy(canvas.m_image.bits(), plate.constBits(), static_cast<std::size_t>(plate.sizeInBytes()));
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

qreal TrayIconRenderer::characterAdvance(QChar character, int pixelSize) {
    const auto key = std::make_pair(pixelSize, character.unicode());
    auto found = m_characterAdvances.find(key);
    if (found != m_characterAdvances.end()) return found->second;
    const qreal advance = QFontMetricsF(valueFont(pixelSize)).horizontalAdvance(character);
    return m_characterAdvances.emplace(key, advance).first->second;
}

int TrayIconRenderer::valuePixelSize(const QString& text, int logicalSize) {
    const QFont base = QGuiApplication::font();
    if (base != m_baseFont || m_valueFonts.empty()) {
        m_baseFont = base;
        m_valueFonts.clear();
        m_characterAdvances.clear();
    }
    const qreal size = plateSize(logicalSize);
    const qreal maxWidth = size * 0.94;
    const int largest = std::max(smallestValuePixels, static_cast<int>(size * 0.40));
    // Most values fit with room to spare: the sum of their characters' own advances, well
    // under the width, tells so without shaping the text (kerning moves a short text's
    // advance by far less than that margin).
    qreal characters = 0;
    for (const QChar character : text) {
        if (character.isSurrogate()) {
            characters = maxWidth;  // outside the plane of single characters: shaped below
            break;
        }
        characters += characterAdvance(character, largest);
    }
    if (characters <= maxWidth * 0.85) {
        ++m_measurements;
        return largest;
    }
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

namespace {

// An icon that paints its canvas as it is. Where the icon is painted at its own size (the
// tray's icon window), the canvas goes to the painter without a copy; anywhere else
// (another size, a mode other than normal, a pixmap asked for) it answers as an icon made
// from a pixmap of the picture would.
class CanvasIconEngine final : public QIconEngine {
public:
    CanvasIconEngine() : m_canvas(std::make_unique<TrayIconCanvas>()) {}
    explicit CanvasIconEngine(QImage frozen) : m_frozen(std::move(frozen)) {}

    TrayIconCanvas& canvas() { return *m_canvas; }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const QImage& picture = image();
        const QPaintDevice* device = painter->device();
        const qreal ratio = device ? device->devicePixelRatio() : qApp->devicePixelRatio();
        if (mode == QIcon::Normal && picture.size() == rect.size() * ratio) {
            painter->drawImage(rect, picture);
            return;
        }
        asPixmapIcon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    // An icon made from one pixmap: the pixmap's size, shrunk to fit a smaller request.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        QSize actual = image().size();
        if (actual.width() > size.width() || actual.height() > size.height())
            actual.scale(size, Qt::KeepAspectRatio);
        return actual;
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The engine's own answer, which keeps the picture's pixel ratio.
        QPixmap pixmap = asPixmapIcon().pixmap(size, 1.0, mode, state);
        pixmap.setDevicePixelRatio(image().devicePixelRatio());
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return asPixmapIcon().availableSizes(mode, state);
    }

    bool isNull() override { return image().isNull(); }
    QString key() const override { return QStringLiteral("ZelkorTrayCanvas"); }
    QIconEngine* clone() const override { return new CanvasIconEngine(image().copy()); }

private:
    const QImage& image() const { return m_canvas ? m_canvas->image() : m_frozen; }
    QIcon asPixmapIcon() const { return QIcon(QPixmap::fromImage(image())); }

    std::unique_ptr<TrayIconCanvas> m_canvas;
    QImage m_frozen;
};

}  // namespace

TrayIconPictures::TrayIconPictures(int kept) : m_capacity(static_cast<std::size_t>(std::max(kept, 2))) {
    m_kept.reserve(m_capacity);
}

TrayIconPictures::~TrayIconPictures() = default;

const QIcon* TrayIconPictures::update(const QString& symbolName, const QString& value, int logicalSize,
                                     qreal devicePixelRatio) {
    const QString key = symbolName + QLatin1Char('|') + value + QLatin1Char('|') + QString::number(logicalSize) +
                        QLatin1Char('@') + QString::number(devicePixelRatio);
    if (key == m_shownKey) return nullptr;
    m_shownKey = key;
    ++m_clock;
    for (Kept& kept : m_kept) {
        if (kept.key == key) {
            kept.shown = m_clock;
            return &kept.icon;
        }
    }
    if (m_kept.empty()) {
        // All canvases at once, with the first picture: the passes that follow, in the tray
        // on a heap the closed window left scattered, find them ready instead of each new
        // value allocating one until all are there.
        for (std::size_t i = 0; i < m_capacity; ++i) {
            auto* engine = new CanvasIconEngine;
            m_renderer.setUp(engine->canvas(), symbolName, logicalSize, devicePixelRatio);
            m_kept.push_back(Kept{QString(), QIcon(engine), &engine->canvas(), 0});
        }
    }
    // The least recently shown picture (a blank canvas first), never the one shown now (at
    // least two are kept).
    Kept* target = &*std::min_element(m_kept.begin(), m_kept.end(),
                                      [](const Kept& a, const Kept& b) { return a.shown < b.shown; });
    m_renderer.render(*target->canvas, symbolName, value, logicalSize, devicePixelRatio);
    ++m_renders;
    target->key = key;
    target->shown = m_clock;
    return &target->icon;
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
