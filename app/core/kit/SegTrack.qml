pragma ComponentBehavior: Bound
import QtQuick
import Qt5Compat.GraphicalEffects
import Tovimbra

// The sliding-thumb track of the segmented controls (not for direct use). Items share the
// width when they fit; labels that do not fit take a size smaller first (four German tabs in
// the default window); otherwise they keep their natural widths and the track scrolls,
// bringing the selected item to the middle.
Rectangle {
    id: track

    property real position: 0
    property var items: []          // [{label, icon}]
    signal tapped(int index)

    readonly property int count: Math.max(1, items.length)
    readonly property real _avail: Math.max(0, width - 6)
    property var _naturals: []
    property var _compactNaturals: []
    readonly property var _fullLayout: Kit.segTrackLayout(_naturals, _avail)
    readonly property var _compactLayout: Kit.segTrackLayout(_compactNaturals, _avail)
    // The labels one size smaller, where that makes them fit and the full size does not.
    readonly property bool compact: !_fullLayout.fit && _compactLayout.fit
    readonly property int _labelSize: compact ? 12 : 13
    readonly property var _layout: compact ? _compactLayout : _fullLayout
    readonly property bool fit: _layout.fit
    readonly property var _thumb: Kit.segThumb(_layout.offsets, _layout.widths, position)
    property int _scrolledTo: -1

    implicitHeight: 40
    height: 40
    radius: 10
    color: C.sunk

    // The keyboard: Tab reaches the track, the arrows move the choice.
    // The chosen item (owners set it; the thumb may still be on its way there).
    property int selected: Kit.segScrollIndex(position, items.length)
    readonly property int _current: selected
    activeFocusOnTab: true
    Keys.onLeftPressed: if (_current > 0) tapped(_current - 1)
    Keys.onRightPressed: if (_current < items.length - 1) tapped(_current + 1)
    Accessible.role: Accessible.PageTabList
    FocusMark { control: track; visible: track.activeFocus; radiusBase: 10 }

    function _measure() {
        const n = [], c = []
        for (let i = 0; i < items.length; ++i) {
            const m = measurer.itemAt(i), s = compactMeasurer.itemAt(i)
            const extra = items[i].icon ? 21 : 0
            n.push((m ? Math.ceil(m.implicitWidth) : 0) + 28 + extra)
            c.push((s ? Math.ceil(s.implicitWidth) : 0) + 28 + extra)
        }
        _naturals = n
        _compactNaturals = c
    }
    onItemsChanged: Qt.callLater(_measure)
    Component.onCompleted: _measure()

    // Natural widths: each label on one line in the emphasised style.
    Repeater {
        id: measurer
        model: track.items.length
        Text {
            required property int index
            visible: false
            text: track.items[index] ? String(track.items[index].label) : ""
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Bold
            onImplicitWidthChanged: Qt.callLater(track._measure)
        }
    }
    Repeater {
        id: compactMeasurer
        model: track.items.length
        Text {
            required property int index
            visible: false
            text: track.items[index] ? String(track.items[index].label) : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.Bold
            onImplicitWidthChanged: Qt.callLater(track._measure)
        }
    }

    // Scroll mode: centre the selected item once the position settles on another one.
    readonly property int _scrollIndex: Kit.segScrollIndex(position, items.length)
    on_ScrollIndexChanged: Qt.callLater(_scrollToSelected)
    onFitChanged: Qt.callLater(_scrollToSelected)
    // The first layout with real widths also counts: a track built with a later item selected
    // centres it at once.
    on_LayoutChanged: Qt.callLater(_scrollToSelected)
    function _scrollToSelected() {
        if (fit || items.length === 0) return
        if (flick.width <= 0 || _layout.widths.length !== items.length) return
        if (_scrollIndex === _scrolledTo) return
        _scrolledTo = _scrollIndex
        const target = Kit.segScrollTarget(_layout.offsets, _layout.widths, _scrollIndex, flick.width,
                                           Math.max(0, flick.contentWidth - flick.width))
        scrollAnim.stop()
        scrollAnim.to = target
        scrollAnim.start()
    }

    Flickable {
        id: flick
        objectName: "segFlick"
        anchors.fill: parent
        anchors.margins: 3
        clip: !track.fit
        interactive: !track.fit
        contentWidth: track.fit ? width : track._layout.total
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds

        NumberAnimation on contentX {
            id: scrollAnim
            running: false
            duration: 250
            easing.type: Easing.OutCubic
        }

        Rectangle {
            id: thumb
            objectName: "segThumb"
            x: track._thumb.x
            width: track._thumb.width
            height: flick.height
            radius: 8
            color: C.surface
            // One shadow: black at 8 %, offset (0, 1), blur 4, in both themes.
            layer.enabled: true
            layer.effect: DropShadow {
                objectName: "segThumbShadow"
                horizontalOffset: 0
                verticalOffset: 1
                radius: 4
                samples: 9
                color: Qt.rgba(0, 0, 0, 0.08)
                transparentBorder: true
            }
        }

        Repeater {
            model: track.items.length
            Item {
                id: cell
                required property int index
                readonly property var item: track.items[index] || ({})
                readonly property real t: Kit.segEmphasis(track.position, index)
                objectName: "segCell" + index
                x: track._layout.offsets[index] || 0
                width: track._layout.widths[index] || 0
                height: flick.height

                Row {
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, cell.width - 12)
                    spacing: 5
                    Icon {
                        id: icon
                        visible: !!cell.item.icon
                        name: cell.item.icon || ""
                        size: 16
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(C.muted.r + (C.accent.r - C.muted.r) * cell.t,
                                       C.muted.g + (C.accent.g - C.muted.g) * cell.t,
                                       C.muted.b + (C.accent.b - C.muted.b) * cell.t, 1)
                    }
                    Text {
                        objectName: "segLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, cell.width - 12 - (icon.visible ? 21 : 0))
                        text: cell.item.label !== undefined ? String(cell.item.label) : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: track._labelSize
                        font.weight: Math.round(500 + 200 * cell.t)
                        color: Qt.rgba(C.muted.r + (C.onSurface.r - C.muted.r) * cell.t,
                                       C.muted.g + (C.onSurface.g - C.muted.g) * cell.t,
                                       C.muted.b + (C.onSurface.b - C.muted.b) * cell.t, 1)
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: track.tapped(cell.index)
                }
                Accessible.role: Accessible.PageTab
                Accessible.name: cell.item.label !== undefined ? String(cell.item.label) : ""
                Accessible.selected: track._current === cell.index
                Accessible.onPressAction: track.tapped(cell.index)
            }
        }
    }
}
