import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The introduction of the first run: three slides, then the sign-in screen or the shell.
Page {
    id: screen
    objectName: "OnboardingScreen"
    // Screen readers name the page by its title.
    title: I18n.t("app_name")
    background: Rectangle { color: C.page }

    readonly property var slides: [
        {icon: "mic", title: "onb1_title", text: "onb1_text"},
        {icon: "auto_awesome", title: "onb2_title", text: "onb2_text"},
        {icon: "task_alt", title: "onb3_title", text: "onb3_text"}
    ]
    readonly property bool last: pager.currentIndex >= 2
    // The slide shown, or the one a running move goes to.
    readonly property int _at: pager.target >= 0 ? pager.target : pager.currentIndex

    function next() {
        if (_at >= 2) {
            Onboarding.finish()
            return
        }
        slideTo(_at + 1)
    }

    // Moves to slide i with the introduction's own curve: ease-out cubic over 320 ms. The index
    // is set when the move ends.
    function slideTo(i) {
        if (i < 0 || i >= slides.length || i === _at) return
        slide.stop()
        // A move that was running ends where it was going; the new one starts from there.
        if (pager.target >= 0) pager.settle()
        pager.target = i
        slide.from = pager.shift
        slide.to = i > pager.currentIndex ? -pager.width : pager.width
        slide.start()
    }
    NumberAnimation {
        id: slide
        target: pager
        property: "shift"
        duration: 320
        easing.type: Easing.OutCubic
        onFinished: pager.settle()
    }

    // The slides follow the arrow keys.
    Keys.onLeftPressed: slideTo(_at - 1)
    Keys.onRightPressed: slideTo(_at + 1)
    StackView.onActivated: nextButton.forceActiveFocus(Qt.TabFocusReason)

    Component {
        id: slideView
        // One slide; its loader says which (`slideIndex`).
        Item {
            id: slideItem
            readonly property int index: parent ? parent.slideIndex : 0
            readonly property var modelData: screen.slides[index]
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
                    Icon { anchors.centerIn: parent; name: slideItem.modelData.icon; size: 60; color: C.accent }
                }
                KitLabel {
                    Layout.fillWidth: true
                    text: I18n.t(slideItem.modelData.title)
                    font.pixelSize: 26; font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                }
                KitLabel {
                    Layout.fillWidth: true
                    text: I18n.t(slideItem.modelData.text)
                    color: C.muted
                    lineFactor: 1.5
                    horizontalAlignment: Text.AlignHCenter
                }
            }
        }
    }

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

        // The pager builds the slide shown and, only while a move or a drag runs, the one
        // beside it; at rest nothing in it moves or redraws.
        Item {
            id: pager
            objectName: "pager"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            Accessible.role: Accessible.PageTabList
            Accessible.name: I18n.t("onb_slide", {n: pager.currentIndex + 1, total: screen.slides.length})

            property int currentIndex: 0
            // The slide a move goes to (-1 at rest), and how far the strip has moved so far.
            property int target: -1
            property real shift: 0
            // The neighbour that a drag brings in: the one on the side the finger pulls from.
            readonly property int _beside: target >= 0 ? target
                                                       : shift < 0 ? currentIndex + 1
                                                       : shift > 0 ? currentIndex - 1 : -1

            function settle() {
                if (target >= 0) currentIndex = target
                target = -1
                shift = 0
            }

            Loader {
                width: pager.width
                height: pager.height
                x: pager.shift
                property int slideIndex: pager.currentIndex
                sourceComponent: slideView
            }
            Loader {
                width: pager.width
                height: pager.height
                active: pager._beside >= 0 && pager._beside < screen.slides.length
                x: pager.shift + (pager._beside > pager.currentIndex ? pager.width : -pager.width)
                property int slideIndex: Math.max(0, pager._beside)
                sourceComponent: slideView
            }

            // Swiping: the strip follows the finger (not past the first or the last slide);
            // let go past a quarter of the width, or with a flick, it goes on to that slide,
            // otherwise it springs back.
            DragHandler {
                id: drag
                target: null
                xAxis.enabled: true
                yAxis.enabled: false
                property real _from: 0
                onActiveChanged: {
                    if (active) {
                        slide.stop()
                        if (pager.target >= 0) pager.settle()
                        _from = pager.shift
                        return
                    }
                    const dir = pager.shift < 0 ? 1 : -1
                    const to = pager.currentIndex + dir
                    const far = Math.abs(pager.shift) > pager.width / 4
                               || Math.abs(centroid.velocity.x) > 600
                    if (pager.shift !== 0 && far && to >= 0 && to < screen.slides.length) {
                        pager.target = to
                        slide.from = pager.shift
                        slide.to = dir > 0 ? -pager.width : pager.width
                    } else {
                        slide.from = pager.shift
                        slide.to = 0
                    }
                    slide.start()
                }
                onTranslationChanged: {
                    if (!active) return
                    let x = _from + translation.x
                    if (pager.currentIndex === 0) x = Math.min(0, x)
                    if (pager.currentIndex === screen.slides.length - 1) x = Math.max(0, x)
                    pager.shift = Math.max(-pager.width, Math.min(pager.width, x))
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
