#pragma once

#include <QObject>

#include <optional>
#include <string_view>

namespace ZelkorPro {

/// Whether the user asked the desktop for less motion. ZELKOR_REDUCE_MOTION ("1"/"0",
/// "true"/"false", "yes"/"no", "on"/"off") decides when set; otherwise the GNOME setting
/// org.gnome.desktop.interface enable-animations, read once off the GUI thread through
/// gsettings. Until that answer arrives, or where neither is available, motion is not
/// reduced. Lives on the GUI thread for the whole process.
class MotionPreference : public QObject {
    Q_OBJECT

public:
    /// The process-wide preference; the first call starts reading it.
    static MotionPreference& shared();

    bool reduced() const { return m_reduced; }

    /// The override variable's meaning; no value when it says nothing recognisable.
    static std::optional<bool> parseOverride(std::string_view text);
    /// A boolean as gsettings prints it ("true\n"); no value for anything else.
    static std::optional<bool> parseGSettingsBoolean(std::string_view text);

signals:
    void reducedChanged();

private:
    MotionPreference();
    void setReduced(bool reduced);

    bool m_reduced = false;
};

}  // namespace ZelkorPro
