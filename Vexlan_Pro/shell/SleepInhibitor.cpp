/*
 * Obtains a sleep inhibition from logind with an asynchronous D-Bus call. The reply carries a file
 * descriptor, which is wrapped in a LogindInhibition and handed to the caller; the inhibition
 * lasts as long as that object. Every failure path calls the callback with null and a message.
 */
#include "SleepInhibitor.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>

namespace ZelkorPro {

namespace {

class LogindInhibition final : public SleepInhibition {
public:
    // QDBusUnixFileDescriptor owns a duplicate of the descriptor and closes it when the
    // last copy goes away, which is what ends the inhibition in logind.
    explicit LogindInhibition(QDBusUnixFileDescriptor fd) : m_fd(std::move(fd)) {}

private:
    QDBusUnixFileDescriptor m_fd;
};

}  // namespace

void LogindSleepInhibitor::acquire(const QString& why, Done done) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        done(nullptr, QCoreApplication::translate("KeepAwakeManager", "系统总线不可用，无法阻止休眠"));
        return;
    }
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    inhibit << QStringLiteral("idle:sleep") << QCoreApplication::applicationName() << why << QStringLiteral("block");
    // The call gives up after 10 seconds and then finishes with an error, so the callback still
    // runs. The watcher has no parent and deletes itself in the handler.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibit, 10000));
    // The handler captures only the callback, not the inhibitor, so a late reply is still
    // delivered after the inhibitor is destroyed. Whatever the callback refers to must live until
    // then.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [done = std::move(done)](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         const QDBusMessage reply = call->reply();
                         if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                             const auto fd = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
                             if (fd.isValid()) {
                                 done(std::make_unique<LogindInhibition>(fd), QString());
                                 return;
                             }
                         }
                         // A D-Bus error brings its own text; the fixed text covers a reply that
                         // arrived without a valid descriptor.
                         const QString message = call->isError() ? call->error().message()
                                                                 : QStringLiteral("logind returned no descriptor");
                         done(nullptr, message);
                     });
}

}  // namespace ZelkorPro
