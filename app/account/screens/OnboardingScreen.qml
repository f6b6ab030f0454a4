import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The introduction of the first run: three slides, then the sign-in screen or the shell.
Page {
    id: screen
    objectName: "OnboardingScreen"
    background: Rectangle { color: C.page }

    readonly property var slides: [
        {icon: "mic", title: "onb1_title", text: "onb1_text"},
        {icon: "auto_awesome", title: "onb2_title", text: "onb2_text"},
        {icon: "task_alt", title: "onb3_title", text: "onb3_text"}
    ]
    readonly property bool last: pager.currentIndex >= 2

    function next() {
        if (last) {
            Onboarding.finish()
            return
        }
        pager.incrementCurrentIndex()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Button {
            objectName: "skip"
            Layout.alignment: Qt.AlignRight
            flat: true
            Material.foreground: C.accent
            font.capitalization: Font.MixedCase
            text: I18n.t("onb_skip")
            onClicked: Onboarding.finish()
        }

        SwipeView {
            id: pager
            objectName: "pager"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            // The next-button's move takes 320 ms.
            Component.onCompleted: contentItem.highlightMoveDuration = 320

            Repeater {
                model: screen.slides
                delegate: Item {
                    required property var modelData
                    ColumnLayout {
                        anchors.centerIn: parent
                        width: Math.min(parent.width, 420)
                        spacing: 18
                        Rectangle {
                            Layout.alignment: Qt.AlignHCenter
                            width: 128; height: 128; radius: 64
                            color: C.accentSoft
                            Icon { anchors.centerIn: parent; name: modelData.icon; size: 60; color: C.accent }
                        }
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t(modelData.title)
                            font.pixelSize: 26; font.bold: true
                            color: C.onSurface
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                        }
                        Label {
                            Layout.fillWidth: true
                            text: I18n.t(modelData.text)
                            color: C.muted
                            lineHeight: 1.15
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                        }
                    }
                }
            }
        }

        Row {
            objectName: "dots"
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Repeater {
                model: 3
                delegate: Rectangle {
                    required property int index
                    readonly property bool current: index === pager.currentIndex
                    width: current ? 22 : 8
                    height: 8
                    radius: 4
                    color: current ? C.accent : C.line
                    Behavior on width { NumberAnimation { duration: 250 } }
                    Behavior on color { ColorAnimation { duration: 250 } }
                }
            }
        }

        KitButton {
            objectName: "next"
            Layout.fillWidth: true
            text: I18n.t(screen.last ? "onb_start" : "onb_next")
            onClicked: screen.next()
        }
    }
}
