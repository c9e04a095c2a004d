/*
 * Builds a desktop notification call by hand and queues it on the bus the notifier was given,
 * giving up early when that bus is not connected.
 */
#include "DuplicateNotifier.hpp"

#include <QDBusMessage>
#include <QUuid>
#include <QVariantMap>

namespace ZelkorPro {

bool DuplicateNotifier::post(const QString& identifier, const QString& title, const QString& body) {
    if (!m_bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("x-zelkor-id"), identifier);
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zelkor-pro"));
    // Notify fixes the order and types of these arguments: 0u must stay unsigned and means no
    // earlier notification is replaced, and -1 leaves the timeout to the server.
    call << QStringLiteral("Zelkor Pro") << 0u << QStringLiteral("zelkor-pro") << title << body.toHtmlEscaped()
         << QStringList() << hints << -1;
    return m_bus.send(call);
}

QString DuplicateNotifier::newIdentifier() {
    return QStringLiteral("pro.dedup.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace ZelkorPro
