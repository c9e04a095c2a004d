import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ZelkorPro

// The account section of the settings: who is signed in, with sign-out and account
// deletion; or sign-in by an e-mail code, Google and Apple. Texts are English keys of the
// string table; names and addresses are shown as they are.
ColumnLayout {
    id: section

    property AccountSignInSectionModel model: AccountSignInSectionModel {}

    spacing: 12
    Component.onCompleted: model.onScreen = visible
    onVisibleChanged: model.onScreen = visible

    RowLayout {
        Layout.topMargin: 16
        Layout.leftMargin: 16
        spacing: 6
        SymbolIcon {
            name: "person.crop.circle"
            size: 14
            color: palette.windowText
        }
        Text {
            textFormat: Text.PlainText
            text: qsTranslate("AccountSignInSection", "Account")
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: palette.windowText
        }
    }

    // Signed in: the account card.
    RowLayout {
        objectName: "accountCard"
        visible: section.model.isSignedIn
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 8

        SymbolIcon {
            name: "checkmark.seal.fill"
            size: 12
            color: DesignStyle.symbolOnWindow(AppPalette.success)
            Accessible.ignored: true
        }
        ColumnLayout {
            spacing: 1
            Text {
                objectName: "cardTitle"
                text: section.model.cardTitle
                textFormat: Text.PlainText
                font.pixelSize: 12
                font.weight: Font.Medium
                color: palette.windowText
            }
            Text {
                visible: section.model.cardSubtitle.length > 0
                text: section.model.cardSubtitle
                textFormat: Text.PlainText
                font.pixelSize: 10
                color: DesignStyle.secondary
            }
        }
        Item { Layout.fillWidth: true }
        ZelkorButton {
            id: manage
            objectName: "manageButton"
            text: qsTranslate("AccountSignInSection", "Manage")
            flat: true
            onClicked: manageMenu.popup(manage, 0, manage.height)
            ZelkorMenu {
                id: manageMenu
                ZelkorMenuItem {
                    text: qsTranslate("AccountSignInSection", "Sign out")
                    onTriggered: section.model.signOut()
                }
                ZelkorMenuItem {
                    text: qsTranslate("AccountSignInSection", "Delete account…")
                    onTriggered: deleteConfirmation.open()
                }
            }
        }
    }

    // Signed out: e-mail row or code step, the divider and the provider buttons.
    ColumnLayout {
        objectName: "signInStack"
        visible: !section.model.isSignedIn
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12

        RowLayout {
            objectName: "emailRow"
            visible: !section.model.isCodeStep
            spacing: 8
            ZelkorTextField {
                objectName: "emailField"
                Layout.maximumWidth: 220
                Layout.preferredWidth: 220
                placeholderText: qsTranslate("AccountSignInSection", "Email")
                text: section.model.email
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                onTextEdited: section.model.email = text
                onAccepted: section.model.sendCode()
            }
            ZelkorButton {
                objectName: "sendCodeButton"
                text: qsTranslate("AccountSignInSection", "Send code")
                highlighted: true
                enabled: !section.model.isBusy && section.model.emailIsValid
                onClicked: section.model.sendCode()
            }
            ZelkorBusyIndicator {
                visible: section.model.isBusy
                running: visible
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
            }
        }

        ColumnLayout {
            objectName: "codeStep"
            visible: section.model.isCodeStep
            spacing: 8
            Text {
                text: qsTranslate("AccountSignInSection", "We sent a 6-digit code to %1.").arg(section.model.codeSentTo)
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: DesignStyle.secondary
            }
            RowLayout {
                spacing: 8
                ZelkorTextField {
                    id: codeField
                    objectName: "codeField"
                    Layout.maximumWidth: 140
                    Layout.preferredWidth: 140
                    placeholderText: qsTranslate("AccountSignInSection", "6-digit code")
                    text: section.model.code
                    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    onTextEdited: {
                        section.model.code = text
                        if (text !== section.model.code) text = section.model.code
                    }
                    onAccepted: section.model.verify()
                }
                ZelkorButton {
                    objectName: "verifyButton"
                    text: qsTranslate("AccountSignInSection", "Verify")
                    highlighted: true
                    enabled: !section.model.isBusy && section.model.code.length === 6
                    onClicked: section.model.verify()
                }
                ZelkorBusyIndicator {
                    visible: section.model.isBusy
                    running: visible
                    Layout.preferredWidth: 18
                    Layout.preferredHeight: 18
                }
            }
            RowLayout {
                spacing: 12
                PlainButton {
                    objectName: "resendButton"
                    flat: true
                    font.pixelSize: 11
                    text: section.model.resendTitle
                    enabled: !section.model.isBusy && section.model.cooldown <= 0
                    onClicked: section.model.resendCode()
                }
                ZelkorButton {
                    flat: true
                    font.pixelSize: 11
                    text: qsTranslate("AccountSignInSection", "Use a different email")
                    enabled: !section.model.isBusy
                    onClicked: section.model.useDifferentEmail()
                }
            }
        }

        RowLayout {
            Layout.maximumWidth: 280
            Layout.preferredWidth: 280
            spacing: 8
            Accessible.ignored: true
            Rectangle { Layout.fillWidth: true; height: 1; color: palette.mid }
            Text {
                textFormat: Text.PlainText
                text: qsTranslate("AccountSignInSection", "or")
                font.pixelSize: 10
                color: DesignStyle.secondary
            }
            Rectangle { Layout.fillWidth: true; height: 1; color: palette.mid }
        }

        ColumnLayout {
            spacing: 8
            ZelkorButton {
                objectName: "googleButton"
                visible: section.model.googleAvailable
                Layout.preferredWidth: 280
                enabled: !section.model.isBusy
                onClicked: section.model.signInWithGoogle()
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    GoogleGlyph {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTranslate("AccountSignInSection", "Continue with Google")
                        font.pixelSize: 13
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        elide: Text.ElideRight
                        color: DesignStyle.primary
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            ZelkorButton {
                objectName: "appleButton"
                Layout.preferredWidth: 280
                Layout.preferredHeight: 36
                enabled: !section.model.isBusy
                onClicked: section.model.signInWithApple()
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    SymbolIcon {
                        name: "apple.logo"
                        size: 16
                        color: DesignStyle.primary
                    }
                    Text {
                        textFormat: Text.PlainText
                        text: qsTranslate("AccountSignInSection", "Continue with Apple")
                        font.pixelSize: 13
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 10
                        elide: Text.ElideRight
                        color: DesignStyle.primary
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }

        // While a provider's page is open in the browser.
        RowLayout {
            objectName: "browserWait"
            visible: section.model.isWaitingForBrowser
            spacing: 8
            ZelkorBusyIndicator {
                running: visible
                Layout.preferredWidth: 18
                Layout.preferredHeight: 18
            }
            Text {
                textFormat: Text.PlainText
                text: qsTranslate("AccountSignInSection", "Waiting for the browser…")
                font.pixelSize: 11
                color: palette.windowText
            }
            ZelkorButton {
                objectName: "cancelBrowserButton"
                flat: true
                font.pixelSize: 11
                text: qsTranslate("AccountSignInSection", "Cancel")
                onClicked: section.model.cancelBrowserSignIn()
            }
        }
    }

    Text {
        textFormat: Text.PlainText
        objectName: "notRememberedNote"
        visible: text.length > 0
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: section.model.keepingNote
        font.pixelSize: 10
        color: DesignStyle.secondary
    }

    ZelkorButton {
        objectName: "unlockKeyringButton"
        visible: section.model.canUnlockKeyring
        Layout.leftMargin: 16
        flat: true
        font.pixelSize: 11
        text: qsTranslate("AccountSignInSection", "Unlock keyring")
        onClicked: section.model.unlockKeyring()
    }

    Text {
        objectName: "errorText"
        visible: section.model.errorMessage.length > 0
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.bottomMargin: 16
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: section.model.errorMessage
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: DesignStyle.readableOnWindow(AppPalette.danger)
        Accessible.name: qsTranslate("AccountSignInSection", "Error: %1").arg(section.model.errorMessage)
    }

    Item {
        visible: section.model.errorMessage.length === 0
        Layout.preferredHeight: 4
    }

    Popup {
        id: deleteConfirmation
        objectName: "deleteConfirmation"
        modal: true
        // A dialog holds the keyboard while open, so Escape reaches it.
        focus: true
        // Its first button takes the keyboard when it opens.
        onOpened: DesignStyle.focusFirstWithin(contentItem)
        anchors.centerIn: Overlay.overlay
        padding: 16
        width: 300
        contentItem: Column {
            // Tab and Shift+Tab go round the dialog's own controls.
            Keys.onTabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(deleteConfirmation.contentItem, true)
            Keys.onBacktabPressed: (event) => event.accepted = DesignStyle.moveFocusWithin(deleteConfirmation.contentItem, false)
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: deleteConfirmation.availableWidth
                text: qsTranslate("AccountSignInSection", "Delete your account?")
                font.pixelSize: 13
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
                color: palette.windowText
            }
            Row {
                spacing: 8
                ZelkorButton {
                    objectName: "confirmDeleteButton"
                    text: qsTranslate("AccountSignInSection", "Delete account")
                    destructive: true
                    onClicked: {
                        deleteConfirmation.close()
                        section.model.deleteAccount()
                    }
                }
                ZelkorButton {
                    text: qsTranslate("AccountSignInSection", "Cancel")
                    onClicked: deleteConfirmation.close()
                }
            }
        }
    }
}
