#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QMenu;

namespace ZelkorPro {

/// Draws the tray icon's menu in the look of the design system's menus where Qt draws it
/// itself (an XEmbed tray): the rounded panel of the appearance, its text colour and size,
/// the entry under the pointer filled with the accent under a white title. A tray that
/// shows the menu through StatusNotifierItem gets only its entries and draws them in the
/// desktop's own look. Follows the appearance each time the menu opens. GUI thread only.
class TrayMenuLook : public QObject {
    Q_OBJECT

  public:
    /// Styles `menu` from now on; `menu` must outlive this.
    explicit TrayMenuLook(QMenu& menu);

    /// The colours the menu is drawn with in the current appearance.
    struct Colors {
        QColor panel;
        QColor border;
        QColor text;
        QColor disabledText;
        QColor highlight;
        QColor highlightedText;
        QColor separator;
    };
    static Colors colors();
    static QString styleSheet(const Colors& colors);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void apply();

    QMenu& m_menu;
    QString m_applied;
};

}  // namespace ZelkorPro
