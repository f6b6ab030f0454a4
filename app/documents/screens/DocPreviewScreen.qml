import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The preview of one document, by its kind: PDFs in the page list (checked first; links out
// only after a question) or, in builds without the PDF view, in the system's PDF program,
// images zoomable up to six times, office documents and everything else in the browser. View-only documents (and those
// without a file address) get the protected view in this page's place.
Page {
    id: page
    objectName: "DocPreviewScreen"
    // Screen readers name the page by its title.
    title: st.name
    property var record: ({})
    property alias previewState: st

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    DocPreviewState {
        id: st
        record: page.record
        onConfirmLink: function(address) {
            Dialogs.confirm(page, {title: I18n.t("pdf_link_title"), text: address,
                                   confirmLabel: I18n.t("pdf_link_open"), danger: false},
                            function(yes) { st.linkConfirmed(address, yes) })
        }
    }
    Component.onCompleted: st.start()

    function close() { if (StackView.view) StackView.view.pop() }
    readonly property bool active: StackView.status === StackView.Active || !StackView.view

    Shortcut {
        sequences: Kit.backKeys(true)
        enabled: page.active && !st.secure
        onActivated: page.close()
    }

    header: ToolBar {
        id: bar
        visible: !st.secure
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
            ToolButton {
                objectName: "sourceButton"
                visible: st.sourceUrl !== ""
                Accessible.name: I18n.t("doc_source")
                KitToolTip { text: I18n.t("doc_source") }
                contentItem: Icon { name: "link"; size: 24; color: C.onSurface }
                onClicked: st.openExternal(st.sourceUrl)
            }
            ToolButton {
                objectName: "externalButton"
                Accessible.name: I18n.t("open_external")
                KitToolTip { text: I18n.t("open_external") }
                contentItem: Icon { name: "open_in_new"; size: 24; color: C.onSurface }
                onClicked: st.openExternal(st.url)
            }
        }
    }

    Loader {
        id: body
        objectName: "previewBody"
        anchors.fill: parent
        focus: true
        sourceComponent: st.secure ? secureBody
                       : st.kind === "pdf" ? pdfBody
                       : st.kind === "image" ? imageBody
                       : st.kind === "office" ? officeBody : otherBody
    }

    Component {
        id: secureBody
        SecureDocScreen { record: page.record; owner: page }
    }

    Component {
        id: pdfBody
        // Loaded by name: the PDF view's file is in the build only where Qt PDF is.
        Loader {
            objectName: "pdfBody"
            focus: true
            Component.onCompleted: setSource(st.systemViewer ? "SystemPdfBody.qml" : "PdfBody.qml", {st: st})
        }
    }

    Component {
        id: imageBody
        Item {
            id: imgBox
            property real zoom: 1
            readonly property real maxZoom: 6
            function setZoom(z) { zoom = Math.max(1, Math.min(maxZoom, z)) }
            Shortcut { sequences: [StandardKey.ZoomIn, "+", "="]; enabled: page.active; onActivated: imgBox.setZoom(imgBox.zoom * 1.25) }
            Shortcut { sequences: [StandardKey.ZoomOut, "-"]; enabled: page.active; onActivated: imgBox.setZoom(imgBox.zoom / 1.25) }
            Shortcut { sequence: "0"; enabled: page.active; onActivated: imgBox.setZoom(1) }
            Flickable {
                id: flick
                anchors.fill: parent
                clip: true
                contentWidth: Math.max(width, pic.paintedWidth * imgBox.zoom)
                contentHeight: Math.max(height, pic.paintedHeight * imgBox.zoom)
                boundsBehavior: Flickable.StopAtBounds
                Image {
                    id: pic
                    objectName: "previewImage"
                    width: flick.width
                    height: flick.height
                    scale: imgBox.zoom
                    transformOrigin: Item.Center
                    x: (flick.contentWidth - width) / 2
                    y: (flick.contentHeight - height) / 2
                    source: st.url
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    Accessible.role: Accessible.Graphic
                    Accessible.name: st.name
                }
                PinchHandler {
                    target: null
                    property real start: 1
                    onActiveChanged: if (active) start = imgBox.zoom
                    onActiveScaleChanged: imgBox.setZoom(start * activeScale)
                }
                WheelHandler {
                    acceptedModifiers: Qt.ControlModifier
                    onWheel: function(ev) { imgBox.setZoom(imgBox.zoom * (ev.angleDelta.y > 0 ? 1.15 : 1 / 1.15)) }
                }
            }
            BusyIndicator { anchors.centerIn: parent; visible: pic.status === Image.Loading; running: visible }
            EmptyState {
                anchors.fill: parent
                visible: pic.status === Image.Error
                icon: "broken_image"
                title: I18n.t("preview_failed")
            }
            RowLayout {
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 16
                spacing: 4
                RoundButton {
                    objectName: "zoomOut"
                    enabled: imgBox.zoom > 1
                    Accessible.name: I18n.t("zoom_out")
                    KitToolTip { text: I18n.t("zoom_out") }
                    contentItem: Icon { name: "zoom_out"; size: 22; color: C.onSurface }
                    onClicked: imgBox.setZoom(imgBox.zoom / 1.25)
                }
                RoundButton {
                    objectName: "zoomReset"
                    Accessible.name: I18n.t("zoom_reset")
                    KitToolTip { text: I18n.t("zoom_reset") }
                    contentItem: Icon { name: "fit_screen"; size: 22; color: C.onSurface }
                    onClicked: imgBox.setZoom(1)
                }
                RoundButton {
                    objectName: "zoomIn"
                    enabled: imgBox.zoom < imgBox.maxZoom
                    Accessible.name: I18n.t("zoom_in")
                    KitToolTip { text: I18n.t("zoom_in") }
                    contentItem: Icon { name: "zoom_in"; size: 22; color: C.onSurface }
                    onClicked: imgBox.setZoom(imgBox.zoom * 1.25)
                }
            }
        }
    }

    Component {
        id: officeBody
        // The online viewer runs in the browser; this page offers only the way there.
        Item {
            ColumnLayout {
                anchors.centerIn: parent
                width: Math.min(parent.width - 64, 420)
                spacing: 14
                Label {
                    Layout.fillWidth: true
                    text: I18n.t("office_note")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: C.muted
                }
                KitButton {
                    objectName: "openInBrowser"
                    Layout.alignment: Qt.AlignHCenter
                    text: I18n.t("open_in_browser")
                    iconName: "open_in_browser"
                    focus: true
                    onClicked: st.openExternal(st.officeUrl)
                }
            }
        }
    }

    Component {
        id: otherBody
        EmptyState {
            objectName: "noPreview"
            icon: "insert_drive_file"
            title: I18n.t("no_preview")
            actionText: I18n.t("open_external")
            actionIcon: "open_in_new"
            onActionClicked: st.openExternal(st.downloadUrl)
        }
    }
}
