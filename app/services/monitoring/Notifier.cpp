#include "Notifier.hpp"

#include <QGuiApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace ZelkorPro {

DesktopNotifier::DesktopNotifier() : DesktopNotifier(QDBusConnection::sessionBus()) {}

DesktopNotifier::DesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

QString DesktopNotifier::escapeBody(const QString& body) {
    QString escaped;
    escaped.reserve(body.size());
    for (const QChar c : body) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

void DesktopNotifier::post(const Notification& notification) {
    if (!m_bus.isConnected()) return;
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                      QString::fromLatin1(service), QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [bus = m_bus, notification](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         QDBusPendingReply<QStringList> reply = *call;
                         // No server, or one that does not answer: not authorised.
                         if (reply.isError()) return;
                         send(bus, notification, reply.value().contains(QStringLiteral("body-markup")));
                     });
}

void DesktopNotifier::send(QDBusConnection bus, const Notification& notification, bool rendersMarkup) {
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("zelkor-pro"));
    hints.insert(QStringLiteral("x-zelkor-identifier"), notification.identifier);
    if (notification.sound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    else
        hints.insert(QStringLiteral("suppress-sound"), true);
    // A server that renders markup says so ("body-markup"); one that does not shows the
    // body's characters as they are, entities included, so only the first gets them.
    QDBusMessage message = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                          QString::fromLatin1(service), QStringLiteral("Notify"));
    message << QGuiApplication::applicationDisplayName() << quint32(0) << QStringLiteral("zelkor-pro")
            << notification.title << (rendersMarkup ? escapeBody(notification.body) : notification.body)
            << QStringList() << hints << qint32(-1);
    bus.asyncCall(message);
}

}  // namespace ZelkorPro
