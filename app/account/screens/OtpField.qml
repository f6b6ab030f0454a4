import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The mailed six-digit code: digits only, at most six (a pasted "123 456" keeps its digits).
ColumnLayout {
    id: otp
    property alias text: input.text
    signal edited(string text)
    spacing: 4

    Label {
        text: I18n.t("otp_code")
        color: C.muted
        font.pixelSize: 13
    }
    TextField {
        id: input
        objectName: "otp"
        Layout.fillWidth: true
        placeholderText: "••••••"
        Accessible.name: I18n.t("otp_code")
        horizontalAlignment: TextInput.AlignHCenter
        font.pixelSize: 26
        font.bold: true
        font.letterSpacing: 8
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
        Component.onCompleted: forceActiveFocus()
        onTextEdited: {
            const kept = AuthFlow.otpDigits(text)
            if (kept !== text) text = kept
            otp.edited(kept)
        }
    }
}
