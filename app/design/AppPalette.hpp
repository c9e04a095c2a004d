#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// The standard colours the palette is built from; each has a light and a dark variant.
enum class StandardColor { Pink, Red, Green, Yellow, Blue, Indigo, Orange, Teal, Purple, Cyan };

/// The application's twenty named colours. Nineteen are standard colours that follow the
/// light or dark appearance of the application palette; `lavender` is fixed. Several names
/// share one standard colour and are then indistinguishable, by design. GUI thread only.
class AppPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor cpu READ cpu NOTIFY changed)
    Q_PROPERTY(QColor memory READ memory NOTIFY changed)
    Q_PROPERTY(QColor network READ network NOTIFY changed)
    Q_PROPERTY(QColor gpu READ gpu NOTIFY changed)
    Q_PROPERTY(QColor disk READ disk NOTIFY changed)
    Q_PROPERTY(QColor neural READ neural NOTIFY changed)
    Q_PROPERTY(QColor download READ download NOTIFY changed)
    Q_PROPERTY(QColor upload READ upload NOTIFY changed)
    Q_PROPERTY(QColor ping READ ping NOTIFY changed)
    Q_PROPERTY(QColor battery READ battery NOTIFY changed)
    Q_PROPERTY(QColor power READ power NOTIFY changed)
    Q_PROPERTY(QColor lavender READ lavender CONSTANT)
    Q_PROPERTY(QColor tempNormal READ tempNormal NOTIFY changed)
    Q_PROPERTY(QColor tempWarm READ tempWarm NOTIFY changed)
    Q_PROPERTY(QColor tempHot READ tempHot NOTIFY changed)
    Q_PROPERTY(QColor tempCritical READ tempCritical NOTIFY changed)
    Q_PROPERTY(QColor pink READ pink NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY changed)
    Q_PROPERTY(QColor blue READ blue NOTIFY changed)
    Q_PROPERTY(QColor indigo READ indigo NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor teal READ teal NOTIFY changed)
    Q_PROPERTY(QColor purple READ purple NOTIFY changed)
    Q_PROPERTY(QColor cyan READ cyan NOTIFY changed)

public:
    /// Follows the application palette: dark when its window colour is dark.
    explicit AppPalette(QObject* parent = nullptr);

    /// The variant of a standard colour for the light or the dark appearance.
    static QColor standard(StandardColor color, bool dark);
    /// The fixed sRGB lavender (139, 135, 240).
    static QColor lavenderColor();

    /// The second colour of a two-colour gradient that starts at `color`, compared by
    /// colour value (either appearance): blue gives cyan, indigo gives lavender, orange
    /// gives yellow, red gives pink (in the appearance `color` belongs to); any other
    /// colour comes back unchanged.
    static QColor gradientEnd(const QColor& color);
    /// QML entry point of `gradientEnd`.
    Q_INVOKABLE QColor gradientEndColor(const QColor& color) const { return gradientEnd(color); }

    bool dark() const { return m_dark; }
    /// Forces the appearance; the palette otherwise follows the application palette.
    void setDark(bool dark);

    QColor accent() const { return pink(); }
    QColor danger() const { return red(); }
    QColor success() const { return green(); }
    QColor warning() const { return yellow(); }
    QColor cpu() const { return blue(); }
    QColor memory() const { return indigo(); }
    QColor network() const { return green(); }
    QColor gpu() const { return orange(); }
    QColor disk() const { return teal(); }
    QColor neural() const { return purple(); }
    QColor download() const { return cyan(); }
    QColor upload() const { return green(); }
    QColor ping() const { return orange(); }
    QColor battery() const { return green(); }
    QColor power() const { return orange(); }
    QColor lavender() const { return lavenderColor(); }
    QColor tempNormal() const { return green(); }
    QColor tempWarm() const { return yellow(); }
    QColor tempHot() const { return orange(); }
    QColor tempCritical() const { return red(); }

    QColor pink() const { return standard(StandardColor::Pink, m_dark); }
    QColor red() const { return standard(StandardColor::Red, m_dark); }
    QColor green() const { return standard(StandardColor::Green, m_dark); }
    QColor yellow() const { return standard(StandardColor::Yellow, m_dark); }
    QColor blue() const { return standard(StandardColor::Blue, m_dark); }
    QColor indigo() const { return standard(StandardColor::Indigo, m_dark); }
    QColor orange() const { return standard(StandardColor::Orange, m_dark); }
    QColor teal() const { return standard(StandardColor::Teal, m_dark); }
    QColor purple() const { return standard(StandardColor::Purple, m_dark); }
    QColor cyan() const { return standard(StandardColor::Cyan, m_dark); }

signals:
    void changed();

private:
    bool m_dark = false;
};

}  // namespace ZelkorPro
