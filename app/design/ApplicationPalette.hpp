#pragma once

#include <QColor>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

namespace ZelkorPro {

/// The application palette (QGuiApplication::palette()) as bindable colours, following every
/// change of it. Qt Quick Controls take colours from their window only for the roles the
/// window sets explicitly, otherwise from the style's own fixed palette; a window that binds
/// its palette roles to these makes its controls follow the light or dark theme like the
/// rest of its content. GUI thread only.
class ApplicationPalette : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor window READ window NOTIFY changed)
    Q_PROPERTY(QColor windowText READ windowText NOTIFY changed)
    Q_PROPERTY(QColor base READ base NOTIFY changed)
    Q_PROPERTY(QColor alternateBase READ alternateBase NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor button READ button NOTIFY changed)
    Q_PROPERTY(QColor buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(QColor brightText READ brightText NOTIFY changed)
    Q_PROPERTY(QColor light READ light NOTIFY changed)
    Q_PROPERTY(QColor midlight READ midlight NOTIFY changed)
    Q_PROPERTY(QColor mid READ mid NOTIFY changed)
    Q_PROPERTY(QColor dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
    Q_PROPERTY(QColor toolTipBase READ toolTipBase NOTIFY changed)
    Q_PROPERTY(QColor toolTipText READ toolTipText NOTIFY changed)
    Q_PROPERTY(QColor placeholderText READ placeholderText NOTIFY changed)
    Q_PROPERTY(QColor link READ link NOTIFY changed)
    Q_PROPERTY(QColor disabledText READ disabledText NOTIFY changed)
    Q_PROPERTY(QColor disabledButtonText READ disabledButtonText NOTIFY changed)
    Q_PROPERTY(QColor disabledWindowText READ disabledWindowText NOTIFY changed)

public:
    explicit ApplicationPalette(QObject* parent = nullptr);

    QColor window() const { return role(QPalette::Window); }
    QColor windowText() const { return role(QPalette::WindowText); }
    QColor base() const { return role(QPalette::Base); }
    QColor alternateBase() const { return role(QPalette::AlternateBase); }
    QColor text() const { return role(QPalette::Text); }
    QColor button() const { return role(QPalette::Button); }
    QColor buttonText() const { return role(QPalette::ButtonText); }
    QColor brightText() const { return role(QPalette::BrightText); }
    QColor light() const { return role(QPalette::Light); }
    QColor midlight() const { return role(QPalette::Midlight); }
    QColor mid() const { return role(QPalette::Mid); }
    QColor dark() const { return role(QPalette::Dark); }
    QColor shadow() const { return role(QPalette::Shadow); }
    QColor toolTipBase() const { return role(QPalette::ToolTipBase); }
    QColor toolTipText() const { return role(QPalette::ToolTipText); }
    QColor placeholderText() const { return role(QPalette::PlaceholderText); }
    QColor link() const { return role(QPalette::Link); }
    QColor disabledText() const { return m_palette.color(QPalette::Disabled, QPalette::Text); }
    QColor disabledButtonText() const { return m_palette.color(QPalette::Disabled, QPalette::ButtonText); }
    QColor disabledWindowText() const { return m_palette.color(QPalette::Disabled, QPalette::WindowText); }

signals:
    void changed();

private:
    QColor role(QPalette::ColorRole role) const { return m_palette.color(QPalette::Active, role); }

    QPalette m_palette;
};

}  // namespace ZelkorPro
