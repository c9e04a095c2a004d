#include "ApplicationPalette.hpp"

#include <QGuiApplication>

namespace ZelkorPro {

ApplicationPalette::ApplicationPalette(QObject* parent) : QObject(parent) {
    if (qGuiApp) {
        m_palette = QGuiApplication::palette();
        // The signal comes with every ApplicationPaletteChange; a filter on the
        // application for that event would see every event of every object as well.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        connect(qGuiApp, &QGuiApplication::paletteChanged, this, [this] {
            m_palette = QGuiApplication::palette();
            emit changed();
        });
        QT_WARNING_POP
    }
}

}  // namespace ZelkorPro
