import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The session form as a bottom sheet: a new draft session (`create`), editing `session`, a
// live recording (`live`) or an upload of recording files. The callback gets the result, or
// undefined when the sheet closed without confirming (Escape, Alt+Left, the close button).
Popup {
    id: sheet
    objectName: "sessionForm"

    property bool live: false
    property bool create: false
    property var session: null
    property var callback: null

    readonly property alias form: st
    readonly property string mode: st.mode

    parent: Overlay.overlay
    // A screen reader names the sheet by its title.
    Accessible.name: I18n.t(sheet._m.title)
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(560, parent ? parent.width : 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    // Up to the full height of the window, less a strip that shows what lies beneath.
    height: Math.min(implicitHeight, parent ? parent.height - 24 : implicitHeight)
    padding: 0

    SessionFormState {
        id: st
        live: sheet.live
        create: sheet.create
        session: sheet.session || ({})
        onAccepted: sheet.close()
    }

    onOpened: titleField.focusField()
    onClosed: {
        st.finish()
        const cb = callback
        callback = null
        if (typeof cb === "function") cb(st.resultValue())
    }

    function submit() { st.go(titleField.text, speakerField.text) }

    readonly property var _modes: ({
        create: {title: "new_session", hint: "new_session_hint", button: "create_session", icon: "add"},
        edit: {title: "edit_session", hint: "", button: "save", icon: "check"},
        live: {title: "live_title", hint: "live_hint", button: "start_recording", icon: "radio_button_checked"},
        upload: {title: "upload_title", hint: "", button: "upload_go", icon: "cloud_upload"}
    })
    readonly property var _m: _modes[st.mode] || _modes.upload

    Shortcut { sequences: Kit.backKeys(false); enabled: sheet.opened; onActivated: sheet.close() }

    background: Rectangle {
        color: C.surface
        radius: 18
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }
    Overlay.modal: Rectangle { color: C.scrim }
    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic }
    }

    contentItem: Flickable {
        id: flick
        implicitHeight: body.implicitHeight + 24
        contentHeight: body.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: body
            x: 20
            y: 8
            width: flick.width - 40
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                Label {
                    objectName: "formTitle"
                    Layout.fillWidth: true
                    text: I18n.t(sheet._m.title)
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.bold: true
                    color: C.onSurface
                    wrapMode: Text.Wrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                ToolButton {
                    objectName: "formClose"
                    Accessible.name: I18n.t("close")
                    KitToolTip { text: I18n.t("close") }
                    contentItem: Icon { name: "close"; size: 22; color: C.muted }
                    onClicked: sheet.close()
                }
            }

            KitButton {
                objectName: "pickButton"
                visible: st.mode === "upload"
                Layout.fillWidth: true
                outlined: true
                iconName: "folder_open"
                text: I18n.t("pick_file")
                busy: st.picking
                onClicked: if (!st.picking) st.pick()
            }
            Label {
                objectName: "formHint"
                visible: text !== ""
                Layout.fillWidth: true
                text: st.mode === "upload" ? I18n.t("drop_hint") : sheet._m.hint !== "" ? I18n.t(sheet._m.hint) : ""
                font.pixelSize: 13
                color: C.muted
                wrapMode: Text.Wrap
            }

            Repeater {
                model: st.mode === "upload" ? st.files : []
                delegate: Rectangle {
                    id: fileRow
                    required property var modelData
                    required property int index
                    objectName: "pickedFile_" + index
                    Layout.fillWidth: true
                    implicitHeight: fileLine.implicitHeight + 16
                    radius: 10
                    color: C.sunk
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.name + ", " + modelData.sizeText
                    RowLayout {
                        id: fileLine
                        anchors.fill: parent
                        anchors.leftMargin: 12
                        anchors.rightMargin: 4
                        spacing: 10
                        Icon { name: "audio_file"; size: 22; color: C.info }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                id: fileName
                                objectName: "fileName"
                                Layout.fillWidth: true
                                text: TextCap.fileName(fileRow.modelData.name)
                                textFormat: Text.PlainText
                                elide: Text.ElideMiddle
                                maximumLineCount: 1
                                color: C.onSurface
                                HoverHandler { id: nameHover }
                                KitToolTip { shown: fileName.truncated && nameHover.hovered; text: fileName.text }
                            }
                            Label {
                                objectName: "fileSize"
                                Layout.fillWidth: true
                                text: fileRow.modelData.sizeText
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: C.muted
                                elide: Text.ElideRight
                            }
                        }
                        ToolButton {
                            objectName: "removeFile_" + fileRow.index
                            Accessible.name: I18n.t("remove") + ": " + fileRow.modelData.name
                            KitToolTip { text: I18n.t("remove") }
                            contentItem: Icon { name: "close"; size: 20; color: C.muted }
                            onClicked: st.removeFile(fileRow.index)
                        }
                    }
                }
            }

            KitField {
                id: titleField
                objectName: "titleField"
                Layout.fillWidth: true
                label: I18n.t("session_title")
                placeholder: I18n.t("session_title_ph")
                text: st.title
                onAccepted: sheet.submit()
            }
            KitField {
                id: speakerField
                objectName: "speakerField"
                Layout.fillWidth: true
                label: I18n.t("speaker")
                placeholder: I18n.t("speaker_ph")
                text: st.speaker
                onAccepted: sheet.submit()
            }

            SheetField {
                objectName: "langField"
                Layout.fillWidth: true
                label: I18n.t("audio_lang")
                iconName: "translate"
                items: st.languageItems()
                value: st.lang
                onPicked: function(v) { st.lang = v }
            }
            SheetField {
                objectName: "styleField"
                Layout.fillWidth: true
                label: I18n.t("summary_style")
                iconName: "notes"
                items: st.styleItems()
                value: st.style
                onPicked: function(v) { st.style = v }
            }

            Banner2 {
                objectName: "formError"
                visible: st.error !== ""
                Layout.fillWidth: true
                warning: false
                text: st.error
            }

            KitButton {
                id: goButton
                objectName: "goButton"
                Layout.fillWidth: true
                Layout.topMargin: 4
                iconName: sheet._m.icon
                text: I18n.t(sheet._m.button)
                tint: st.mode === "live" ? C.live : "transparent"
                onClicked: sheet.submit()
            }
        }
    }
}
