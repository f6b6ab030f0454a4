import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// Setting up, changing or turning off the PIN, in steps. `callback` hears true once the
// change was made, or nothing when the user went back; going back changes nothing.
Page {
    id: screen
    objectName: "PinFlowScreen"
    // Screen readers name the page by its title.
    title: flow.screenTitle

    property int mode: PinFlow.Setup
    property var callback: null
    property bool _answered: false

    background: Rectangle { color: C.page }

    function _answer(value) {
        if (_answered) return
        _answered = true
        if (typeof callback === "function") callback(value)
    }
    function back() {
        _answer(undefined)
        if (StackView.view) StackView.view.pop()
    }

    PinFlow {
        id: flow
        mode: screen.mode
        onFinished: {
            screen._answer(true)
            if (screen.StackView.view && screen.StackView.status === StackView.Active) screen.StackView.view.pop()
        }
    }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))) {
            screen.back()
            event.accepted = true
        }
    }
    Component.onCompleted: pad.forceActiveFocus()
    StackView.onActivated: pad.forceActiveFocus()

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                objectName: "back"
                Accessible.name: I18n.t("back")
                contentItem: Icon { name: "arrow_back"; color: C.onSurface; size: 22 }
                onClicked: screen.back()
            }
            // The heading role on a holder: a text item keeps its static-text role.
            Item {
                objectName: "screenTitle"
                readonly property alias text: titleText.text
                Layout.fillWidth: true
                implicitHeight: titleText.implicitHeight
                Accessible.role: Accessible.Heading
                Accessible.name: titleText.text
                Label {
                    id: titleText
                    width: parent.width
                    anchors.verticalCenter: parent.verticalCenter
                    text: flow.screenTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 18
                    font.weight: Font.DemiBold
                    color: C.onSurface
                    Accessible.ignored: true
                    KitToolTip { shown: parent.truncated && titleHover.hovered; text: parent.text }
                    HoverHandler { id: titleHover }
                }
            }
        }
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: Math.max(height, pad.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        PinPad {
            id: pad
            width: Math.min(360, screen.width - 48)
            x: (screen.width - width) / 2
            y: Math.max(24, (flick.height - implicitHeight) / 2 - 24)
            focus: true
            title: flow.padTitle
            subtitle: flow.padSubtitle
            complete: function(pin) { return flow.submit(pin) }
            waiting: flow.step === "verify" && AppLock.waitLeft > 0 ? I18n.t("pin_wait", {s: AppLock.waitLeft}) : ""
        }
    }
}
