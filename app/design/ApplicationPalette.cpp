#include "ApplicationPalette.hpp"

#include <QEvent>
#include <QGuiApplication>

namespace ZelkorPro {

ApplicationPalette::ApplicationPalette(QObject* parent) : QObject(parent) {
    if (qGuiApp) {
        m_palette = QGuiApplication::palette();
        qGuiApp->installEventFilter(this);
    }
}

bool ApplicationPalette::eventFilter(QObject* watched, QEvent* event) {
    if (watched == qGuiApp && event->type() == QEvent::ApplicationPaletteChange) {
        m_palette = QGuiApplication::palette();
        emit changed();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ZelkorPro
