pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// The cards above the transcript so far, for every status but "DONE": the actions of a new
// session, a recording that runs elsewhere, the progress of processing or why it failed.
ColumnLayout {
    id: cards
    required property SessionDetailState state
    // The rows of the transcript below the cards.
    required property int rows
    spacing: 12
    Item { implicitHeight: 4 }
    SessionHeadLine { Layout.fillWidth: true; header: cards.state.header }

    // NEW
    EmptyState {
        objectName: "notRecorded"
        Layout.fillWidth: true
        visible: cards.state.view === "new" && cards.state.header.viewer
        icon: "mic_off"
        title: I18n.t("session_not_recorded")
    }
    EmptyState {
        objectName: "readyState"
        Layout.fillWidth: true
        visible: cards.state.view === "new" && !cards.state.header.viewer
        icon: "mic"
        title: I18n.t("session_ready_title")
        text: I18n.t("session_ready_text")
    }
    Flow {
        Layout.fillWidth: true
        visible: cards.state.view === "new" && !cards.state.header.viewer && cards.state.uploading.label === ""
        spacing: 10
        KitButton {
            objectName: "recordLive"
            text: I18n.t("record_live")
            iconName: "radio_button_checked"
            tint: C.live
            onClicked: cards.state.record()
        }
        KitButton {
            objectName: "uploadAudio"
            text: I18n.t("upload_audio")
            iconName: "upload"
            outlined: true
            onClicked: cards.state.upload()
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        visible: cards.state.view === "new" && cards.state.uploading.label !== ""
        Label {
            objectName: "upLabel"
            Layout.fillWidth: true
            text: cards.state.uploading.label
            font.bold: true
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ProgressBar {
            Layout.fillWidth: true
            value: cards.state.uploading.fraction
            Accessible.role: Accessible.ProgressBar
            Accessible.name: cards.state.uploading.label
        }
    }

    // RECORDING
    SectionCard {
        objectName: "recNotHere"
        Layout.fillWidth: true
        visible: cards.state.view === "recording"
        icon: "radio_button_checked"
        title: I18n.t("rec_not_here")
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            Label {
                Layout.fillWidth: true
                text: I18n.t("rec_not_here_text")
                color: C.muted
                wrapMode: Text.Wrap
            }
            Flow {
                Layout.fillWidth: true
                visible: !cards.state.header.viewer
                spacing: 10
                KitButton {
                    objectName: "continueHere"
                    text: I18n.t("rec_continue_here")
                    iconName: "radio_button_checked"
                    tint: C.live
                    onClicked: cards.state.continueHere()
                }
                AsyncButton {
                    objectName: "finishNow"
                    text: I18n.t("rec_finish_now")
                    iconName: "stop"
                    outlined: true
                    action: function() { return cards.state.finish() }
                }
            }
        }
    }

    // processing, FAILED, unknown
    SectionCard {
        objectName: "failedCard"
        Layout.fillWidth: true
        visible: cards.state.view === "waiting" && SessionStatus.isFailed(cards.state.header.status)
        icon: "error_outline"
        title: I18n.t("err_failed")
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 10
            Banner2 {
                Layout.fillWidth: true
                warning: false
                text: {
                    const e = EventFmt.text(cards.state.header.session.error)
                    return e === "no_speech" ? I18n.t("err_no_speech")
                         : e === "stt_unavailable" ? I18n.t("err_stt_unavailable") : I18n.t("err_failed")
                }
            }
            AsyncButton {
                objectName: "retryFailed"
                visible: !cards.state.header.viewer
                text: I18n.t("retry")
                iconName: "refresh"
                action: function() { return cards.state.resummarize("") }
            }
        }
    }
    SectionCard {
        objectName: "waitCard"
        Layout.fillWidth: true
        visible: cards.state.view === "waiting" && !SessionStatus.isFailed(cards.state.header.status)
        icon: "hourglass_top"
        // The step in the title; the bar below says how far it has come.
        title: SessionStatus.isProcessing(cards.state.header.status) ? I18n.t("wait_" + cards.state.header.status) : I18n.t("wait_other")
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            JobProgress {
                objectName: "waitProgress"
                Layout.fillWidth: true
                status: cards.state.header.status
                progress: Number(cards.state.header.session.progress) || 0
                thickness: 8
                // A step this client has no words for is named by the title alone.
                showLabel: SessionStatus.isProcessing(cards.state.header.status)
            }
            Label {
                Layout.fillWidth: true
                text: I18n.t("wait_hint_short")
                color: C.muted
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
        }
    }
    Label {
        objectName: "soFarTitle"
        Layout.fillWidth: true
        visible: cards.state.view !== "new" && cards.rows > 0
        text: cards.state.view === "recording" ? I18n.t("live_transcript") : I18n.t("transcript_so_far")
        font.bold: true
        font.pixelSize: 16
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        Layout.fillWidth: true
        visible: cards.state.view === "recording" && cards.rows === 0
        text: I18n.t("no_transcript")
        color: C.muted
        wrapMode: Text.Wrap
    }
}
