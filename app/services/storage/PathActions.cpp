#include "PathActions.hpp"

#include "GuiGate.hpp"
#include "OutsideText.hpp"
#include "Platform/DesktopBus.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QGuiApplication>
#include <QUrl>

namespace ZelkorPro {

namespace {

// The file manager answers on the bus's thread; a refusal opens the folder on the GUI
// thread through this gate, which lives as long as the application.
const std::shared_ptr<GuiGate>& revealGate() {
    static const std::shared_ptr<GuiGate> gate = GuiGate::make(new QObject);
    return gate;
}

void showItem(const QByteArray& itemUri, const QUrl& folder) {
    // Asynchronous: a file manager that is slow to start must not stall the window.
    Platform::DesktopBus::session().showItem(itemUri.toStdString(), [gate = revealGate(), folder](bool shown) {
        if (!shown) gate->post([folder] { QDesktopServices::openUrl(folder); });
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
