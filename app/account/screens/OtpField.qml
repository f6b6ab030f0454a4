import QtQuick
import QtQuick.Controls
import Tovimbra

// The mailed six-digit code: digits only, at most six (a pasted "123 456" keeps its digits).
// It takes the focus whenever it becomes visible, shows its hint until a digit is typed, and
// reports `completed` when the sixth digit arrives.
KitField {
    id: otp
    objectName: "otp"
    signal completed()

    label: I18n.t("otp_code")
    // A hint that cannot be taken for a code already typed.
    placeholder: I18n.t("otp_ph")
    horizontalAlignment: TextInput.AlignHCenter
    inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
    font.pixelSize: 26
    font.bold: true
    font.letterSpacing: 8

    filter: function(t) { return AuthFlow.otpDigits(t) }
    // Later, so the owner has taken the code from `edited` first.
    onEdited: (t) => { if (t.length === 6) Qt.callLater(otp.completed) }

    // A field that is still hidden cannot take the focus: wait until it shows.
    onVisibleChanged: if (visible) Qt.callLater(focusField)
    Component.onCompleted: if (visible) Qt.callLater(focusField)
}
