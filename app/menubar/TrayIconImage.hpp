#pragma once

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class QPainter;

namespace ZelkorPro {

/// Draws the tray readout into an icon, as most Linux trays show an image and no
/// text: the readout's symbol above its value on a dark rounded plate that reads on
/// light and dark panels alike. `logicalSize` is the tray's icon size in device-
/// independent pixels; the image has `devicePixelRatio` times as many pixels and
/// carries that ratio, so it stays sharp on HiDPI screens. The value is drawn at the
/// largest whole pixel size from 40 % of the plate down to 6 px whose text fits 94 % of
/// its width (6 px when none does). GUI thread (uses QPainter on a QImage and the font
/// database). Each call starts afresh; TrayIconRenderer draws the same picture for less.
QImage renderTrayIcon(const QString& symbolName, const QString& value, int logicalSize = 32,
                      qreal devicePixelRatio = 1.0);

/// A tray picture kept from one value to the next: its image and a painter that stays
/// open on it, clipped to the value's box, so that drawing another value into it (the
/// plate's pixels copied back, the value drawn) allocates nothing as long as the size and
/// pixel ratio stay. Copies of the image are deep while the painter is open, so the
/// pixels never leave through a shared copy. Not copyable: the painter refers to the
/// image. GUI thread only.
class TrayIconCanvas {
public:
    TrayIconCanvas();
    ~TrayIconCanvas();
    TrayIconCanvas(const TrayIconCanvas&) = delete;
    TrayIconCanvas& operator=(const TrayIconCanvas&) = delete;

    /// The last picture drawn into this canvas; null before the first.
    const QImage& image() const { return m_image; }

private:
    friend class TrayIconRenderer;
    QImage m_image;
    std::unique_ptr<QPainter> m_painter;
    int m_logicalSize = 0;
};

/// Draws the same pictures as renderTrayIcon, keeping what a new value shares with the
/// last one: the fonts of each pixel size (so Qt keeps their font engines loaded
/// instead of looking them up through fontconfig again), and the plate with its symbol,
/// onto which only the value is drawn. The value's size comes from one measurement when
/// it fits at the largest size (none when its characters' own advances leave a wide
/// margin) and from a guess scaled from that measurement, checked
/// against its neighbours, when it does not. Follows a change of the application font.
/// GUI thread only.
class TrayIconRenderer {
public:
    /// A new picture in an image of its own.
    QImage render(const QString& symbolName, const QString& value, int logicalSize, qreal devicePixelRatio);
    /// The same picture drawn into `canvas` in place (whatever it showed before).
    void render(TrayIconCanvas& canvas, const QString& symbolName, const QString& value, int logicalSize,
                qreal devicePixelRatio);
    /// Makes `canvas` ready for pictures of this size and ratio, showing the plate alone.
    void setUp(TrayIconCanvas& canvas, const QString& symbolName, int logicalSize, qreal devicePixelRatio);

    /// The value font's pixel size for `text` (figure spaces already dropped) on a plate
    /// of `logicalSize`, as described at renderTrayIcon.
    int valuePixelSize(const QString& text, int logicalSize);
    /// How many times a text was measured so far.
    int measurements() const { return m_measurements; }

private:
    const QFont& valueFont(int pixelSize);
    qreal advance(const QString& text, int pixelSize);
    const QImage& background(const QString& symbolName, int logicalSize, qreal ratio);

    QFont m_baseFont;
    qreal characterAdvance(QChar character, int pixelSize);

    std::map<int, QFont> m_valueFonts;
    std::map<std::pair<int, char16_t>, qreal> m_characterAdvances;
    QString m_backgroundKey;
    QImage m_background;
    int m_measurements = 0;
};

/// The tray icon's picture over time: a picture is drawn only for a symbol, value,
/// size and pixel ratio not seen among the last `kept` ones (at least two), and handed
/// out only when it differs from the one handed out last (the readout is recomputed
/// several times a tick, mostly to the same text). Each kept picture is a canvas, all
/// made with the first picture; a new value is drawn into the least recently shown one,
/// and the icon paints its canvas as it is: a new value allocates no image, pixmap or
/// icon, and Qt keeps no scaled or cached copy of it (an icon made from a pixmap leaves
/// one in the global pixmap cache each time it is painted). GUI thread only.
class TrayIconPictures {
public:
    explicit TrayIconPictures(int kept = 24);
    ~TrayIconPictures();

    /// The picture to show for these inputs, or null when it is the one shown already.
    const QIcon* update(const QString& symbolName, const QString& value, int logicalSize, qreal devicePixelRatio);
    /// The next update hands its picture out even when it is the one shown (a new icon).
    void forgetShown() { m_shownKey.clear(); }
    /// How many pictures were drawn so far.
    int renders() const { return m_renders; }

private:
    struct Kept {
        QString key;
        QIcon icon;
        TrayIconCanvas* canvas;  // owned by the icon
        quint64 shown;           // when it was last handed out (m_clock)
    };

    TrayIconRenderer m_renderer;
    QString m_shownKey;
    std::vector<Kept> m_kept;
    std::size_t m_capacity;
    quint64 m_clock = 0;
    int m_renders = 0;
};

/// Where the panel goes: next to the tray icon's `iconGeometry` when it is known
/// (below an icon in the top half of the screen, above one in the bottom half,
/// right-aligned with it), else at the `cursor`; always clamped into `available`
/// (the screen's work area). Pure.
QRect placePanel(const QRect& iconGeometry, const QPoint& cursor, const QSize& panelSize, const QRect& available);

}  // namespace ZelkorPro
