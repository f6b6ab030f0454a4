import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// How a new event starts: one sentence said or typed, turned into event fields by the
// backend. The callback gets {event, heard}, {manual: true}, or undefined when closed.
Popup {
    id: sheet
    objectName: "voiceCreateSheet"
    property var callback: null
    property var _result

    parent: Overlay.overlay
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "title"
        value: I18n.t("voice_create_title")
    }
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height - 24 : implicitHeight)
    padding: 0

    VoiceCreateState {
        id: st
        onDone: function(result) { sheet._result = result; sheet.close() }
    }
    onOpened: micButton.forceActiveFocus()
    onClosed: {
        const cb = callback
        callback = null
        if (typeof cb === "function") cb(_result)
        sheet.destroy()
    }
    function finish(r) { _result = r; close() }

    background: Rectangle { color: C.surface; radius: 18; Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 18; color: C.surface } }

    contentItem: Flickable {
        implicitHeight: col.implicitHeight + 40
        contentHeight: col.implicitHeight + 40
        clip: true
        ColumnLayout {
            id: col
            x: 20
            y: 20
            width: parent.width - 40
            spacing: 14
            RowLayout {
                Layout.fillWidth: true
                Label {
                    Layout.fillWidth: true
                    text: I18n.t("voice_create_title")
                    font.pixelSize: 18
                    font.bold: true
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    contentItem: Icon { name: "close"; size: 22; color: C.onSurface }
                    Accessible.name: I18n.t("close")
                    KitToolTip { text: I18n.t("close") }
                    onClicked: sheet.finish(undefined)
                }
            }
            Label {
                Layout.fillWidth: true
                text: I18n.t("voice_create_hint")
                color: C.muted
                wrapMode: Text.Wrap
                lineHeight: 1.5
            }
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 168
                implicitHeight: 168
                Rectangle {
                    anchors.centerIn: parent
                    visible: st.phase === "listening"
                    width: 120 + st.level * 48
                    height: width
                    radius: width / 2
                    color: C.live
                    opacity: 0.2
                }
                RoundButton {
                    id: micButton
                    objectName: "micButton"
                    anchors.centerIn: parent
                    width: 112
                    height: 112
                    enabled: st.phase !== "working"
                    // Icons as items: as button text, the style's capitalisation breaks the
                    // icon font's ligatures.
                    contentItem: Icon {
                        name: st.phase === "working" ? "" : st.phase === "listening" ? "stop" : "mic"
                        size: 52
                        color: "white"
                    }
                    background: Rectangle {
                        radius: 56
                        color: st.phase === "listening" ? C.live : st.phase === "working" ? C.sunk : C.accent
                        border.width: micButton.visualFocus ? 3 : 0
                        border.color: C.onSurface
                        Behavior on color { ColorAnimation { duration: 200 } }
                    }
                    Accessible.role: Accessible.Button
                    Accessible.name: I18n.t(st.phase === "listening" ? "voice_stop" : "voice_start")
                    onClicked: st.toggle()
                    BusyIndicator { anchors.centerIn: parent; running: st.phase === "working"; visible: running }
                }
            }
            Label {
                objectName: "voiceStatus"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: st.status
                font.weight: Font.DemiBold
                color: st.phase === "listening" ? C.live : C.onSurface
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Banner2 {
                Layout.fillWidth: true
                visible: st.error !== ""
                warning: false
                text: st.error
            }
            Label {
                text: I18n.t("voice_examples")
                font.weight: Font.DemiBold
                font.pixelSize: 13
                color: C.muted
            }
            Repeater {
                model: [["MEETING", "voice_ex_meeting"], ["EVENT", "voice_ex_event"], ["INTERVIEW", "voice_ex_interview"]]
                ItemDelegate {
                    id: example
                    required property var modelData
                    required property int index
                    objectName: "voiceExample_" + index
                    Layout.fillWidth: true
                    enabled: st.phase === "idle"
                    // A delegate takes no keyboard focus by default; the tiles are buttons here.
                    focusPolicy: Qt.StrongFocus
                    text: I18n.t("quoted", {t: I18n.t(modelData[1])})
                    Accessible.role: Accessible.Button
                    Accessible.name: text
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    contentItem: RowLayout {
                        spacing: 10
                        Icon { name: EventFmt.icon(example.modelData[0]); size: 20; color: C.accent }
                        Label { Layout.fillWidth: true; text: example.text; wrapMode: Text.Wrap; color: C.onSurface }
                    }
                    background: Rectangle { radius: 10; color: C.sunk; border.width: example.visualFocus ? 2 : 0; border.color: C.accent }
                    onClicked: st.typed(I18n.t(modelData[1]))
                }
            }
            RowLayout {
                Layout.fillWidth: true
                TextField {
                    id: typedField
                    objectName: "voiceText"
                    Layout.fillWidth: true
                    enabled: st.phase === "idle"
                    placeholderText: I18n.t("voice_type_ph")
                    Accessible.name: I18n.t("voice_type_ph")
                    onAccepted: st.typed(text)
                }
                ToolButton {
                    contentItem: Icon { name: "send"; size: 22; color: parent.enabled ? C.accent : C.muted }
                    enabled: st.phase === "idle"
                    Accessible.name: I18n.t("send")
                    KitToolTip { text: I18n.t("send") }
                    onClicked: st.typed(typedField.text)
                }
            }
            KitButton {
                objectName: "voiceSkip"
                Layout.fillWidth: true
                outlined: true
                iconName: "edit"
                text: I18n.t("voice_skip")
                enabled: st.phase !== "working"
                Accessible.name: text
                onClicked: sheet.finish({manual: true})
            }
        }
    }
}
