import QtQuick
import QtQuick.Layouts
import Tovimbra

// The processing progress of a session: a bar, indeterminate while queued or while the
// transcription is still preparing, with an optional label above it.
ColumnLayout {
    id: jp

    property string status
    property real progress: 0
    property real thickness: 6
    property bool showLabel: true
    readonly property bool indeterminate: Kit.jobIndeterminate(status, progress)
    readonly property string label: Kit.jobProgressLabel(status, progress)
    readonly property real value: Math.max(0, Math.min(100, progress)) / 100

    spacing: 6
    Accessible.role: Accessible.ProgressBar
    Accessible.name: label

    Text {
        objectName: "jobLabel"
        visible: jp.showLabel
        Layout.fillWidth: true
        text: jp.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.DemiBold
        color: C.onSurface
    }
    Rectangle {
        id: bar
        Layout.fillWidth: true
        Layout.minimumHeight: jp.thickness
        Layout.preferredHeight: jp.thickness
        radius: jp.thickness / 2
        color: Qt.rgba(C.accent.r, C.accent.g, C.accent.b, 0.18)
        clip: true

        property real shown: jp.value
        Behavior on shown { NumberAnimation { duration: 600 } }

        Rectangle {
            visible: !jp.indeterminate
            width: bar.width * bar.shown
            height: parent.height
            radius: parent.radius
            color: C.accent
        }
        Rectangle {
            id: runner
            visible: jp.indeterminate
            width: bar.width * 0.35
            height: parent.height
            radius: parent.radius
            color: C.accent
            SequentialAnimation on x {
                running: jp.indeterminate && jp.visible
                loops: Animation.Infinite
                NumberAnimation { from: -bar.width * 0.35; to: bar.width; duration: 1200; easing.type: Easing.InOutQuad }
            }
        }
    }
}
