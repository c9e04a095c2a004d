// The tray picture drawn in place: a kept canvas, redrawn value after value, must show
// exactly what a fresh picture shows, and the icon that paints it must paint what an icon
// made from a pixmap of that picture paints.

#include "SteppedTrayIcon.hpp"
#include "Symbols.hpp"
#include "TrayIconImage.hpp"

#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZelkorPro;

namespace {

std::string where(const QString& symbol, const QString& value, int size, qreal ratio) {
    return symbol.toStdString() + " " + value.toStdString() + " at " + std::to_string(size) + "@" +
           std::to_string(ratio);
}

QImage blank(QSize pixels, qreal ratio) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

}  // namespace

TEST(TrayIconCanvas, RedrawnInPlaceLikeAFreshPicture) {
    // Long values then short ones, on one canvas and one size: nothing of the previous
    // value may stay (a shorter text covers fewer pixels of the same box), and a symbol
    // change swaps the plate under the kept painter.
    const char* values[] = {"999.9K/s", "1%", "12.3M/s", "--", "\u20071.5K/s", "100%", "8.8W", "1023B/s", "7%"};
    const QString symbols[] = {QStringLiteral("cpu"), QStringLiteral("arrow.down"), QStringLiteral("memorychip")};
    TrayIconRenderer renderer;
    for (qreal ratio : {1.0, 2.0}) {
        for (int size : {16, 22, 24, 36, 48}) {
            TrayIconCanvas canvas;
            for (int i = 0; i < static_cast<int>(std::size(values)); ++i) {
                const QString value = QString::fromUtf8(values[i]);
                const QString& symbol = symbols[(i / 4) % std::size(symbols)];
                SCOPED_TRACE(where(symbol, value, size, ratio));
                renderer.render(canvas, symbol, value, size, ratio);
                EXPECT_DOUBLE_EQ(canvas.image().devicePixelRatio(), ratio);
                ASSERT_EQ(canvas.image(), steppedTrayIcon(symbol, value, size, ratio));
            }
        }
    }

    // The clip that stays on the canvas instead of one per text: wherever the text's
    // box holds it or not, at every plate from 16 to 96 px, the same pixels.
    TrayIconCanvas canvas;
    for (int size = 16; size <= 96; ++size) {
        for (const char* text : {"100%", "5%", "999.9K/s", "12.3M/s", "--", "88.8W"}) {
            const QString value = QString::fromUtf8(text);
            SCOPED_TRACE(where(QStringLiteral("cpu"), value, size, 1.0));
            renderer.render(canvas, QStringLiteral("cpu"), value, size, 1.0);
            ASSERT_EQ(canvas.image(), steppedTrayIcon(QStringLiteral("cpu"), value, size, 1.0));
        }
    }

    // A copy taken of the canvas keeps its picture when the next value is drawn.
    TrayIconCanvas kept;
    renderer.render(kept, QStringLiteral("cpu"), QStringLiteral("12%"), 22, 1.0);
    const QImage copy = kept.image();
    renderer.render(kept, QStringLiteral("cpu"), QStringLiteral("99%"), 22, 1.0);
    EXPECT_EQ(copy, steppedTrayIcon(QStringLiteral("cpu"), QStringLiteral("12%"), 22, 1.0));

    // The main window closed into the tray drops the font cache: the renderer's kept fonts
    // and the canvas's open painter load their font engines again.
    QFont::cleanup();
    renderer.render(kept, QStringLiteral("cpu"), QStringLiteral("8.8K/s"), 22, 1.0);
    EXPECT_EQ(kept.image(), steppedTrayIcon(QStringLiteral("cpu"), QStringLiteral("8.8K/s"), 22, 1.0));
}

TEST(TrayIconCanvas, ValueSizeWithoutShapingIsTheSearchedOne) {
    // A value whose characters leave a wide margin is sized without shaping it: every
    // percentage and a spread of rates, temperatures and powers, on every plate from 16
    // to 64 px, get the size the stepping search finds.
    std::vector<QString> texts;
    for (int percent = 0; percent <= 100; ++percent) texts.push_back(QString::number(percent) + QLatin1Char('%'));
    for (const char* text : {"0B/s", "12K/s", "1.5M/s", "999.9K/s", "1023B/s", "45°C", "105°C", "3.2W", "88.8W",
                             "--", "\u2014", "WWW", "1111"})
        texts.push_back(QString::fromUtf8(text));
    TrayIconRenderer renderer;
    for (int size = 16; size <= 64; ++size)
        for (const QString& text : texts)
            ASSERT_EQ(renderer.valuePixelSize(text, size), steppedPixelSize(text, size))
                << text.toStdString() << " at " << size;
}

