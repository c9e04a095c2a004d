#include "SystemColorScheme.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QLoggingCategory>

namespace ZelkorPro {

namespace {

Q_LOGGING_CATEGORY(appearanceLog, "zelkor.appearance")

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceGroup = "org.freedesktop.appearance";
constexpr const char* colorSchemeKey = "color-scheme";

}  // namespace

SystemColorScheme::SystemColorScheme(QObject* parent) : QObject(parent) {}

SystemColorScheme& SystemColorScheme::shared() {
    static SystemColorScheme* instance = [] {
        auto* scheme = new SystemColorScheme;
        scheme->watchDesktopPortal();
        return scheme;
    }();
    return *instance;
}

void SystemColorScheme::setPrefersDark(bool dark) {
    if (dark == m_prefersDark) return;
    m_prefersDark = dark;
    emit changed();
}

std::optional<bool> SystemColorScheme::parsePortalColorScheme(const QVariant& value) {
    QVariant inner = value;
    // Read() answers with a variant holding the setting's variant; unwrap every layer.
    for (int depth = 0; depth < 4 && inner.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        inner = qvariant_cast<QDBusVariant>(inner).variant();
    switch (inner.typeId()) {
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::Int:
        break;
    default:
        return std::nullopt;
    }
    bool ok = false;
    const qulonglong scheme = inner.toULongLong(&ok);
    if (!ok) return std::nullopt;
    return scheme == 1;
}

bool SystemColorScheme::watchDesktopPortal() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(appearanceLog) << "no session bus; the system theme shows light";
        return false;
    }
    bus.connect(QString::fromUtf8(portalService), QString::fromUtf8(portalPath), QString::fromUtf8(portalInterface),
                QStringLiteral("SettingChanged"), this,
                SLOT(portalSettingChanged(QString, QString, QDBusVariant)));

    QDBusMessage read = QDBusMessage::createMethodCall(QString::fromUtf8(portalService), QString::fromUtf8(portalPath),
                                                       QString::fromUtf8(portalInterface), QStringLiteral("Read"));
    read << QString::fromUtf8(appearanceGroup) << QString::fromUtf8(colorSchemeKey);
    // Asynchronous so that a portal being started by D-Bus activation never stalls the
    // GUI thread; the window shows light until the answer arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCInfo(appearanceLog) << "the desktop portal gives no colour scheme; the system theme shows light:"
                                  << call->error().message();
            return;
        }
        if (const auto dark = parsePortalColorScheme(reply.arguments().constFirst())) setPrefersDark(*dark);
    });
    return true;
}

void SystemColorScheme::portalSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    if (group != QLatin1String(appearanceGroup) || key != QLatin1String(colorSchemeKey)) return;
    if (const auto dark = parsePortalColorScheme(value.variant())) setPrefersDark(*dark);
}

}  // namespace ZelkorPro
