#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

#include "GuiGate.hpp"

namespace ZelkorPro {

class AppDesktopIndex;

/// Display names and icons of the applications behind process groups, from their
/// desktop entries (by application id, else by executable). Lookups run off the
/// GUI thread; until one answers, the group's own name and no icon are given, and
/// `changed` tells the lists to ask again. Answers are kept for the run.
class ProcessAppInfoCache : public QObject {
    Q_OBJECT
    /// Bumped on every new answer; bind to it to redraw.
    Q_PROPERTY(int revision READ revision NOTIFY changed)

  public:
    explicit ProcessAppInfoCache(AppDesktopIndex* index = nullptr, QObject* parent = nullptr);
    ~ProcessAppInfoCache() override;
    static ProcessAppInfoCache& shared();

    /// The group's application name: a bundle's name, else the desktop entry's
    /// name in the interface language, else `fallbackName`. The bundle path, the
    /// application id and the executable are the keys the rows carry
    /// (OutsideText::key), so a name a byte apart is looked up by its own bytes.
    Q_INVOKABLE QString displayName(const QString& fallbackName, const QString& bundlePath,
                                    const QString& applicationId, const QString& executable);
    /// An image source for the group's icon (a file URL); empty when it has none or
    /// the icon themes have nothing for it (the list then shows a symbol).
    Q_INVOKABLE QString iconSource(const QString& bundlePath, const QString& applicationId, const QString& executable);
    int revision() const { return m_revision; }

  signals:
    void changed();

  private:
    struct Answer {
        QString name;
        QString icon;  // the image source, empty when the themes have nothing for the entry's icon
    };
    const Answer* lookup(const QString& applicationId, const QString& executable);

    std::shared_ptr<GuiGate> m_gate;
    AppDesktopIndex* m_index;
    QHash<QString, Answer> m_answers;  // key: "id:<application id>" or "exe:<path>"
    QSet<QString> m_pending;
    int m_revision = 0;
};

}  // namespace ZelkorPro
