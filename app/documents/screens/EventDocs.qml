import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The document panel of an event, or of the stand-alone documents: who is told about new
// documents, upload and link import, and the list with its previews and deletion.
Item {
    id: panel
    objectName: "EventDocs"
    property var eventId: undefined
    property bool readOnly: false
    // Raised by the owner (F5 on its page): reload the list.
    property int refresh: 0
    property alias docsState: st
    // After every successful load, with the number of documents.
    signal counted(int n)

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface

    EventDocsState {
        id: st
        eventId: panel.eventId
        readOnly: panel.readOnly
        onCounted: function(n) { panel.counted(n) }
        onConnectAsked: Dialogs.confirm(panel, {title: I18n.t("google_drive"), text: I18n.t("google_needed"),
                                                confirmLabel: I18n.t("google_connect"), keepLabel: I18n.t("cancel"),
                                                danger: false},
                                        function(yes) { st.answerConnect(yes) })
    }
    Component.onCompleted: st.load()
    onRefreshChanged: st.load()

    function openDoc(d) { Navigator.push("DocPreviewScreen", {record: d}) }
    function confirmDelete(d) {
        Dialogs.confirm(panel, {title: I18n.t("delete"), text: TextCap.fileName(d.name),
                                confirmLabel: I18n.t("delete"), keepLabel: I18n.t("keep"), danger: true},
                        function(yes) { if (yes) st.remove(d) })
    }

    DocLinkDialog {
        id: linkDialog
        onFetched: function(link) { st.importLink(link) }
    }
    Connections {
        target: st
        function onLinkRefused(link, message) { linkDialog.reopen(link, message) }
    }

    ListView {
        id: list
        objectName: "docList"
        anchors.fill: parent
        clip: true
        focus: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.DragOverBounds
        model: st.docs
        spacing: 8
        bottomMargin: 16
        Accessible.role: Accessible.List
        Accessible.name: I18n.t("docs_tab", {n: st.docs.length})
        onDragEnded: if (contentY - originY < -70) st.load()
        Keys.onReturnPressed: if (currentIndex >= 0) panel.openDoc(st.docs[currentIndex])
        Keys.onEnterPressed: if (currentIndex >= 0) panel.openDoc(st.docs[currentIndex])
        Keys.onDeletePressed: if (!st.readOnly && currentIndex >= 0) panel.confirmDelete(st.docs[currentIndex])

        ListTabOrder { view: list }
        FollowFocus { flickable: list }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -(list.contentY - list.originY) - height - 8
            visible: list.contentY - list.originY < -20
            running: visible
        }

        header: ColumnLayout {
            width: list.width
            spacing: 12

            Item { Layout.preferredHeight: 4 }

            // Who is told about new documents.
            Rectangle {
                objectName: "audienceCard"
                visible: !st.readOnly
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: audCol.implicitHeight + 28
                radius: 14
                color: C.surface
                border.color: C.line
                ColumnLayout {
                    id: audCol
                    x: 14
                    y: 14
                    width: parent.width - 28
                    spacing: 10
                    RowLayout {
                        spacing: 8
                        Icon { name: "notifications"; size: 20; color: C.accent }
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t("aud_title")
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pixelSize: 15
                            font.weight: Font.DemiBold
                            color: C.onSurface
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                        }
                    }
                    SegSwitch {
                        objectName: "audienceSwitch"
                        name: I18n.t("aud_title")
                        Layout.fillWidth: true
                        value: st.audience
                        segments: [{value: "none", label: I18n.t("aud_none")},
                                   {value: "people", label: I18n.t("aud_people")},
                                   {value: "everyone", label: I18n.t("aud_everyone")}]
                        onSelected: function(v) { st.audience = v }
                    }
                    // The addresses of the "people" audience, with suggested people; the panel
                    // keeps the text (st.emails).
                    EmailSuggestField {
                        id: emailsField
                        objectName: "emailsField"
                        visible: st.audience === "people"
                        Layout.fillWidth: true
                        text: st.emails
                        onTextChanged: if (text !== st.emails) st.emails = text
                        field.placeholderText: I18n.t("aud_emails_ph")
                        field.Accessible.name: I18n.t("aud_emails")
                        field.Accessible.description: I18n.t("aud_hint_people")
                    }
                    Label {
                        objectName: "audienceHint"
                        visible: st.audience !== "none"
                        Layout.fillWidth: true
                        text: st.audience === "people" ? I18n.t("aud_hint_people") : I18n.t("aud_hint_everyone")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: C.muted
                    }
                }
            }

            RowLayout {
                visible: !st.readOnly
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 10
                ActionTile {
                    objectName: "uploadTile"
                    iconName: "upload_file"
                    label: I18n.t("doc_upload")
                    onActivated: st.upload()
                }
                ActionTile {
                    objectName: "linkTile"
                    iconName: "link"
                    label: I18n.t("doc_paste_link")
                    onActivated: linkDialog.open()
                }
            }
            Label {
                visible: !st.readOnly
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                text: I18n.t("doc_sources_hint")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: C.muted
            }

            Rectangle {
                objectName: "busyCard"
                visible: st.busyText !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                implicitHeight: busyColumn.implicitHeight + 24
                radius: 12
                color: C.accentSoft
                ColumnLayout {
                    id: busyColumn
                    x: 12
                    y: 12
                    width: parent.width - 24
                    spacing: 8
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        BusyIndicator { implicitWidth: 24; implicitHeight: 24; running: parent.visible }
                        Label {
                            objectName: "busyText"
                            Layout.fillWidth: true
                            text: st.busyText
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                            color: C.onSurface
                            Accessible.role: Accessible.StatusBar
                            Accessible.name: text
                        }
                    }
                    // The Drive page waits in the system browser.
                    Label {
                        visible: st.browserWaiting
                        Layout.fillWidth: true
                        text: I18n.t("browser_wait_text")
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: C.muted
                    }
                    KitButton {
                        objectName: "browserCancel"
                        visible: st.browserWaiting
                        Layout.alignment: Qt.AlignRight
                        Layout.maximumWidth: busyColumn.width
                        outlined: true
                        text: I18n.t("browser_cancel")
                        Accessible.name: text
                        onClicked: st.cancelConnect()
                    }
                }
            }

            BusyIndicator {
                objectName: "docsSpinner"
                visible: !st.loaded && st.loadError === ""
                running: visible
                Layout.alignment: Qt.AlignHCenter
            }
            EmptyState {
                objectName: "docsFailed"
                visible: !st.loaded && st.loadError !== ""
                Layout.fillWidth: true
                icon: "cloud_off"
                title: I18n.t("docs_load_failed")
                text: st.loadError
                actionText: I18n.t("retry")
                actionIcon: "refresh"
                onActionClicked: st.load()
            }
            EmptyState {
                objectName: "noDocs"
                visible: st.loaded && st.docs.length === 0
                Layout.fillWidth: true
                icon: "folder_open"
                title: I18n.t("no_docs")
                text: I18n.t("no_docs_text")
            }
        }

        delegate: ItemDelegate {
            id: tile
            objectName: "docTile"
            required property var modelData
            required property int index
            readonly property var kindIcon: DocFmt.docIcon(modelData)
            readonly property bool thumb: DocFmt.docKind(modelData) === "image" && !!modelData.url
            x: 16
            width: ListView.view.width - 32
            implicitHeight: row.implicitHeight + 20
            // The current tile is the list's Tab stop: Enter opens it, the arrows move on.
            focus: ListView.isCurrentItem
            focusPolicy: ListView.isCurrentItem ? Qt.StrongFocus : Qt.ClickFocus
            highlighted: activeFocus
            Accessible.role: Accessible.ListItem
            Accessible.name: EventFmt.text(modelData.name) + ", " + DocFmt.meta(modelData)
            onClicked: {
                list.currentIndex = index
                panel.openDoc(modelData)
            }
            background: Rectangle {
                radius: 12
                color: tile.hovered ? C.sunk : C.surface
                border.color: tile.highlighted ? C.accent : C.line
                border.width: tile.highlighted ? 2 : 1
            }
            contentItem: RowLayout {
                id: row
                spacing: 12
                Rectangle {
                    objectName: "docThumb"
                    Layout.preferredWidth: 48
                    Layout.preferredHeight: 48
                    radius: 10
                    color: C.sunk
                    clip: true
                    Image {
                        id: pic
                        objectName: "thumbImage"
                        anchors.fill: parent
                        visible: tile.thumb && status === Image.Ready
                        source: tile.thumb ? Api.absUrl(EventFmt.text(tile.modelData.url)) : ""
                        fillMode: Image.PreserveAspectCrop
                        sourceSize.width: 96
                        sourceSize.height: 96
                        asynchronous: true
                    }
                    Icon {
                        objectName: "kindIcon"
                        anchors.centerIn: parent
                        visible: !pic.visible
                        name: tile.kindIcon.icon
                        size: 26
                        color: C[tile.kindIcon.color]
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "docName"
                        Layout.fillWidth: true
                        text: TextCap.fileName(tile.modelData.name)
                        textFormat: Text.PlainText
                        font.bold: true
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: C.onSurface
                    }
                    Label {
                        objectName: "docMeta"
                        Layout.fillWidth: true
                        text: DocFmt.meta(tile.modelData)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: C.muted
                    }
                }
                ToolButton {
                    objectName: "deleteDoc"
                    visible: !st.readOnly
                    focusPolicy: tile.ListView.isCurrentItem ? Qt.TabFocus : Qt.NoFocus
                    // Enter here deletes this file; the list would open it.
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    Accessible.name: I18n.t("delete")
                    KitToolTip { text: I18n.t("delete") }
                    contentItem: Icon { name: "delete"; size: 22; color: C.muted }
                    onClicked: panel.confirmDelete(tile.modelData)
                }
            }
        }
    }

    // An icon above a centred label; disabled while an upload or import runs.
    component ActionTile: AbstractButton {
        id: at
        property string iconName
        property string label
        signal activated()
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        enabled: st.busyText === ""
        implicitHeight: tileCol.implicitHeight + 24
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: label
        onClicked: activated()
        Keys.onReturnPressed: activated()
        Keys.onEnterPressed: activated()
        background: Rectangle {
            radius: 12
            color: at.hovered ? C.sunk : C.surface
            border.color: at.visualFocus ? C.accent : C.line
            border.width: at.visualFocus ? 2 : 1
            opacity: at.enabled ? 1 : 0.5
        }
        contentItem: ColumnLayout {
            id: tileCol
            spacing: 6
            Icon { Layout.alignment: Qt.AlignHCenter; name: at.iconName; size: 26; color: C.accent }
            Label {
                Layout.fillWidth: true
                text: at.label
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: C.onSurface
            }
        }
    }
}
