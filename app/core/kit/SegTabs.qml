import QtQuick
import Tovimbra

// A segmented tab bar for a page view (SwipeView or anything with currentIndex). The thumb
// follows the view's scroll position, so it moves with swipes too. 52 high with its spacing,
// for the bottom of an app bar.
Item {
    id: tabs

    property var labels: []
    // The bar's name for screen readers.
    property string name: I18n.t("sections")
    // The page view; without one, `currentIndex` drives the thumb.
    property Item view: null
    property int currentIndex: view ? view.currentIndex : 0
    signal tabClicked(int index)

    readonly property real position: {
        if (view && view.contentItem && view.width > 0 && view.contentItem.contentX !== undefined) {
            const lv = view.contentItem
            return (lv.contentX - lv.originX) / (view.width + (view.spacing || 0))
        }
        return currentIndex
    }

    implicitHeight: 52
    implicitWidth: 360

    SegTrack {
        objectName: "segTrack"
        Accessible.name: tabs.name
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        y: 4
        items: tabs.labels.map(function(l) { return { label: l, icon: "" } })
        position: tabs.position
        selected: tabs.view ? tabs.view.currentIndex : tabs.currentIndex
        onTapped: function(i) {
            tabs.tabClicked(i)
            // An owner that binds currentIndex and answers tabClicked has moved it already:
            // assigning it here would cut that binding, and later moves from code would be lost.
            if (tabs.view) tabs.view.currentIndex = i
            else if (tabs.currentIndex !== i) tabs.currentIndex = i
        }
    }
}
