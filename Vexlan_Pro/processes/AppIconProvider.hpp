#pragma once

#include <QQuickImageProvider>

namespace ZelkorPro {

/// "image://appicon/<icon>": an application icon by theme name or absolute path
/// (percent-encoded), through the icon theme. An icon the theme does not know
/// gives an empty image; the lists then show a symbol instead.
class AppIconProvider : public QQuickImageProvider {
  public:
    AppIconProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
    /// Adds the provider to `engine` unless it already has one.
    static void install(QQmlEngine& engine);
};

}  // namespace ZelkorPro
