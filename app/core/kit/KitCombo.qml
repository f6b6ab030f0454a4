pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The kit's drop-down list. Its list is drawn in the palette of the place it opens from (the
// style's own list takes the window's theme, which a sheet in the overlay does not share: in
// the dark theme it was white under light text), and each entry is named for screen readers
// by the label it shows.
ComboBox {
    id: box

    // The label shown for an entry of the model; by default its `textRole` member, or the
    // entry itself.
    property var labelOf: function(entry) {
        if (entry === undefined || entry === null) return ""
        return box.textRole !== "" && typeof entry === "object" ? String(entry[box.textRole]) : String(entry)
    }
    // The palette of the theme in force where the list is (a sheet may set its own).
    readonly property var pal: C.of(box)

    delegate: ItemDelegate {
        id: entry
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : box.width
        text: box.labelOf(modelData)
        highlighted: box.highlightedIndex === index
        Accessible.role: Accessible.ListItem
        Accessible.name: text
        Accessible.selected: box.currentIndex === index
        contentItem: Label {
            text: entry.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            color: box.pal.onSurface
        }
        background: Rectangle {
            color: entry.highlighted || entry.down ? box.pal.sunk : "transparent"
        }
    }

    contentItem: Label {
        leftPadding: 12
        rightPadding: box.indicator ? box.indicator.width : 0
        text: box.displayText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: box.enabled ? box.pal.onSurface : box.pal.muted
    }

    popup: Popup {
        objectName: "comboPopup"
        y: box.height
        width: box.width
        height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                         box.Window.height - topMargin - bottomMargin)
        topMargin: 12
        bottomMargin: 12
        padding: 0
        topPadding: 4
        bottomPadding: 4
        Material.theme: box.Material.theme

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: box.delegateModel
            currentIndex: box.highlightedIndex
            highlightMoveDuration: 0
            Accessible.role: Accessible.List
            Accessible.name: box.Accessible.name
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            objectName: "comboPopupBackground"
            radius: 4
            color: box.pal.surface
            border.width: 1
            border.color: box.pal.line
        }
    }
}
