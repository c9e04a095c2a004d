/*
 * Draws application icons for QML image requests and, separately, finds icon files that can be
 * loaded by URL. A request is decoded, resolved as an absolute path or a theme name, and always
 * answered with a pixmap, transparent if need be. The URL route uses an index built from the
 * toolkit's icon settings instead of QIcon, which is what lets workers use it.
 */
#include "AppIconProvider.hpp"

#include <QFileInfo>
#include <QIcon>
#include <QQmlEngine>
#include <QUrl>

namespace ZelkorPro {

namespace {

QIcon iconNamed(const QString& name) {
    if (name.startsWith(QLatin1Char('/'))) return QFileInfo(name).isFile() ? QIcon(name) : QIcon();
    return name.isEmpty() ? QIcon() : QIcon::fromTheme(name);
}

}  // namespace

AppIconProvider::AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QPixmap AppIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    // QML may give only one dimension: 64 by 0 counts as empty and falls back to 40 by 40.
    const QSize wanted = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(40, 40);
    const QIcon icon = iconNamed(QUrl::fromPercentEncoding(id.toUtf8()));
    QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(wanted);
    if (pixmap.isNull()) {
        // An empty answer would be an error in the engine's log and the image's status.
        pixmap = QPixmap(wanted);
        pixmap.fill(Qt::transparent);
    }
    // Reports the size actually drawn, since QIcon may return a pixmap smaller than the one asked
    // for.
    if (size) *size = pixmap.size();
    return pixmap;
}

void AppIconProvider::install(QQmlEngine& engine) {
    if (!engine.imageProvider(QStringLiteral("appicon"))) {
        // The engine takes ownership of the provider, so nothing here deletes it.
        engine.addImageProvider(QStringLiteral("appicon"), new AppIconProvider());
    }
}

bool AppIconProvider::canDraw(const QString& icon) {
    if (icon.startsWith(QLatin1Char('/'))) return QFileInfo(icon).isFile();
    return !icon.isEmpty() && QIcon::hasThemeIcon(icon);
}

QString AppIconProvider::fileSourceFor(const Platform::IconTheme& theme, const QString& icon, int pixels) {
    if (icon.isEmpty()) return {};
    const auto file = theme.find(icon.toStdString(), pixels);
    return file ? QUrl::fromLocalFile(QString::fromStdString(file->string())).toString() : QString();
}

std::shared_ptr<const Platform::IconTheme> AppIconProvider::makeThemeIndex() {
    std::vector<std::filesystem::path> folders, fallback;
    // Without a theme the toolkit draws no icon by name (as offscreen): neither does the index.
    const QString name = QIcon::themeName();
    if (!name.isEmpty()) {
        // Qt's search paths can include resource folders such as ":/icons", which std::filesystem
        // cannot read; only absolute paths are kept.
        for (const QString& folder : QIcon::themeSearchPaths())
            if (folder.startsWith(QLatin1Char('/'))) folders.emplace_back(folder.toStdString());
        for (const QString& folder : QIcon::fallbackSearchPaths())
            if (folder.startsWith(QLatin1Char('/'))) fallback.emplace_back(folder.toStdString());
    }
    return std::make_shared<const Platform::IconTheme>(name.toStdString(), std::move(folders), std::move(fallback));
}

std::shared_ptr<const Platform::IconTheme> AppIconProvider::themeIndex() {
    // Built on the first call and kept for the whole run, so a later theme change shows only in a
    // fresh makeThemeIndex.
    static const auto theme = makeThemeIndex();
    return theme;
}

}  // namespace ZelkorPro
