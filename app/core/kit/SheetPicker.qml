import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A bottom sheet listing labelled values, the current one ticked. A row answers its value;
// the close button, Escape and a click outside answer nothing (undefined).
Popup {
    id: sheet
    objectName: "sheetPicker"

    property string title
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "title"
        value: sheet.title
    }
    property var items: []
    property var current
    property var callback: null
    property bool _answered: false
    property var _chosen
    // The row of the current value, where the keyboard starts; -1 when none matches.
    readonly property int _currentIndex: {
        for (let i = 0; i < items.length; ++i)
            if (Kit.sameValue(items[i].value, current)) return i
        return -1
    }
    onOpened: list.forceActiveFocus(Qt.TabFocusReason)
    // Once, when the sheet has closed: the chosen value, or undefined.
    signal answered(var value)

    function choose(value) {
        _chosen = value
        _answered = true
        close()
    }

    parent: Overlay.overlay
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    readonly property real _maxW: 560
    width: Math.min(_maxW, parent ? parent.width : _maxW)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    height: Math.min(implicitHeight, parent ? parent.height * 0.85 : implicitHeight)
    padding: 0
    bottomPadding: 8

    background: Rectangle {
        color: C.surface
        radius: 18
        // Only the top corners are rounded: square off the bottom ones.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }
    Overlay.modal: Rectangle { color: C.scrim }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 160; easing.type: Easing.InCubic }
    }

    onClosed: {
        const cb = callback
        callback = null
        const value = _answered ? _chosen : undefined
        answered(value)
        if (typeof cb === "function") cb(value)
    }

    contentItem: ColumnLayout {
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20
            Layout.rightMargin: 8
            Layout.topMargin: 8
            Layout.preferredHeight: 52
            spacing: 8
            Label {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: sheet.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 17
                font.weight: Font.Bold
                color: C.onSurface
            }
            ToolButton {
                objectName: "sheetClose"
                Accessible.name: I18n.t("close")
                KitToolTip { text: I18n.t("close") }
                contentItem: Icon { name: "close"; size: 22; color: C.muted }
                onClicked: sheet.close()
            }
        }
        ListView {
            id: list
            objectName: "sheetList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            implicitHeight: contentHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.items
            // The keyboard: the arrows move between rows, Enter or Space picks, Tab walks them.
            focus: true
            keyNavigationEnabled: true
            currentIndex: Math.max(0, sheet._currentIndex)
            Keys.onReturnPressed: if (currentItem) currentItem.clicked()
            Keys.onEnterPressed: if (currentItem) currentItem.clicked()
            // Home and End go to the first and the last row, as in every desktop list.
            Keys.onPressed: function(event) {
                if (count === 0 || (event.key !== Qt.Key_Home && event.key !== Qt.Key_End)) return
                currentIndex = event.key === Qt.Key_Home ? 0 : count - 1
                positionViewAtIndex(currentIndex, ListView.Contain)
                if (currentItem) currentItem.forceActiveFocus(Qt.TabFocusReason)
                event.accepted = true
            }
            ScrollIndicator.vertical: ScrollIndicator {}
            delegate: ItemDelegate {
                id: row
                required property var modelData
                required property int index
                readonly property bool ticked: Kit.sameValue(modelData.value, sheet.current)
                objectName: "sheetRow" + index
                width: ListView.view.width
                focus: ListView.isCurrentItem
                focusPolicy: Qt.StrongFocus
                highlighted: false
                onActiveFocusChanged: if (activeFocus) ListView.view.currentIndex = index
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.role: Accessible.ListItem
                Accessible.name: String(modelData.label)
                Accessible.checkable: true
                Accessible.checked: ticked
                Accessible.selected: ticked
                background: Item {
                    Rectangle {
                        anchors.fill: parent
                        color: C.onSurface
                        opacity: row.down ? 0.10 : row.hovered ? 0.05 : 0
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 3
                        radius: 8
                        color: "transparent"
                        border.width: 2
                        border.color: C.accent
                        // The keyboard's row, also when the arrows moved there.
                        visible: row.ListView.isCurrentItem && list.activeFocus
                    }
                }
                onClicked: sheet.choose(modelData.value)
                contentItem: RowLayout {
                    spacing: 12
                    Label {
                        Layout.fillWidth: true
                        text: String(row.modelData.label)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 15
                        font.weight: row.ticked ? Font.DemiBold : Font.Normal
                        color: C.onSurface
                    }
                    Icon {
                        objectName: "tick"
                        name: "check"
                        size: 22
                        color: C.accent
                        visible: row.ticked
                    }
                }
            }
        }
    }
}
