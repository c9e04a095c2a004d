#pragma once

#include <Platform/IconTheme.hpp>

#include <QQuickImageProvider>

#include <memory>

namespace ZelkorPro {

/// "image://appicon/<icon>": an application icon by theme name or absolute path
/// (percent-encoded), through the icon theme. Every engine that shows the app's
/// screens has one (ZelkorApp::prepareEngine). It draws on the GUI thread, so the
/// lists hand out file URLs found on their workers (`fileSourceFor`), which an
/// asynchronous Image loads off it, and show a symbol when there is none. A source
/// that draws nothing (a file gone since) gives a transparent image, never an error
/// the engine would warn about.
class AppIconProvider : public QQuickImageProvider {
  public:
    AppIconProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;
    /// Adds the provider to `engine` unless it already has one.
    static void install(QQmlEngine& engine);
    /// Whether `icon` (a theme name or an absolute path) names something the
    /// provider can draw. GUI thread (the icon theme is not thread-safe).
    static bool canDraw(const QString& icon);
    /// A file URL of `icon` (a theme name or an absolute path) at about `pixels`, or
    /// empty when the themes of `theme` have nothing for it. Any thread: an Image
    /// with this source loads it off the GUI thread.
    static QString fileSourceFor(const Platform::IconTheme& theme, const QString& icon, int pixels);
    /// The icon themes the toolkit draws from (its theme, search and fallback folders),
    /// read once on the GUI thread, as an index any worker may ask.
    static std::shared_ptr<const Platform::IconTheme> themeIndex();
    /// The same index made now from the toolkit's present settings. GUI thread.
    static std::shared_ptr<const Platform::IconTheme> makeThemeIndex();
};

}  // namespace ZelkorPro
