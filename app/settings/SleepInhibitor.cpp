#include "SleepInhibitor.hpp"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QVariantMap>

#include <optional>

namespace ZelkorPro {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
// The portal's flag for "the session must not go idle"; logout, user switch and suspend
// are left alone.
constexpr uint portalIdleFlag = 8;
constexpr int callTimeoutMs = 10000;

// What keeps the screen on: a portal request to close, or a screensaver cookie. Its
// destructor releases it, so there is only ever the one object.
struct DesktopHold {
    DesktopHold() = default;
    DesktopHold(const DesktopHold&) = delete;
    DesktopHold& operator=(const DesktopHold&) = delete;

    QDBusConnection bus{QString()};
    QString portalHandle;
    std::optional<uint> screenSaverCookie;

    ~DesktopHold() {
        if (!portalHandle.isEmpty()) {
            bus.asyncCall(QDBusMessage::createMethodCall(portalService, portalHandle,
                                                         QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Close")));
        } else if (screenSaverCookie) {
            auto release = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                          QStringLiteral("UnInhibit"));
            release << *screenSaverCookie;
            bus.asyncCall(release);
        }
    }
};

class DesktopInhibition final : public SleepInhibition {
public:
    DesktopInhibition(std::unique_ptr<DesktopHold> desktop, QDBusUnixFileDescriptor logind)
        : m_desktop(std::move(desktop)), m_logind(std::move(logind)) {}

private:
    std::unique_ptr<DesktopHold> m_desktop;
    // QDBusUnixFileDescriptor owns a duplicate of the descriptor and closes it when the
    // last copy goes away, which is what ends the lock in logind.
    QDBusUnixFileDescriptor m_logind;
};

// Collects the answers of the desktop and logind sides, then reports once.
struct Attempt {
    SleepInhibitor::Done done;
    int outstanding = 2;
    std::unique_ptr<DesktopHold> desktop;
    QString desktopFailure;
    QDBusUnixFileDescriptor logind;
    QString logindFailure;

    void finishOne() {
        if (--outstanding > 0) return;
        if (!desktop && !logind.isValid()) {
            done(nullptr, desktopFailure + QStringLiteral("; ") + logindFailure);
            return;
        }
        done(std::make_unique<DesktopInhibition>(std::move(desktop), logind), QString());
    }
};

template <typename Handler>
void callAsync(const QDBusConnection& bus, const QDBusMessage& message, Handler handler) {
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, callTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [handler = std::move(handler)](QDBusPendingCallWatcher* call) {
                         call->deleteLater();
                         handler(call->reply());
                     });
}

// A refusal's message is the service's own text; `otherwise` is ours, in the interface's language.
QString failureOf(const QDBusMessage& reply, const QString& otherwise) {
    return reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : otherwise;
}

void inhibitScreenSaver(const QDBusConnection& bus, const QString& why, std::shared_ptr<Attempt> attempt,
                        const QString& portalFailure) {
    auto inhibit = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                  QStringLiteral("Inhibit"));
    inhibit << QCoreApplication::applicationName() << why;
    callAsync(bus, inhibit, [bus, attempt, portalFailure](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            attempt->desktop = std::make_unique<DesktopHold>();
            attempt->desktop->bus = bus;
            attempt->desktop->screenSaverCookie = reply.arguments().constFirst().toUInt();
        } else {
            attempt->desktopFailure =
                portalFailure + QStringLiteral("; ") +
                failureOf(reply, QCoreApplication::translate("KeepAwakeManager", "屏幕保护程序没有返回凭据"));
        }
        attempt->finishOne();
    });
}

void inhibitDesktop(const QDBusConnection& bus, const QString& why, std::shared_ptr<Attempt> attempt) {
    if (!bus.isConnected()) {
        attempt->desktopFailure = QCoreApplication::translate("KeepAwakeManager", "会话总线不可用，无法阻止屏幕关闭");
        attempt->finishOne();
        return;
    }
    auto inhibit = QDBusMessage::createMethodCall(portalService, portalPath,
                                                  QStringLiteral("org.freedesktop.portal.Inhibit"),
                                                  QStringLiteral("Inhibit"));
    inhibit << QString() << portalIdleFlag << QVariantMap{{QStringLiteral("reason"), why}};
    callAsync(bus, inhibit, [bus, why, attempt](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto handle = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
            if (!handle.isEmpty()) {
                attempt->desktop = std::make_unique<DesktopHold>();
                attempt->desktop->bus = bus;
                attempt->desktop->portalHandle = handle;
                attempt->finishOne();
                return;
            }
        }
        inhibitScreenSaver(
            bus, why, attempt,
            failureOf(reply, QCoreApplication::translate("KeepAwakeManager", "桌面门户没有返回请求")));
    });
}

void inhibitLogindIdle(const QDBusConnection& bus, const QString& why, std::shared_ptr<Attempt> attempt) {
    if (!bus.isConnected()) {
        attempt->logindFailure = QCoreApplication::translate("KeepAwakeManager", "系统总线不可用，无法阻止休眠");
        attempt->finishOne();
        return;
    }
    auto inhibit = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                  QStringLiteral("/org/freedesktop/login1"),
                                                  QStringLiteral("org.freedesktop.login1.Manager"),
                                                  QStringLiteral("Inhibit"));
    // "idle" only: a "sleep" block would also stop a suspend the user asks for.
    inhibit << QStringLiteral("idle") << QCoreApplication::applicationName() << why << QStringLiteral("block");
    callAsync(bus, inhibit, [attempt](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            attempt->logind = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
        }
        if (!attempt->logind.isValid())
            attempt->logindFailure =
                failureOf(reply, QCoreApplication::translate("KeepAwakeManager", "logind 没有返回描述符"));
        attempt->finishOne();
    });
}

}  // namespace

DesktopSleepInhibitor::DesktopSleepInhibitor()
    : DesktopSleepInhibitor(QDBusConnection::sessionBus(), QDBusConnection::systemBus()) {}

DesktopSleepInhibitor::DesktopSleepInhibitor(QDBusConnection session, QDBusConnection system)
    : m_session(std::move(session)), m_system(std::move(system)) {}

void DesktopSleepInhibitor::acquire(const QString& why, Done done) {
    auto attempt = std::make_shared<Attempt>();
    attempt->done = std::move(done);
    inhibitDesktop(m_session, why, attempt);
    inhibitLogindIdle(m_system, why, attempt);
}

}  // namespace ZelkorPro
