import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// Six-digit PIN entry: title, subtitle, six dots, an error line and the keypad (1-9, then the
// biometric key, 0 and backspace), with an optional footer. Digits typed on the keyboard and
// Backspace work as the keys do. The digits never leave this item except to `complete`.
FocusScope {
    id: pad
    objectName: "pinPad"

    property string title
    property string subtitle
    // function(pin): an error text, or a task/Promise that yields one; nothing means no error.
    // (QML reads a property named on<Capital> as a signal handler, hence not "onComplete".)
    property var complete: null
    // function() run by the biometric key; null leaves its place empty.
    property var bio: null
    // Shown below the keypad when set.
    property Component footer: null
    // False while no entry can be accepted (a stored PIN that cannot be read).
    property bool accepting: true

    property string error: ""
    // The message of a running wait: it stands on the error line while set, and takes the
    // error with it when the wait ends.
    property string waiting: ""
    onWaitingChanged: if (waiting === "") error = ""
    readonly property string _shown: waiting !== "" ? waiting : error
    property bool busy: false
    readonly property int count: _digits.length
    property string _digits: ""
    property var _life: ({ alive: true })
    Component.onDestruction: _life.alive = false

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight
    activeFocusOnTab: true

    function press(digit) {
        if (busy || !accepting || _digits.length >= 6) return
        _digits += digit
        error = ""
        if (_digits.length === 6) _submit(_digits)
    }

    function back() {
        if (busy || _digits.length === 0) return
        _digits = _digits.slice(0, -1)
        error = ""
    }

    function _finish(result) {
        busy = false
        _digits = ""
        error = (result === undefined || result === null) ? "" : String(result)
    }

    function _submit(pin) {
        busy = true
        const life = _life
        let result = ""
        try {
            result = typeof complete === "function" ? complete(pin) : ""
        } catch (e) {
            console.warn("PIN entry could not be checked:", e)
            result = ""
        }
        if (result instanceof Promise) {
            result.then(function(v) { if (life.alive) pad._finish(v) },
                        function() { if (life.alive) pad._finish("") })
        } else if (result && typeof result.then === "function") {
            result.then(function(v) { if (life.alive) pad._finish(v) })
        } else {
            _finish(result)
        }
    }

    Keys.onPressed: (event) => {
        if (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) return
        if (event.text.length === 1 && event.text >= "0" && event.text <= "9") {
            press(event.text)
            event.accepted = true
        } else if (event.key === Qt.Key_Backspace) {
            back()
            event.accepted = true
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        spacing: 0

        // A text item keeps the static-text role whatever it is given, so the heading and
        // alert roles sit on holders around the texts.
        Item {
            objectName: "padTitle"
            readonly property alias text: titleText.text
            Layout.fillWidth: true
            implicitHeight: titleText.implicitHeight
            Accessible.role: Accessible.Heading
            Accessible.name: titleText.text
            Label {
                id: titleText
                width: parent.width
                text: pad.title
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: 20
                font.weight: Font.Bold
                color: C.onSurface
                Accessible.ignored: true
            }
        }
        Label {
            objectName: "padSubtitle"
            Layout.fillWidth: true
            Layout.topMargin: 6
            visible: pad.subtitle !== ""
            text: pad.subtitle
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: C.muted
        }

        Row {
            objectName: "dots"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            spacing: 14
            Accessible.role: Accessible.Indicator
            Accessible.name: I18n.t("pin_entered", {n: pad.count})
            Repeater {
                model: 6
                Rectangle {
                    required property int index
                    width: 14
                    height: 14
                    radius: 7
                    color: index < pad.count ? C.accent : "transparent"
                    border.width: 1.5
                    border.color: pad._shown !== "" ? C.live : C.accent
                }
            }
        }

        // The keyboard's mark while the pad itself (not one of its keys) takes the digits.
        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            implicitWidth: 6 * 14 + 5 * 14
            implicitHeight: 2
            radius: 1
            color: C.accent
            opacity: pad.activeFocus && pad.Window.activeFocusItem === pad ? 1 : 0
        }
        // Fixed height: the keypad does not jump when a message comes or goes.
        Item {
            objectName: "padError"
            readonly property alias text: errorText.text
            Layout.fillWidth: true
            Layout.topMargin: 10
            Layout.preferredHeight: 44
            Accessible.role: Accessible.AlertMessage
            Accessible.name: errorText.text
            // No message, no alert: an empty one would be read out as a nameless alert.
            Accessible.ignored: errorText.text === ""
            Label {
                id: errorText
                anchors.fill: parent
                text: pad._shown
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignTop
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font.pixelSize: 13
                color: C.live
                Accessible.ignored: true
            }
        }

        GridLayout {
            objectName: "keypad"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 6
            columns: 3
            rowSpacing: 14
            columnSpacing: 22

            Repeater {
                model: ["1", "2", "3", "4", "5", "6", "7", "8", "9"]
                PinKey {
                    required property string modelData
                    objectName: "key" + modelData
                    label: modelData
                    enabled: pad.accepting && !pad.busy
                    onClicked: pad.press(modelData)
                }
            }
            // The biometric key, or an empty place of the same size.
            Item {
                implicitWidth: 72
                implicitHeight: 72
                PinKey {
                    objectName: "keyBio"
                    anchors.fill: parent
                    visible: typeof pad.bio === "function"
                    iconName: "face"
                    iconColor: C.accent
                    Accessible.name: I18n.t("pin_bio")
                    enabled: pad.accepting && !pad.busy
                    onClicked: pad.bio()
                }
            }
            PinKey {
                objectName: "key0"
                label: "0"
                enabled: pad.accepting && !pad.busy
                onClicked: pad.press("0")
            }
            PinKey {
                objectName: "keyBack"
                iconName: "backspace"
                plain: true
                Accessible.name: I18n.t("pin_delete")
                enabled: !pad.busy && pad.count > 0
                onClicked: pad.back()
            }
        }

        Loader {
            Layout.fillWidth: true
            Layout.topMargin: 12
            active: pad.footer !== null
            visible: active
            sourceComponent: pad.footer
        }
    }
}
