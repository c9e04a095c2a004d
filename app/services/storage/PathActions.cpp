#include "PathActions.hpp"

#include "OutsideText.hpp"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QGuiApplication>
#include <QUrl>

namespace ZelkorPro {

namespace {

void showItem(const QByteArray& itemUri, const QUrl& folder) {
    auto openFolder = [folder] { QDesktopServices::openUrl(folder); };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << QStringList{QString::fromLatin1(itemUri)} << QString();
    // Asynchronous: a file manager that is slow to start must not stall the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [openFolder](QDBusPendingCallWatcher* w) {
        if (w->isError()) openFolder();
        w->deleteLater();
    });
}

}  // namespace

void PathActions::reveal(const QString& key) {
    if (key.isEmpty()) return;
    std::filesystem::path path = OutsideText::path(key);
    // A relative path is taken from the working folder, as the file manager would.
    if (path.is_relative()) path = std::filesystem::absolute(path);
    reveal(path);
}

void PathActions::copyPath(const QString& key) {
    if (!key.isValidUtf16()) {
        copyPath(OutsideText::path(key));
        return;
    }
    if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(key);
}

QByteArray PathActions::fileUri(const std::filesystem::path& path) {
    // Percent-encoded as bytes: read as text first, a byte that is not UTF-8 would turn into
    // U+FFFD and the URL would name another file.
    return "file://" + QByteArray::fromStdString(path.native()).toPercentEncoding("/");
}

void PathActions::reveal(const std::filesystem::path& path) {
    if (path.empty()) return;
    showItem(fileUri(path), QUrl::fromEncoded(fileUri(path.parent_path())));
}

void PathActions::copyPath(const std::filesystem::path& path) {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    auto* data = new QMimeData;
    data->setText(QFile::decodeName(QByteArray::fromStdString(path.native())));
    data->setData(QStringLiteral("text/uri-list"), fileUri(path) + "\r\n");
    clipboard->setMimeData(data);
}

}  // namespace ZelkorPro
