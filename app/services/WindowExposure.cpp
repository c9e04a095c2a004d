#include "WindowExposure.hpp"

#include <QEvent>
#include <QQuickItem>
#include <QQuickWindow>

namespace ZelkorPro {

WindowExposure::WindowExposure(QObject* owner) : QObject(owner) {
    auto* item = qobject_cast<QQuickItem*>(owner);
    if (!item) return;
    connect(item, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) { follow(window); });
    follow(item->window());
}

WindowExposure* WindowExposure::qmlAttachedProperties(QObject* owner) {
    return new WindowExposure(owner);
}

bool WindowExposure::isExposed(const QWindow* window) {
    return window && window->isVisible() && window->isExposed() &&
           !(window->windowStates() & Qt::WindowMinimized);
}

void WindowExposure::hideSceneWhileUnseen(QQuickWindow* window) {
    if (!window) return;
    // The window's root item holds both the content and the overlay; the follower
    // attached to it lives and dies with it.
    QQuickItem* root = window->contentItem();
    auto* exposure = new WindowExposure(root);
    const auto apply = [root, exposure] { root->setVisible(exposure->exposed()); };
    connect(exposure, &WindowExposure::exposedChanged, root, apply);
    apply();
}

void WindowExposure::follow(QWindow* window) {
    if (window == m_window) return;
    if (m_window) {
        m_window->removeEventFilter(this);
        disconnect(m_window, nullptr, this, nullptr);
    }
    m_window = window;
    if (m_window) {
        // Closing and minimising change what the window says at once; the expose that
        // follows an unmap, a map or the first frame's size comes as an event only.
        m_window->installEventFilter(this);
        connect(m_window, &QWindow::visibleChanged, this, &WindowExposure::update);
        connect(m_window, &QWindow::windowStateChanged, this, &WindowExposure::update);
    }
    update();
}

bool WindowExposure::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        switch (event->type()) {
            case QEvent::Expose:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::PlatformSurface:
                // The window's own state is set before the event reaches it: content shown
                // here is drawn in the frame this expose asks for, the first one included.
                update();
                break;
            default:
                break;
        }
    }
    return false;
}

void WindowExposure::update() {
    const bool exposed = isExposed(m_window);
    if (exposed == m_exposed) return;
    m_exposed = exposed;
    emit exposedChanged();
}

}  // namespace ZelkorPro
