#include "AppPalette.hpp"

#include <QGuiApplication>
#include <QPalette>

#include <array>

namespace ZelkorPro {

namespace {

struct Variants {
    QRgb light;
    QRgb dark;
};

// Indexed by StandardColor.
constexpr std::array<Variants, 10> standardColors{{
    {qRgb(255, 45, 85), qRgb(255, 55, 95)},    // pink
    {qRgb(255, 59, 48), qRgb(255, 69, 58)},    // red
    {qRgb(52, 199, 89), qRgb(48, 209, 88)},    // green
    {qRgb(255, 204, 0), qRgb(255, 214, 10)},   // yellow
    {qRgb(0, 122, 255), qRgb(10, 132, 255)},   // blue
    {qRgb(88, 86, 214), qRgb(94, 92, 230)},    // indigo
    {qRgb(255, 149, 0), qRgb(255, 159, 10)},   // orange
    {qRgb(48, 176, 199), qRgb(64, 200, 224)},  // teal
    {qRgb(175, 82, 222), qRgb(191, 90, 242)},  // purple
    {qRgb(50, 173, 230), qRgb(100, 210, 255)}, // cyan
}};

bool applicationLooksDark() {
    if (!qGuiApp) return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

AppPalette::AppPalette(QObject* parent) : QObject(parent), m_dark(applicationLooksDark()) {
    if (!qGuiApp) return;
    // The application's palette signal comes with every ApplicationPaletteChange (a
    // palette set by the application or a new one from the desktop's colour scheme). An
    // event filter on the application would see that event too, but it sees every event
    // of every object as well: the tray's passes, repaints and timers would all go
    // through it, hours on end, for a change that comes once in a while.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    connect(qGuiApp, &QGuiApplication::paletteChanged, this, [this] { setDark(applicationLooksDark()); });
    QT_WARNING_POP
}

QColor AppPalette::standard(StandardColor color, bool dark) {
    const Variants& v = standardColors[static_cast<std::size_t>(color)];
    return QColor::fromRgb(dark ? v.dark : v.light);
}

QColor AppPalette::lavenderColor() {
    return QColor::fromRgb(139, 135, 240);
}

QColor AppPalette::gradientEnd(const QColor& color) {
    for (bool dark : {false, true}) {
        if (color == standard(StandardColor::Blue, dark)) return standard(StandardColor::Cyan, dark);
        if (color == standard(StandardColor::Indigo, dark)) return lavenderColor();
        if (color == standard(StandardColor::Orange, dark)) return standard(StandardColor::Yellow, dark);
        if (color == standard(StandardColor::Red, dark)) return standard(StandardColor::Pink, dark);
    }
    return color;
}

void AppPalette::setDark(bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    emit changed();
}

}  // namespace ZelkorPro
