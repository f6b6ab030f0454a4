import QtQuick
import Tovimbra

// A segmented single choice. The owner keeps the value: `selected` reports a tap on another
// segment, and the thumb moves when the owner sets the new value.
Item {
    id: sw

    property var value
    property var segments: []      // [{value, label, icon}]
    // What the choice is about, for screen readers.
    property string name
    signal selected(var value)

    readonly property int index: Kit.segIndex(segments.map(function(s) { return s.value }), value)

    implicitHeight: 40
    implicitWidth: 320

    function tap(i) {
        const seg = segments[i]
        if (!seg || Kit.sameValue(seg.value, value)) return
        selected(seg.value)
    }

    SegTrack {
        id: track
        objectName: "segTrack"
        Accessible.name: sw.name
        anchors.left: parent.left
        anchors.right: parent.right
        items: sw.segments.map(function(s) { return { label: s.label, icon: s.icon || "" } })
        position: sw.index
        selected: sw.index
        Behavior on position {
            id: slide
            enabled: false
            NumberAnimation { duration: 260; easing.type: Easing.OutCubic }
        }
        onTapped: function(i) { sw.tap(i) }
    }
    // The first showing starts at the index; later changes slide.
    Component.onCompleted: slide.enabled = true
}
