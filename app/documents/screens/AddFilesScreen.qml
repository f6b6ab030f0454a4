import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// Adding files to one event, or to the stand-alone documents: the editable document panel.
Page {
    id: page
    objectName: "AddFilesScreen"
    // Screen readers name the page by its title.
    title: I18n.t("files_add_title")
    property string eventId
    property string label
    // Run once the page has closed (the files tab reloads then).
    property var whenClosed: null

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    function close() { if (StackView.view) StackView.view.pop() }
    StackView.onRemoved: if (typeof whenClosed === "function") whenClosed()

    Shortcut { sequences: Kit.backKeys(true); enabled: page.StackView.status === StackView.Active; onActivated: page.close() }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        implicitHeight: 64
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 12
            spacing: 4
            ToolButton {
                objectName: "backButton"
                Accessible.name: I18n.t("back")
                KitToolTip { text: I18n.t("back") }
                contentItem: Icon { name: "arrow_back"; size: 24; color: C.onSurface }
                onClicked: page.close()
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 0
                Label {
                    Layout.fillWidth: true
                    text: I18n.t("files_add_title")
                    font.pixelSize: 19
                    font.bold: true
                    color: C.onSurface
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    objectName: "destLabel"
                    Layout.fillWidth: true
                    text: page.label
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: C.muted
                    elide: Text.ElideRight
                    KitToolTip { shown: parent.truncated && labelHover.hovered; text: parent.text }
                    HoverHandler { id: labelHover }
                }
            }
        }
    }

    // The document panel arrives with the documents area; until then the page stays empty.
    Loader {
        objectName: "docsPanel"
        anchors.fill: parent
        active: Screens.has("EventDocs")
        // The event is the panel's from its start: its first load is that event's list.
        Component.onCompleted: if (active) setSource(Qt.resolvedUrl("EventDocs.qml"), {eventId: page.eventId, readOnly: false})
    }
}
