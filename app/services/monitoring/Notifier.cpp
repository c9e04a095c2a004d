#include "Notifier.hpp"

#include <QGuiApplication>

#include "Platform/DesktopBus.hpp"

namespace ZelkorPro {

DesktopNotifier::DesktopNotifier() : DesktopNotifier(Platform::DesktopBus::session()) {}

DesktopNotifier::DesktopNotifier(Platform::DesktopBus& bus) : m_bus(bus) {}

void DesktopNotifier::post(const Notification& notification) {
    // The body is escaped on the way out whatever the server's capabilities say.
    m_bus.notify({QGuiApplication::applicationDisplayName().toStdString(), notification.identifier.toStdString(),
                  notification.title.toStdString(), notification.body.toStdString(), notification.sound});
}

}  // namespace ZelkorPro
