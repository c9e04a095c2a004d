import QtQuick
import QtQuick.Layouts
import ZelkorPro

// The account tab of the settings: one section, "云端多设备同步", whose only content is
// the account section.
SettingsForm {
    SettingsFormSection {
        header: qsTr("云端多设备同步")

        AccountSignInSection {
            Layout.fillWidth: true
        }
    }
}
