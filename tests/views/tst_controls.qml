import QtQuick
import QtQuick.Controls
import QtTest
import Tovimbra

// Segmented controls, the async button and the progress bar, as shown.
Item {
    id: root
    width: 480
    height: 640

    Component {
        id: switchComp
        SegSwitch {
            property var got: []
            width: 360
            segments: [{ value: "a", label: "Day" }, { value: "b", label: "Week" }, { value: "c", label: "Month" }]
            onSelected: function(v) { got.push(v) }
        }
    }
    Component {
        id: buttonComp
        AsyncButton { text: "Save" }
    }
    Component {
        id: tabsComp
        SegTabs { width: 480 }
    }

    Component {
        id: ownedComp
        Item {
            id: owner
            property int tab: 0
            property alias tabs: ownedBar
            width: 480
            height: 60
            SegTabs {
                id: ownedBar
                width: parent.width
                labels: ["Summary", "Transcript"]
                currentIndex: owner.tab
                onTabClicked: function(i) { owner.tab = i }
            }
        }
    }

    Component {
        id: pagesComp
        Item {
            property alias view: pages
            property alias tabs: bar
            width: 480
            height: 300
            SegTabs {
                id: bar
                width: parent.width
                view: pages
                labels: ["One", "Two", "Three"]
            }
            SwipeView {
                id: pages
                y: 52
                width: parent.width
                height: 248
                Item {}
                Item {}
                Item {}
            }
        }
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function cell(item, i) { return findChild(item, "segCell" + i) }

        function test_switch_rules_data() {
            return [
                { tag: "tap current does nothing", value: "b", tap: 1, got: [], index: 1 },
                { tag: "tap other reports it", value: "b", tap: 2, got: ["c"], index: 1 },
                { tag: "no match selects first, tapping it reports", value: "z", tap: 0, got: ["a"], index: 0 },
            ]
        }
        function test_switch_rules(data) {
            const sw = createTemporaryObject(switchComp, root, { value: data.value })
            compare(sw.index, data.index)
            // The first showing is at the index, without sliding.
            compare(findChild(sw, "segTrack").position, data.index)
            mouseClick(cell(sw, data.tap))
            compare(sw.got, data.got)
            // The switch itself does not move: the owner sets the value.
            compare(sw.index, data.index)
        }

        function test_switch_fits_short_segments_equally() {
            const sw = createTemporaryObject(switchComp, root, { value: "a" })
            const track = findChild(sw, "segTrack")
            tryVerify(function() { return track._naturals.length === 3 })
            verify(track.fit)
            compare(cell(sw, 0).width, cell(sw, 2).width)
            fuzzyCompare(cell(sw, 0).width * 3, track.width - 6, 0.01)
        }

        function test_tabs_scroll_long_labels_and_centre_the_selection() {
            const tabs = createTemporaryObject(tabsComp, root, {
                labels: ["Transcribing", "Summarizing", "Recording", "Preparing", "Finished", "Waiting in line"],
                currentIndex: 0 })
            const track = findChild(tabs, "segTrack")
            const flick = findChild(tabs, "segFlick")
            tryVerify(function() { return track._naturals.length === 6 })
            verify(!track.fit)
            compare(flick.contentX, 0)
            tabs.currentIndex = 3
            const target = Kit.segScrollTarget(track._layout.offsets, track._layout.widths, 3, flick.width,
                                               flick.contentWidth - flick.width)
            verify(target > 0)
            tryCompare(flick, "contentX", target)
            mouseClick(cell(tabs, 5))
            compare(tabs.currentIndex, 5)
            tryCompare(flick, "contentX", flick.contentWidth - flick.width)
        }

        // A strip whose owner keeps the tab still follows it after a tap, as the session page's
        // strip must when a timestamp turns the page to the transcript.
        function test_tabs_follow_their_owner_after_a_tap() {
            const o = createTemporaryObject(ownedComp, root)
            const track = findChild(o.tabs, "segTrack")
            tryVerify(function() { return track._naturals.length === 2 })
            mouseClick(cell(o.tabs, 1))
            compare(o.tab, 1)
            compare(o.tabs.currentIndex, 1)
            o.tab = 0
            compare(o.tabs.currentIndex, 0)
            o.tab = 1
            compare(o.tabs.currentIndex, 1)
        }

        // The keyboard: the arrows choose the neighbouring segment, not beyond the ends.
        function test_switch_follows_the_arrow_keys() {
            const sw = createTemporaryObject(switchComp, root, { value: "b" })
            const track = findChild(sw, "segTrack")
            track.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Right)
            compare(sw.got, ["c"])
            sw.value = "c"
            keyClick(Qt.Key_Right)
            compare(sw.got, ["c"])
            keyClick(Qt.Key_Left)
            compare(sw.got, ["c", "b"])
            verify(findChild(track, "focusMark").visible)
        }

        // Built with a later tab selected, a scrolling track centres it without any change.
        function test_tabs_built_with_a_later_selection_centre_it() {
            const tabs = createTemporaryObject(tabsComp, root, {
                labels: ["Transcribing", "Summarizing", "Recording", "Preparing", "Finished", "Waiting in line"],
                currentIndex: 3 })
            const track = findChild(tabs, "segTrack")
            const flick = findChild(tabs, "segFlick")
            tryVerify(function() { return track._naturals.length === 6 && !track.fit })
            const target = Kit.segScrollTarget(track._layout.offsets, track._layout.widths, 3, flick.width,
                                               flick.contentWidth - flick.width)
            verify(target > 0)
            tryCompare(flick, "contentX", target)
        }

        // The thumb follows the page view, also while it moves between pages.
        function test_tabs_follow_the_page_view() {
            const o = createTemporaryObject(pagesComp, root)
            const track = findChild(o.tabs, "segTrack")
            compare(track.position, 0)
            mouseClick(cell(o.tabs, 2))
            compare(o.view.currentIndex, 2)
            tryCompare(track, "position", 2)
            o.view.contentItem.contentX = o.view.width * 0.5
            fuzzyCompare(track.position, 0.5, 0.001)
            fuzzyCompare(Kit.segEmphasis(track.position, 0), 0.5, 0.001)
        }

        function test_button_runs_once_while_busy() {
            let calls = 0
            let finish = null
            const b = createTemporaryObject(buttonComp, root, {
                action: function() { calls++; return new Promise(function(res) { finish = res }) } })
            const btn = findChild(b, "asyncButton")
            verify(btn.enabled)
            mouseClick(btn)
            mouseClick(btn)
            compare(calls, 1)
            verify(b.busy)
            verify(!btn.enabled)
            finish()
            tryVerify(function() { return !b.busy })
            verify(btn.enabled)
        }

        function test_button_clears_busy_on_every_way_out_data() {
            return [
                { tag: "rejected", action: function() { return Promise.reject(new Error("no")) } },
                { tag: "thrown", action: function() { throw new Error("no") } },
                { tag: "nothing returned", action: function() {} },
            ]
        }
        function test_button_clears_busy_on_every_way_out(data) {
            const b = createTemporaryObject(buttonComp, root, { action: data.action })
            if (data.tag !== "nothing returned") ignoreWarning(/action failed/)
            mouseClick(findChild(b, "asyncButton"))
            tryVerify(function() { return !b.busy })
            verify(findChild(b, "asyncButton").enabled)
        }

        function test_button_without_action_is_disabled() {
            const b = createTemporaryObject(buttonComp, root)
            verify(!findChild(b, "asyncButton").enabled)
        }
    }
}
