import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// Search in the transcripts of every session the user can see; a hit opens its session at
// the second where the words were said.
Page {
    id: page
    objectName: "SearchScreen"
    // Screen readers name the page by its title.
    title: I18n.t("search")
    property alias search: st

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    SearchState { id: st }

    function close() { if (StackView.view) StackView.view.pop() }
    function openHit(hit) { Navigator.push("SessionDetailScreen", st.sessionProps(hit)) }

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
            TextField {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                placeholderText: I18n.t("search_ph")
                Accessible.role: Accessible.EditableText
                Accessible.name: I18n.t("search_ph")
                leftPadding: 40
                rightPadding: 40
                selectByMouse: true
                focus: true
                inputMethodHints: Qt.ImhNoPredictiveText
                Component.onCompleted: forceActiveFocus()
                onTextChanged: st.text = text
                Keys.onDownPressed: if (hits.count > 0) { hits.currentIndex = 0; hits.forceActiveFocus() }
                Icon { name: "search"; size: 20; color: C.muted; x: 12; anchors.verticalCenter: parent.verticalCenter }
                BusyIndicator {
                    objectName: "searchBusy"
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: I18n.t("search")
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    width: 26
                    height: 26
                    visible: st.busy
                    running: visible
                }
            }
        }
    }

    EmptyState {
        objectName: "searchEmpty"
        anchors.centerIn: parent
        width: parent.width
        visible: st.hasResults && st.results.length === 0
        icon: "search_off"
        title: I18n.t("search_none")
    }

    ListView {
        id: hits
        objectName: "searchHits"
        anchors.fill: parent
        anchors.margins: 16
        visible: st.hasResults && st.results.length > 0
        model: st.results
        spacing: 8
        clip: true
        keyNavigationEnabled: true
        activeFocusOnTab: true
        currentIndex: -1
        Accessible.role: Accessible.List
        Accessible.name: I18n.t("search")
        Keys.onReturnPressed: if (currentIndex >= 0) page.openHit(st.results[currentIndex])
        Keys.onEnterPressed: if (currentIndex >= 0) page.openHit(st.results[currentIndex])
        Keys.onUpPressed: function(e) { if (currentIndex <= 0) field.forceActiveFocus(); else e.accepted = false }
        ScrollBar.vertical: ScrollBar {}
        delegate: ItemDelegate {
            id: card
            required property var modelData
            required property int index
            readonly property bool current: hits.activeFocus && hits.currentIndex === index
            objectName: "searchHit"
            width: hits.width
            focusPolicy: Qt.NoFocus
            padding: 14
            Accessible.role: Accessible.ListItem
            Accessible.name: titleText.text + ", " + metaText.text + ", " + snippetText.text
            onClicked: page.openHit(modelData)
            background: Rectangle {
                radius: 14
                color: card.hovered ? Qt.darker(C.surface, C.dark ? 0.9 : 1.03) : C.surface
                border.color: card.current ? C.accent : C.line
                border.width: card.current ? 2 : 1
            }
            contentItem: ColumnLayout {
                spacing: 4
                Label {
                    id: titleText
                    Layout.fillWidth: true
                    text: String(card.modelData.title || "")
                    textFormat: Text.PlainText
                    font.bold: true
                    color: C.onSurface
                    wrapMode: Text.Wrap
                }
                Label {
                    id: metaText
                    Layout.fillWidth: true
                    text: TextCap.joinNames([card.modelData.event, card.modelData.ts])
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: C.muted
                    elide: Text.ElideRight
                }
                Label {
                    id: snippetText
                    Layout.fillWidth: true
                    text: String(card.modelData.snippet || "")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.35
                    color: C.onSurface
                }
            }
        }
    }
}
