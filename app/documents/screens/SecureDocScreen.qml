import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A view-only document as the backend's page images, one below the other, each zoomable on
// its own. While it is shown the window is asked to stay out of screen captures. No download,
// share or browser action.
Page {
    id: page
    objectName: "SecureDocScreen"
    // Screen readers name the page by its title.
    title: st.name
    property var record: ({})
    // The page on the navigation stack (the preview, when it shows this in its place).
    property Item owner: page
    property alias secureState: st

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    SecureDocState { id: st; record: page.record }
    Component.onCompleted: st.open()

    function close() { if (owner.StackView.view) owner.StackView.view.pop() }
    readonly property bool active: owner.StackView.status === StackView.Active || !owner.StackView.view

    Shortcut { sequences: Kit.backKeys(true); enabled: page.active; onActivated: page.close() }

    header: ColumnLayout {
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            Material.background: C.page
            Material.elevation: 0
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 8
                spacing: 4
                ToolButton {
                    objectName: "backButton"
                    Accessible.name: I18n.t("back")
                    KitToolTip { text: I18n.t("back") }
                    contentItem: Icon { name: "arrow_back"; size: 24; color: C.onSurface }
                    onClicked: page.close()
                }
                Label {
                    objectName: "pageTitle"
                    Layout.fillWidth: true
                    text: st.name
                    textFormat: Text.PlainText
                    font.pixelSize: 18
                    font.bold: true
                    elide: Text.ElideRight
                    color: C.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    KitToolTip { shown: parent.truncated && titleHover.hovered; text: parent.text }
                    HoverHandler { id: titleHover }
                }
            }
        }
        Rectangle {
            objectName: "viewOnlyBanner"
            Layout.fillWidth: true
            implicitHeight: bannerRow.implicitHeight + 16
            color: C.accentSoft
            RowLayout {
                id: bannerRow
                x: 16
                y: 8
                width: parent.width - 32
                spacing: 8
                Icon { name: "visibility"; size: 20; color: C.accent }
                Label {
                    Layout.fillWidth: true
                    text: I18n.t("view_only_banner")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: C.accent
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    EmptyState {
        objectName: "secureEmpty"
        anchors.fill: parent
        visible: st.unsupported || st.unavailable
        icon: "lock"
        title: st.unsupported ? I18n.t("view_unsupported") : I18n.t("view_unavailable")
        text: I18n.t("view_only_note")
    }
    BusyIndicator {
        objectName: "secureSpinner"
        anchors.centerIn: parent
        visible: !st.unsupported && !st.unavailable && st.pages < 0
        running: visible
    }

    ListView {
        id: pagesList
        objectName: "pageList"
        anchors.fill: parent
        visible: !st.unsupported && !st.unavailable && st.pages >= 0
        model: visible ? st.pages : 0
        spacing: 8
        topMargin: 8
        bottomMargin: 16
        clip: true
        focus: true
        keyNavigationEnabled: true
        // Only pages near the visible area are built, so only they fetch their image.
        cacheBuffer: 600
        Accessible.role: Accessible.List
        Accessible.name: st.name
        delegate: PageImage {}
    }

    // One page: fills the list's width, keeps its proportions, zooms on its own (1× to 4×).
    component PageImage: Item {
        id: pg
        required property int index
        property real zoom: 1
        function setZoom(z) { zoom = Math.max(1, Math.min(4, z)) }
        width: ListView.view.width
        height: img.status === Image.Ready ? zoomBox.height
              : img.status === Image.Error ? 120 : 300
        activeFocusOnTab: true
        Accessible.role: Accessible.Graphic
        Accessible.name: I18n.t("view_page", {n: index + 1})
        Keys.onPressed: function(ev) {
            if (ev.key === Qt.Key_Plus || ev.key === Qt.Key_Equal) { pg.setZoom(pg.zoom * 1.25); ev.accepted = true }
            else if (ev.key === Qt.Key_Minus) { pg.setZoom(pg.zoom / 1.25); ev.accepted = true }
            else if (ev.key === Qt.Key_0) { pg.setZoom(1); ev.accepted = true }
        }
        Flickable {
            id: zoomBox
            width: parent.width
            height: img.status === Image.Ready && img.implicitWidth > 0
                    ? Math.round(parent.width * img.implicitHeight / img.implicitWidth * pg.zoom) : 0
            contentWidth: parent.width * pg.zoom
            contentHeight: height
            interactive: pg.zoom > 1
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            Image {
                id: img
                objectName: "pageImage"
                width: zoomBox.contentWidth
                height: zoomBox.height
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                // Page images stay in memory only while shown: never cached.
                cache: false
                source: st.pageUrl(pg.index)
            }
            PinchHandler {
                target: null
                property real start: 1
                onActiveChanged: if (active) start = pg.zoom
                onActiveScaleChanged: pg.setZoom(start * activeScale)
            }
            WheelHandler {
                acceptedModifiers: Qt.ControlModifier
                onWheel: function(ev) { pg.setZoom(pg.zoom * (ev.angleDelta.y > 0 ? 1.15 : 1 / 1.15)) }
            }
        }
        Rectangle {
            anchors.fill: parent
            visible: pg.activeFocus
            color: "transparent"
            border.color: C.accent
            border.width: 2
        }
        BusyIndicator {
            anchors.centerIn: parent
            visible: img.status === Image.Loading || img.status === Image.Null
            running: visible
        }
        Label {
            objectName: "pageFailed"
            anchors.centerIn: parent
            width: parent.width - 32
            visible: img.status === Image.Error
            text: I18n.t("view_page_failed", {n: pg.index + 1})
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: C.muted
        }
    }
}
