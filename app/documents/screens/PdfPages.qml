import QtQuick
import QtQuick.Controls
import Tovimbra

// The pages of a checked document one below the other, each fitted to the width; only the
// pages in view are built and drawn, each by the reader within its limits (a page that takes
// too long says so in its place). A link to another page of the document scrolls there;
// every other link is handed on (linkTapped), never opened here.
ListView {
    id: list
    required property PdfReader reader
    // Each page's size in points: one row a page.
    property var sizes: []
    signal linkTapped(url address)

    model: sizes.length
    spacing: 8
    topMargin: 8
    bottomMargin: 8
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    keyNavigationEnabled: false
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    ScrollBar.vertical: ScrollBar { }

    // The keyboard scrolls the pages as a reader does: a line, a screen, the ends.
    function scrollBy(dy) {
        const top = originY - topMargin
        const bottom = Math.max(top, originY + contentHeight + bottomMargin - height)
        contentY = Math.max(top, Math.min(bottom, contentY + dy))
    }
    Keys.onPressed: function(ev) {
        const step = {[Qt.Key_Down]: 60, [Qt.Key_Up]: -60, [Qt.Key_PageDown]: height * 0.9, [Qt.Key_Space]: height * 0.9,
                      [Qt.Key_PageUp]: -height * 0.9, [Qt.Key_Home]: -contentHeight - height, [Qt.Key_End]: contentHeight + height}[ev.key]
        if (step === undefined) return
        scrollBy(step)
        ev.accepted = true
    }

    delegate: Item {
        id: pageItem
        required property int index
        readonly property size points: list.sizes[index]
        // Fitted to the width, never drawn larger than twice its size.
        readonly property real zoom: Math.min(2, Math.max(1, list.width - 24) / Math.max(1, points.width))
        width: list.width
        height: Math.max(1, points.height * zoom)
        Accessible.role: Accessible.Graphic
        Accessible.name: I18n.t("view_page", {n: index + 1})

        Rectangle {
            id: paper
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.max(1, pageItem.points.width * pageItem.zoom)
            height: parent.height
            color: "white"
            border.width: 1
            border.color: C.line

            PdfPaper {
                id: drawn
                objectName: "pdfPageImage"
                anchors.fill: parent
                reader: list.reader
                page: pageItem.index
            }
            BusyIndicator {
                anchors.centerIn: parent
                visible: drawn.status === PdfPaper.Loading
                running: visible
                Accessible.name: I18n.t("preview_loading")
            }
            Label {
                objectName: "pdfPageFailed"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 420)
                visible: drawn.status === PdfPaper.Failed
                text: I18n.t("view_page_failed", {n: pageItem.index + 1})
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                // On the white paper, in either theme.
                color: "#5f6368"
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            Repeater {
                model: drawn.links
                delegate: Item {
                    id: link
                    objectName: "pdfLink"
                    required property var modelData
                    readonly property url url: modelData.url
                    readonly property int page: modelData.page
                    x: modelData.x * pageItem.zoom
                    y: modelData.y * pageItem.zoom
                    width: modelData.width * pageItem.zoom
                    height: modelData.height * pageItem.zoom
                    Accessible.role: Accessible.Link
                    Accessible.name: page >= 0 ? I18n.t("view_page", {n: page + 1}) : url.toString()
                    function activate() {
                        if (page >= 0) list.positionViewAtIndex(page, ListView.Beginning)
                        else list.linkTapped(url)
                    }
                    HoverHandler { cursorShape: Qt.PointingHandCursor }
                    TapHandler {
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: link.activate()
                    }
                }
            }
        }
    }
}
