/*
 * Resolves an image id in two ways after percent-decoding it: a leading slash means a file on
 * disk, and other names go to the icon theme. An icon that stays null yields an empty pixmap,
 * whose size is reported too.
 */
#include "AppIconProvider.hpp"

#include <QFileInfo>
#include <QIcon>
#include <QQmlEngine>
#include <QUrl>

namespace ZelkorPro {

AppIconProvider::AppIconProvider() : QQuickImageProvider(QQuickImageProvider::Pixmap) {}

QPixmap AppIconProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) {
    const QString name = QUrl::fromPercentEncoding(id.toUtf8());
    // A size is valid when neither side is negative, so a request of (64, -1) falls back to 40 x
    // 40.
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(40, 40);
    QIcon icon;
    if (name.startsWith('/')) {
        if (QFileInfo(name).isFile()) icon = QIcon(name);
    } else {
        icon = QIcon::fromTheme(name);
    }
    QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(wanted);
    if (size) *size = pixmap.size();
    return pixmap;
}

void AppIconProvider::install(QQmlEngine& engine) {
    if (!engine.imageProvider(QStringLiteral("appicon"))) {
        // The engine takes ownership of the provider, so nothing here deletes it.
        engine.addImageProvider(QStringLiteral("appicon"), new AppIconProvider());
    }
}

}  // namespace ZelkorPro
