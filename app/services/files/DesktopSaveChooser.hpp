#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <memory>

#include "GuiGate.hpp"

#include <QQuickWindow>

namespace Platform {
class DesktopBus;
}

namespace ZelkorPro {

/// Where a screen saves a file: the desktop's own save dialog (the file chooser of the
/// desktop portal) when one answers, else the screen's own save sheet, for which this
/// lists the folders and checks the name typed. GUI thread only; the portal is asked on
/// the bus's thread and answers here.
class DesktopSaveChooser : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER m_title NOTIFY requestChanged)
    Q_PROPERTY(QString acceptLabel MEMBER m_acceptLabel NOTIFY requestChanged)
    /// The file name proposed, with its suffix ("Zelkor-history.csv").
    Q_PROPERTY(QString proposedName MEMBER m_proposedName NOTIFY requestChanged)
    /// The one file type offered: a name in the interface's language, its suffix without
    /// the dot ("csv") and its MIME type.
    Q_PROPERTY(QString filterName MEMBER m_filterName NOTIFY requestChanged)
    Q_PROPERTY(QString suffix MEMBER m_suffix NOTIFY requestChanged)
    Q_PROPERTY(QString mimeType MEMBER m_mimeType NOTIFY requestChanged)
    /// While the desktop's chooser is open.
    Q_PROPERTY(bool asking READ asking NOTIFY askingChanged)

  public:
    explicit DesktopSaveChooser(QObject* parent = nullptr);
    ~DesktopSaveChooser() override;

    /// Every chooser made from now on asks `bus` (a test's private bus); null for the
    /// user's session bus.
    static void useBus(Platform::DesktopBus* bus);

    bool asking() const { return m_asking; }

    /// Opens the desktop's save dialog over `window` in the first folder of `folders()`;
    /// ends in chosen, cancelled or unavailable (then the screen shows its own sheet).
    /// A new ask while one is open replaces it: only the newest answer counts.
    Q_INVOKABLE void ask(QQuickWindow* window);

    /// The folders the own sheet offers, each present one once: the user's documents and
    /// download folders (XDG user dirs, named in the desktop's language) and the home
    /// folder. Each: path, title ("~/Documents"), url.
    Q_INVOKABLE QVariantList folders() const;
    /// The file `name` in `folder` as the own sheet would write it: valid (a single file
    /// name, not empty, no "/", not "." or "..", no NUL, at most 255 bytes), name (with the
    /// suffix added when it has none), exists, url.
    Q_INVOKABLE QVariantMap target(const QString& folder, const QString& name) const;

  signals:
    void requestChanged();
    void askingChanged();
    void chosen(const QUrl& file);
    void cancelled();
    /// `why` is for the log: the screen shows its own sheet instead.
    void unavailable(const QString& why);

  private:
    void setAsking(bool asking);

    QString m_title;
    QString m_acceptLabel;
    QString m_proposedName;
    QString m_filterName;
    QString m_suffix;
    QString m_mimeType;
    bool m_asking = false;
    unsigned m_lastAsk = 0;
    std::shared_ptr<GuiGate> m_gate = GuiGate::make(this);
};

}  // namespace ZelkorPro
