import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The preview's body for a PDF where the build has no PDF view: the downloaded copy is
// opened in the system's default PDF program, and this says so, with a way to open it again.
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
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 14
        visible: box.st.openedOutside || box.st.openFailed
        Icon {
            Layout.alignment: Qt.AlignHCenter
            name: box.st.openFailed ? "error" : "picture_as_pdf"
            size: 48
            color: box.st.openFailed ? C.muted : C.live
        }
        Label {
            objectName: "pdfOutsideNote"
            Layout.fillWidth: true
            text: box.st.openFailed ? I18n.t("pdf_no_program") : I18n.t("pdf_opened_outside")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: C.onSurface
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        KitButton {
            objectName: "pdfOpenAgain"
            Layout.alignment: Qt.AlignHCenter
            text: I18n.t("pdf_open_again")
            iconName: "open_in_new"
            focus: true
            onClicked: box.st.openAgain()
        }
    }
}
