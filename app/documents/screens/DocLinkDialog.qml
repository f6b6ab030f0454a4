import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The address of a document to fetch. Cancel, Escape and a click outside give nothing back;
// Fetch and Enter give the trimmed text. reopen() gives a refused address back with the reason.
Popup {
    id: dlg
    objectName: "docLinkDialog"
    signal fetched(string link)

    parent: Overlay.overlay
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: dlg.contentItem ? dlg.contentItem.parent : null
        property: "title"
        value: I18n.t("doc_from_link")
    }
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    anchors.centerIn: parent
    width: Math.min(460, (parent ? parent.width : 460) - 48)
    padding: 24
    topPadding: 22
    bottomPadding: 16
    background: Rectangle {
        color: C.surface
        radius: 18
        border.width: C.dark ? 1 : 0
        border.color: C.line
    }
    Overlay.modal: Rectangle { color: C.scrim }

    property string _keepText: ""
    property string error: ""

    function fetch() {
        const text = field.text.trim()
        dlg.close()
        if (text !== "") dlg.fetched(text)
    }
    function reopen(link, message) {
        dlg._keepText = link
        dlg.error = message
        dlg.open()
    }
    // Set on open(), not once opened: a refusal can come back while the closing transition
    // still runs, and such an open never reports itself opened.
    onAboutToShow: {
        field.text = dlg._keepText
        dlg._keepText = ""
        field.selectAll()
        field.forceActiveFocus()
    }
    onOpened: field.forceActiveFocus()
    onAboutToHide: dlg.error = ""

    contentItem: ColumnLayout {
        spacing: 0
        Label {
            objectName: "linkTitle"
            Layout.fillWidth: true
            text: I18n.t("doc_from_link")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 18
            font.weight: Font.Bold
            color: C.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: I18n.t("doc_link_hint")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            lineHeight: 1.3
            color: C.muted
        }
        TextField {
            id: field
            objectName: "linkField"
            Layout.fillWidth: true
            Layout.topMargin: 12
            placeholderText: "https://…"
            inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
            selectByMouse: true
            Accessible.name: I18n.t("doc_link_field")
            Accessible.description: I18n.t("doc_link_hint")
            onAccepted: dlg.fetch()
        }
        Label {
            objectName: "linkError"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: dlg.error !== ""
            text: dlg.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: C.live
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 20
            spacing: 8
            Item { Layout.fillWidth: true }
            Button {
                objectName: "keepButton"
                text: I18n.t("cancel")
                flat: true
                implicitHeight: 48
                font.pixelSize: 14
                font.weight: Font.DemiBold
                font.capitalization: Font.MixedCase
                Material.foreground: C.onSurface
                onClicked: dlg.close()
            }
            KitButton {
                objectName: "fetchButton"
                text: I18n.t("doc_fetch")
                iconName: "download"
                onClicked: dlg.fetch()
            }
        }
    }
}
