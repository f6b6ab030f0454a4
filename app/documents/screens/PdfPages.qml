import QtQuick
import QtQuick.Controls
import QtQuick.Pdf
import Tovimbra

// The pages of a checked document one below the other, each fitted to the width; only the
// pages in view are built and drawn. A link to another page of the document scrolls there;
// every other link is handed on (linkTapped), never opened here.
ListView {
    id: list
    required property PdfDocument document
    // At most this many pages, whatever the document claims.
    property int pageLimit: 0
    signal linkTapped(url address)

    model: document.status === PdfDocument.Ready ? Math.max(0, Math.min(document.pageCount, pageLimit)) : 0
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
        readonly property size points: list.document.pagePointSize(index)
        // Fitted to the width, never drawn larger than twice its size.
        readonly property real zoom: Math.max(0.05, Math.min(2, (list.width - 24) / Math.max(1, points.width)))
        width: list.width
        height: Math.max(1, points.height * zoom)
        Accessible.role: Accessible.Graphic
        Accessible.name: I18n.t("view_page", {n: index + 1})

        Rectangle {
            id: paper
            anchors.horizontalCenter: parent.horizontalCenter
            width: pageItem.points.width * pageItem.zoom
            height: parent.height
            color: "white"
            border.width: 1
            border.color: C.line

            // Drawn by the image loader from the file itself, in its own thread and with its
            // own copy of the document, so a page still being drawn when the page closes holds
            // nothing that goes away under it.
            Image {
                objectName: "pdfPageImage"
                anchors.fill: parent
                source: list.document.source
                currentFrame: pageItem.index
                asynchronous: true
                cache: false
                fillMode: Image.PreserveAspectFit
                sourceSize.width: Math.ceil(paper.width * Screen.devicePixelRatio)
                sourceSize.height: 0
            }

            Repeater {
                model: PdfLinkModel {
                    document: list.document
                    page: pageItem.index
                }
                delegate: Item {
                    id: link
                    objectName: "pdfLink"
                    required property rect rectangle
                    required property url url
                    required property int page
                    x: rectangle.x * pageItem.zoom
                    y: rectangle.y * pageItem.zoom
                    width: rectangle.width * pageItem.zoom
                    height: rectangle.height * pageItem.zoom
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