TEST(TrayIconCanvas, IconPaintsLikeAPixmapIcon) {
    // The tray's icon window paints the icon into a rect of its own size; other trays (and
    // tooltips, menus) ask for other sizes, modes and pixmaps.
    TrayIconPictures pictures(2);
    for (qreal pictureRatio : {1.0, 2.0}) {
        const int size = 22;
        const QIcon* icon = pictures.update(QStringLiteral("cpu"), QStringLiteral("42%"), size, pictureRatio);
        ASSERT_NE(icon, nullptr);
        const QIcon reference(QPixmap::fromImage(steppedTrayIcon(QStringLiteral("cpu"), QStringLiteral("42%"), size,
                                                                 pictureRatio)));
        struct Paint {
            int target;  // the window's side in device-independent pixels
            qreal ratio;  // the window's pixel ratio
            QIcon::Mode mode;
        } paints[] = {
            {22, pictureRatio, QIcon::Normal},  // the docked icon: the canvas as it is
            {24, pictureRatio, QIcon::Normal},  // a larger window: centred
            {16, pictureRatio, QIcon::Normal},  // a smaller one: shrunk
            {22, pictureRatio == 1.0 ? 2.0 : 1.0, QIcon::Normal},
            {22, pictureRatio, QIcon::Disabled},
        };
        for (const Paint& paint : paints) {
            SCOPED_TRACE(std::to_string(paint.target) + "@" + std::to_string(paint.ratio) + " from @" +
                         std::to_string(pictureRatio) + " mode " + std::to_string(paint.mode));
            const QSize pixels(qRound(paint.target * paint.ratio), qRound(paint.target * paint.ratio));
            QImage ours = blank(pixels, paint.ratio);
            QImage theirs = blank(pixels, paint.ratio);
            {
                QPainter painter(&ours);
                icon->paint(&painter, QRect(0, 0, paint.target, paint.target), Qt::AlignCenter, paint.mode);
            }
            {
                QPainter painter(&theirs);
                reference.paint(&painter, QRect(0, 0, paint.target, paint.target), Qt::AlignCenter, paint.mode);
            }
            EXPECT_EQ(ours, theirs);
        }
        for (const QSize request : {QSize(22, 22), QSize(16, 16), QSize(64, 64)}) {
            SCOPED_TRACE(std::to_string(request.width()));
            EXPECT_EQ(icon->actualSize(request), reference.actualSize(request));
            const QPixmap ours = icon->pixmap(request);
            const QPixmap theirs = reference.pixmap(request);
            EXPECT_DOUBLE_EQ(ours.devicePixelRatio(), theirs.devicePixelRatio());
            EXPECT_EQ(ours.toImage(), theirs.toImage());
        }
        EXPECT_EQ(icon->availableSizes(), reference.availableSizes());
        EXPECT_FALSE(icon->isNull());
        // A detached copy keeps the picture it had.
        QIcon detached = *icon;
        detached.addPixmap(QPixmap());
        EXPECT_EQ(detached.pixmap(size * 2).toImage(), reference.pixmap(size * 2).toImage());
    }
}

TEST(TrayIconCanvas, HandedOutPictureStaysWhileOthersAreDrawn) {
    // Two kept canvases: a third value reuses the least recently shown one, never the one
    // the tray shows now, and a value shown again comes back without being drawn.
    TrayIconPictures pictures(2);
    const QString cpu = QStringLiteral("cpu");
    const auto pictureOf = [](const QIcon* icon) { return icon->pixmap(QSize(22, 22)).toImage(); };
    const auto expected = [&](const char* value) {
        return QPixmap::fromImage(steppedTrayIcon(cpu, QString::fromUtf8(value), 22, 1.0)).toImage();
    };
    const QIcon* first = pictures.update(cpu, QStringLiteral("1%"), 22, 1.0);
    const QIcon* second = pictures.update(cpu, QStringLiteral("100%"), 22, 1.0);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(pictures.update(cpu, QStringLiteral("1%"), 22, 1.0), first);
    // "100%" is now the least recently shown: "7%" is drawn over it, "1%" stays.
    const QIcon* third = pictures.update(cpu, QStringLiteral("7%"), 22, 1.0);
    EXPECT_EQ(third, second);
    EXPECT_EQ(pictureOf(third), expected("7%"));
    EXPECT_EQ(pictureOf(first), expected("1%"));
    EXPECT_EQ(pictures.renders(), 3);
    const QIcon* again = pictures.update(cpu, QStringLiteral("100%"), 22, 1.0);
    EXPECT_EQ(again, first);
    EXPECT_EQ(pictureOf(again), expected("100%"));
    EXPECT_EQ(pictureOf(third), expected("7%"));
}
