import QtQuick
import QtQuick.Controls
import QtQuick.Pdf
import Tovimbra

// The preview's body for a PDF in the build's own PDF view: the checked local copy, page by
// page. Kept apart from the preview page, which must load where Qt PDF is missing.
Item {
    id: box
    required property DocPreviewState st

    BusyIndicator {
        anchors.centerIn: parent
        visible: box.st.fetching
        running: visible
        Accessible.name: I18n.t("preview_loading")
    }
    EmptyState {
        objectName: "pdfFailed"
        anchors.fill: parent
        visible: box.st.fetchFailed || pdfDoc.status === PdfDocument.Error
        icon: "error"
        title: I18n.t("preview_failed")
        actionText: I18n.t("open_external")
        actionIcon: "open_in_new"
        onActionClicked: box.st.openExternal(box.st.url)
    }
    PdfDocument {
        id: pdfDoc
        source: box.st.localFile
    }
    PdfPages {
        id: pdfView
        objectName: "pdfView"
        anchors.fill: parent
        visible: pdfDoc.status === PdfDocument.Ready
        document: pdfDoc
        pageLimit: box.st.pages
        Accessible.name: box.st.name
        focus: true
        onLinkTapped: function(address) { box.st.followLink(address) }
    }
}
