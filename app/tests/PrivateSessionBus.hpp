#pragma once

// A session bus for tests that talk D-Bus: the one of `dbus-run-session` when there is
// one, else a private daemon started for the test and stopped with it.
#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>
#include "ZelkorTest/HangBound.hpp"

namespace ZelkorPro::Testing {

class SessionBus {
  public:
    /// `own` always starts a daemon of the test's own: a test that plays a desktop
    /// service must not meet the real one.
    explicit SessionBus(bool own = false) {
        if (!own && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
            m_address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
            return;
        }
        m_daemon.start(
            QStringLiteral("/usr/bin/dbus-daemon"),
            {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(ZelkorTest::hangBoundMs) || !m_daemon.waitForReadyRead(ZelkorTest::hangBoundMs)) return;
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~SessionBus() {
        for (const auto& name : m_names) QDBusConnection::disconnectFromBus(name);
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(ZelkorTest::hangBoundMs);
        }
    }
    bool ready() const { return !m_address.isEmpty(); }
    const QString& address() const { return m_address; }
    QDBusConnection connect(const QString& name) {
        m_names.append(name);
        return QDBusConnection::connectToBus(m_address, name);
    }

  private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

}  // namespace ZelkorPro::Testing
