import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The events tab: the user's events by month under an upcoming/history switch, a filter,
// and the new-event button.
Page {
    id: screen
    objectName: "EventsScreen"
    // Screen readers name the page by its title.
    title: I18n.t("nav_events")
    // A tab of the shell: its slot is the pane a reader meets, named by the tab; as a page
    // (Qt gives every Page that role) it would read as a second tab of that name.
    Accessible.ignored: true
    property int refresh: 0
    property alias eventsState: st
    // The event page this tab opened; the tab reloads when it closes.
    property string _openedId: ""
    // The new-event flow waits for the reload after a save before it opens the event.
    property var _afterLoad: null

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    background: Rectangle { color: C.page }

    // The shell makes every tab at once: the list loads when the tab is first shown, then
    // on every selection of the tab.
    property bool _started: false
    function start() {
        if (_started) return false
        _started = true
        st.load()
        return true
    }
    onVisibleChanged: if (visible) start()
    Component.onCompleted: Qt.callLater(function() { if (screen.visible) screen.start() })

    EventsState {
        id: st
        onLoadEnded: {
            const next = screen._afterLoad
            screen._afterLoad = null
            if (typeof next === "function") next()
        }
    }
    onRefreshChanged: if (!start()) st.load()

    Connections {
        target: EventPages
        function onClosed(eventId) {
            if (eventId !== screen._openedId) return
            screen._openedId = ""
            st.load()
        }
    }

    // F5 / Ctrl+R: the shell calls this for the tab on show.
    function pull() { st.load() }

    function openEvent(e) {
        if (EventFmt.openEvent(e)) _openedId = EventFmt.text(e.id)
    }
    // A new event starts with the voice sheet; its sentence prefills the form, or skip opens it empty.
    function newEventByVoice() {
        const c = Qt.createComponent("VoiceCreateSheet.qml")
        if (c.status !== Component.Ready) { screen.newEvent(); return }
        const s = c.createObject(screen, {callback: function(r) {
            if (!r) return
            if (r.manual) screen.newEvent()
            else screen.newEventWith({prefill: r.event, heard: r.heard || ""})
        }})
        s.open()
    }
    function newEvent() { newEventWith({}) }
    function newEventWith(opts) {
        EventFmt.showEventForm(screen, opts || {}, function(saved) {
            if (!saved || !saved.id) return
            screen._afterLoad = function() { screen.openEvent(saved) }
            st.load()
        })
    }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        implicitHeight: 60
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 8
            Label {
                Layout.fillWidth: true
                text: I18n.t("nav_events")
                font.pixelSize: 22
                font.bold: true
                color: C.onSurface
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                objectName: "searchButton"
                // Transcript search arrives with its own screen.
                visible: Screens.has("SearchScreen")
                Accessible.name: I18n.t("search")
                KitToolTip { text: I18n.t("search") }
                contentItem: Icon { name: "search"; size: 24; color: C.onSurface }
                onClicked: Navigator.push("SearchScreen", {})
            }
        }
    }

    BusyIndicator {
        objectName: "firstLoad"
        anchors.centerIn: parent
        visible: !st.loaded && st.failure === ""
        running: visible
    }
    EmptyState {
        objectName: "failurePanel"
        anchors.centerIn: parent
        width: parent.width
        visible: !st.loaded && st.failure !== ""
        icon: "cloud_off"
        title: I18n.t("err_load")
        text: st.failure
        actionText: I18n.t("retry")
        actionIcon: "refresh"
        onActionClicked: st.load()
    }

    ListView {
        id: list
        objectName: "eventList"
        anchors.fill: parent
        // The floating button keeps a strip of its own: no card ever lies under it.
        anchors.bottomMargin: newEventButton.height + 2 * newEventButton.anchors.margins
        visible: st.loaded
        clip: true
        model: st.rows
        reuseItems: true
        keyNavigationEnabled: true
        // The list's Tab stop is one card: the current one, or the first when none is.
        activeFocusOnTab: false
        readonly property int tabRow: count >= 0 && currentIndex >= 0 ? currentIndex : st.rows.eventRowFrom(0, 1)
        currentIndex: -1
        highlightFollowsCurrentItem: true
        Accessible.role: Accessible.List
        Accessible.name: I18n.t("nav_events")
        // Pull down past the top and let go: reload, also while a load runs (the newest wins).
        onDragEnded: if (contentY - originY < -70) st.load()
        // Up and Down walk the cards, passing over the month headings; Up from the first card
        // goes back to the filter. The header's fields keep their own keys.
        function stepCard(step) {
            const inCard = currentItem !== null && currentItem.activeFocus
            if (!inCard && step < 0) return false
            const i = st.rows.eventRowFrom(inCard ? currentIndex + step : 0, step)
            if (i < 0) {
                if (step < 0 && headerItem) { positionViewAtBeginning(); headerItem.filter.forceActiveFocus() }
                return true
            }
            currentIndex = i
            positionViewAtIndex(i, ListView.Contain)
            if (currentItem) currentItem.forceActiveFocus()
            return true
        }
        Keys.onDownPressed: function(event) { event.accepted = stepCard(1) }
        Keys.onUpPressed: function(event) { event.accepted = stepCard(-1) }
        // Return in the filter reaches the list too: only a focused card opens.
        function openCurrent() { if (currentItem && currentItem.ev && currentItem.activeFocus) screen.openEvent(currentItem.ev) }
        Keys.onReturnPressed: openCurrent()
        Keys.onEnterPressed: openCurrent()
        // The view hands the keyboard to its current card whenever it builds the rows anew (a
        // letter typed into the filter, a reload): once a control of the header has the
        // keyboard no card is current, so what is typed there stays there.
        function inHeader(item) {
            for (let p = item; p; p = p.parent)
                if (p === headerItem) return true
            return false
        }
        Connections {
            target: screen.Window.window
            function onActiveFocusItemChanged() {
                if (list.currentIndex >= 0 && list.inHeader(screen.Window.activeFocusItem)) list.currentIndex = -1
            }
        }

        ListTabOrder { view: list }
        FollowFocus { flickable: list }

        BusyIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            y: -(list.contentY - list.originY) - height - 8
            visible: list.contentY - list.originY < -20 || (st.loading && st.loaded)
            running: visible
            width: 32; height: 32
        }

        header: ColumnLayout {
            property alias filter: filterField
            width: list.width
            spacing: 10
            Item { Layout.preferredHeight: 2 }
            // With no events at all only the empty panel shows.
            Label {
                objectName: "eventsCount"
                visible: st.total > 0
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: I18n.t("events_n", {n: st.total})
                color: C.muted
                elide: Text.ElideRight
            }
            TextField {
                id: filterField
                objectName: "filterField"
                visible: st.total > 0
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                text: st.filter
                placeholderText: I18n.t("filter_events_ph")
                Accessible.role: Accessible.EditableText
                Accessible.name: I18n.t("filter_events_ph")
                leftPadding: 40
                rightPadding: clearButton.visible ? 44 : 12
                selectByMouse: true
                focus: true
                onTextChanged: st.filter = text
                Keys.onDownPressed: list.stepCard(1)
                Icon {
                    name: "search"
                    size: 20
                    color: C.muted
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                }
                ToolButton {
                    id: clearButton
                    objectName: "clearFilter"
                    visible: filterField.text !== ""
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    focusPolicy: Qt.TabFocus
                    Accessible.name: I18n.t("clear")
                    KitToolTip { text: I18n.t("clear") }
                    contentItem: Icon { name: "close"; size: 18; color: C.muted }
                    onClicked: { filterField.clear(); filterField.forceActiveFocus() }
                }
            }
            SegSwitch {
                objectName: "segSwitch"
                name: I18n.t("ev_period")
                visible: st.total > 0
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                value: st.seg
                segments: [
                    {value: "upcoming", label: I18n.t("ev_upcoming") + " " + st.upcomingCount, icon: "event_available"},
                    {value: "history", label: I18n.t("ev_history") + " " + st.historyCount, icon: "history"}
                ]
                onSelected: function(v) { st.seg = v }
            }
            EmptyState {
                objectName: "listEmpty"
                Layout.fillWidth: true
                visible: st.shown === 0
                icon: st.total === 0 ? "event_note"
                    : st.filter.trim() !== "" ? "search_off"
                    : st.seg === "upcoming" ? "event_available" : "history"
                title: I18n.t(st.total === 0 ? "no_events"
                              : st.filter.trim() !== "" ? "search_none"
                              : st.seg === "upcoming" ? "upcoming_none" : "history_none")
                text: st.total === 0 ? I18n.t("no_events_text") : ""
            }
            Item { Layout.preferredHeight: 2 }
        }

        footer: Item { width: list.width; height: 12 }

        // A scope, so that the row's keyboard lands on its card, the control a reader meets.
        delegate: FocusScope {
            id: row
            required property bool head
            required property string label
            required property int count
            required property var event
            required property int index
            readonly property var ev: head ? null : event
            activeFocusOnTab: !head && index === list.tabRow
            onActiveFocusChanged: if (activeFocus && !head) list.currentIndex = index
            width: ListView.view.width
            height: head ? headRow.implicitHeight + 16 : card.implicitHeight + 10

            RowLayout {
                id: headRow
                visible: row.head
                x: 20
                y: 10
                width: parent.width - 40
                spacing: 8
                Label {
                    objectName: "monthLabel"
                    text: row.label
                    textFormat: Text.PlainText
                    font.pixelSize: 16
                    font.bold: true
                    color: C.onSurface
                    Layout.maximumWidth: headRow.width - 60
                    elide: Text.ElideRight
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Rectangle {
                    implicitWidth: countText.implicitWidth + 14
                    implicitHeight: countText.implicitHeight + 4
                    radius: height / 2
                    color: C.sunk
                    Text {
                        id: countText
                        anchors.centerIn: parent
                        text: row.count
                        font.pixelSize: 12
                        color: C.muted
                    }
                }
                Item { Layout.fillWidth: true }
            }

            EventCard {
                id: card
                visible: !row.head
                x: 16
                y: 5
                width: parent.width - 32
                event: row.head ? ({}) : row.event
                focus: !row.head
                // The header's fields sit in the list too: only the row itself counts.
                focused: row.activeFocus
                onClicked: { list.currentIndex = row.index; screen.openEvent(row.event) }
            }
        }
    }

    KitButton {
        id: newEventButton
        objectName: "newEvent"
        ToastRoom.keepClear: true
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        implicitHeight: 56
        iconName: "add"
        text: I18n.t("new_item")
        font.pixelSize: 15
        onClicked: screen.newEventByVoice()
    }
}
