#pragma once

#include <QDBusConnection>
#include <QString>

namespace ZelkorPro {

/// Posts desktop notifications through org.freedesktop.Notifications on a session bus.
/// Servers may read markup in the body, so the body is escaped. The call is sent
/// without waiting for the answer; a bus without a notification server shows nothing.
class DuplicateNotifier {
public:
    explicit DuplicateNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}

    /// Sends one notification; `identifier` travels as the "x-zelkor-id" hint. Returns
    /// whether the message could be queued on the bus.
    bool post(const QString& identifier, const QString& title, const QString& body);

    /// "pro.dedup." followed by a new random UUID.
    static QString newIdentifier();

private:
    QDBusConnection m_bus;
};

}  // namespace ZelkorPro
