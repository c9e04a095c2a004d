/*
 * Asks the desktop for a place to save a file and reports the outcome as one of three signals:
 * chosen, cancelled or unavailable. A request is filled from the object's own fields and sent over
 * the bus; the answer comes back through the gate, and only the newest request's answer counts.
 * Apart from that, it lists starting folders and checks a typed folder and name, which needs no
 * bus.
 */
#include "DesktopSaveChooser.hpp"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QStandardPaths>
#include <atomic>

#include "Platform/DesktopBus.hpp"

namespace ZelkorPro {

namespace {

std::atomic<Platform::DesktopBus*> testBus{nullptr};

// The bus set by useBus wins over the session bus; setting null brings the session bus back. It is
// looked up anew for each request.
Platform::DesktopBus& bus() {
    Platform::DesktopBus* chosen = testBus.load();
    return chosen ? *chosen : Platform::DesktopBus::session();
}

// The portal places its dialog over an X11 window by id; on other displays it has no
// handle it could use and centres the dialog itself.
std::string parentWindowOf(QQuickWindow* window) {
    if (!window || QGuiApplication::platformName() != QStringLiteral("xcb")) return {};
    // The id is written in hexadecimal without a prefix, so 255 becomes "x11:ff".
    return "x11:" + QString::number(window->winId(), 16).toStdString();
}

QString shownFolder(const QString& path) {
    const QString home = QDir::homePath();
    if (path == home) return QStringLiteral("~");
    // The slash is part of the match, so with home "/home/u" the path "/home/u/Docs" becomes
    // "~/Docs" while "/home/user2" stays whole.
    if (path.startsWith(home + QLatin1Char('/'))) return QStringLiteral("~") + path.mid(home.size());
    return path;
}

}  // namespace

DesktopSaveChooser::DesktopSaveChooser(QObject* parent) : QObject(parent) {}

DesktopSaveChooser::~DesktopSaveChooser() {
    // The answer's callback holds the gate, not this object, and so can outlive it.
    m_gate->close();
}

void DesktopSaveChooser::useBus(Platform::DesktopBus* bus) {
    testBus.store(bus);
}

void DesktopSaveChooser::setAsking(bool asking) {
    if (m_asking == asking) return;
    m_asking = asking;
    emit askingChanged();
}

void DesktopSaveChooser::ask(QQuickWindow* window) {
    const QVariantList places = folders();
    Platform::DesktopBus::SaveFileRequest request;
    request.parentWindow = parentWindowOf(window);
    request.title = m_title.toStdString();
    request.acceptLabel = m_acceptLabel.toStdString();
    request.currentName = m_proposedName.toStdString();
    // The first folder that exists is proposed; with none, currentFolder stays unset.
    if (!places.isEmpty())
        request.currentFolder =
            QFile::encodeName(places.first().toMap().value("path").toString()).toStdString();
    request.filterName = m_filterName.toStdString();
    request.filterGlob = "*." + m_suffix.toStdString();
    request.filterMime = m_mimeType.toStdString();
    // Numbers this request so that its answer can be told from an earlier one's.
    const unsigned ask = ++m_lastAsk;
    setAsking(true);
    bus().saveFile(std::move(request), [gate = m_gate, ask](Platform::DesktopBus::SaveFileAnswer answer) {
        gate->post([ask, answer = std::move(answer)](DesktopSaveChooser& self) {
            // After a second ask, answer 1 no longer matches 2 and is dropped, and asking stays
            // true until answer 2 arrives.
            if (ask != self.m_lastAsk) return;
            self.setAsking(false);
            using Outcome = Platform::DesktopBus::SaveFileAnswer::Outcome;
            // A malformed or non-file URI is no local file, so even a chosen outcome then ends in
            // unavailable.
            const QUrl file = QUrl::fromEncoded(QByteArray::fromStdString(answer.uri), QUrl::StrictMode);
            if (answer.outcome == Outcome::chosen && file.isLocalFile())
                emit self.chosen(file);
            else if (answer.outcome == Outcome::cancelled)
                emit self.cancelled();
            else
                emit self.unavailable(answer.outcome == Outcome::chosen
                                          ? QStringLiteral("the file chooser named no local file")
                                          : QString::fromStdString(answer.why));
        });
    });
}

QVariantList DesktopSaveChooser::folders() const {
    QVariantList list;
    QStringList seen;
    for (const auto location : {QStandardPaths::DocumentsLocation, QStandardPaths::DownloadLocation,
                                QStandardPaths::HomeLocation}) {
        const QString path = QDir::cleanPath(QStandardPaths::writableLocation(location));
        // Two locations can resolve to the same folder, which is listed once, at its earlier
        // place.
        if (path.isEmpty() || seen.contains(path) || !QFileInfo(path).isDir()) continue;
        seen.append(path);
        list.append(
            QVariantMap{{"path", path}, {"title", shownFolder(path)}, {"url", QUrl::fromLocalFile(path)}});
    }
    return list;
}

QVariantMap DesktopSaveChooser::target(const QString& folder, const QString& name) const {
    QString file = name;
    // The name must be a single path component: a slash, "." or ".." would lead out of the chosen
    // folder or name a folder itself.
    const bool single = !file.trimmed().isEmpty() && !file.contains(QLatin1Char('/')) &&
                        !file.contains(QChar(0)) && file != QStringLiteral(".") &&
                        file != QStringLiteral("..");
    // With suffix "csv", "report" becomes "report.csv" while "report.txt" is kept.
    if (single && !m_suffix.isEmpty() && QFileInfo(file).suffix().isEmpty())
        file += QLatin1Char('.') + m_suffix;
    // The limit counts encoded bytes after the suffix is added: 252 ASCII letters plus ".csv" make
    // 256 and fail.
    const bool valid = single && QFile::encodeName(file).size() <= 255 && QDir::isAbsolutePath(folder);
    const QString path = QDir(folder).filePath(file);
    return {{"valid", valid},
            {"name", file},
            {"exists", valid && QFileInfo::exists(path)},
            {"url", valid ? QUrl::fromLocalFile(path) : QUrl()}};
}

}  // namespace ZelkorPro
