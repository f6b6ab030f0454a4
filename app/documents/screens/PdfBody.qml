import QtQuick
import QtQuick.Controls
import Tovimbra

// The preview's body for a PDF in the build's own PDF view: the checked local copy, page by
// page, drawn by the reader's thread (this thread never calls the PDF library). Kept apart
// from the preview page, which must load where Qt PDF is missing.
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
        visible: box.st.fetchFailed
        icon: "error"
        title: I18n.t("preview_failed")
        actionText: I18n.t("open_external")
        actionIcon: "open_in_new"
        onActionClicked: box.st.openExternal(box.st.url)
    }
    PdfReader {
        id: reader
        // Only once the check has vetted the file.
        source: box.st.fetching || box.st.fetchFailed ? "" : box.st.localFile
    }
    PdfPages {
        id: pdfView
        objectName: "pdfView"
        anchors.fill: parent
        visible: !box.st.fetching && !box.st.fetchFailed && box.st.pageSizes.length > 0
        reader: reader
        sizes: visible ? box.st.pageSizes : []
        Accessible.name: box.st.name
        focus: true
        onLinkTapped: function(address) { box.st.followLink(address) }
    }
}
