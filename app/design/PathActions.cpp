/*
 * Shows a path's item in the desktop's file manager over D-Bus, and puts paths on the clipboard.
 * Opening the folder instead can happen at two points: at once when there is no session bus, or
 * later from the event loop when the call's reply is an error, a timeout included.
 */
#include "PathActions.hpp"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace ZelkorPro {

void PathActions::reveal(const QString& path) {
    if (path.isEmpty()) return;
    // Worked out from the path's text, so the item need not exist: /a/b.txt gives /a.
    const QString folder = QFileInfo(path).absolutePath();
    auto openFolder = [folder] { QDesktopServices::openUrl(QUrl::fromLocalFile(folder)); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    // The interface takes URIs, not paths, so a space goes out as %20.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager that is slow to start must not stall the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The watcher outlives this function and deletes itself after the reply, so the lambda holds
    // its own copy of the folder.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolder](QDBusPendingCallWatcher* w) {
        if (w->isError()) openFolder();
        w->deleteLater();
    });
}

void PathActions::copyPath(const QString& path) {
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(path);
}

}  // namespace ZelkorPro
