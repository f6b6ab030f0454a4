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
    // The slide shown, or the one a running move goes to.
    readonly property int _at: slide.running ? slide.index : pager.currentIndex

    function next() {
        if (_at >= 2) {
            Onboarding.finish()
            return
        }
        slideTo(_at + 1)
    }

    // Moves to slide i with the introduction's own curve: ease-out cubic over 320 ms. The pager
    // follows the move; its index is set when the move ends.
    function slideTo(i) {
        if (i < 0 || i >= slides.length || i === _at) return
        const lv = pager.contentItem
        slide.stop()
        slide.target = lv
        slide.from = lv.contentX
        slide.to = lv.originX + i * (pager.width + pager.spacing)
        slide.index = i
        slide.start()
    }
    NumberAnimation {
        id: slide
        property int index: -1
        property: "contentX"
        duration: 320
        easing.type: Easing.OutCubic
        onFinished: pager.currentIndex = index
    }

    // The slides follow the arrow keys.
    Keys.onLeftPressed: slideTo(_at - 1)
    Keys.onRightPressed: slideTo(_at + 1)
    StackView.onActivated: nextButton.forceActiveFocus(Qt.TabFocusReason)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        LinkButton {
            objectName: "skip"
            Layout.alignment: Qt.AlignRight
            Layout.maximumWidth: parent.width
            text: I18n.t("onb_skip")
            onClicked: Onboarding.finish()
        }

        SwipeView {
            id: pager
            objectName: "pager"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.PageTabList
            Accessible.name: I18n.t("onb_slide", {n: pager.currentIndex + 1, total: screen.slides.length})

            Repeater {
                model: screen.slides
                delegate: Item {
                    required property var modelData
                    required property int index
                    objectName: "slide" + index
                    Accessible.role: Accessible.PageTab
                    Accessible.name: I18n.t(modelData.title)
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
                        KitLabel {
                            Layout.fillWidth: true
                            text: I18n.t(modelData.title)
                            font.pixelSize: 26; font.bold: true
                            horizontalAlignment: Text.AlignHCenter
                        }
                        KitLabel {
                            Layout.fillWidth: true
                            text: I18n.t(modelData.text)
                            color: C.muted
                            lineFactor: 1.5
                            horizontalAlignment: Text.AlignHCenter
                        }
                    }
                }
            }
        }

        Row {
            objectName: "dots"
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Accessible.role: Accessible.Indicator
            Accessible.name: I18n.t("onb_slide", {n: pager.currentIndex + 1, total: screen.slides.length})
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
            id: nextButton
            objectName: "next"
            Layout.fillWidth: true
            text: I18n.t(screen.last ? "onb_start" : "onb_next")
            onClicked: screen.next()
        }
    }
}
