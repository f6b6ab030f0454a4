import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// A month calendar in a dialog, in the interface language. Days are {year, month, day} maps
// (month 1..12). Keyboard: arrows move a day or a week, Page Up/Down a month, Home/End the
// month's first and last day, Enter or Space picks, Escape closes without a day.
// `picked` reports the chosen day; closing any other way reports nothing.
Popup {
    id: picker
    objectName: "datePicker"

    property var selected: DatePick.today()
    property var from: DatePick.make(2015, 1, 1)
    property var to: DatePick.make(2040, 1, 1)
    property string title: I18n.t("date_pick")
    // A screen reader names the popup by the title of the item it shows (the popup itself
    // takes no Accessible properties).
    Binding {
        target: picker.contentItem ? picker.contentItem.parent : null
        property: "title"
        value: picker.title
    }
    // The day the keyboard is on; the grid shows its month.
    property var cursor: DatePick.clamped(selected, from, to)
    property var callback: null
    signal picked(var day)

    function moveBy(amount, byMonth) { cursor = DatePick.move(cursor, amount, byMonth, from, to) }
    function pick(day) {
        if (!DatePick.inRange(day, from, to)) return
        picked(day)
        const cb = callback
        callback = null
        if (typeof cb === "function") cb(day)
        close()
    }

    parent: Overlay.overlay
    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.foreground: C.onSurface
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(380, parent ? parent.width - 32 : 380)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(16, (parent.height - height) / 2) : 0
    padding: 16
    onOpened: grid.forceActiveFocus()

    background: Rectangle { color: C.surface; radius: 18 }
    Overlay.modal: Rectangle { color: C.scrim }

    contentItem: ColumnLayout {
        spacing: 8

        Label {
            Layout.fillWidth: true
            text: picker.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: C.muted
            elide: Text.ElideRight
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Label {
                objectName: "monthTitle"
                Layout.fillWidth: true
                text: DatePick.monthTitle(picker.cursor.year, picker.cursor.month)
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.bold: true
                color: C.onSurface
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ToolButton {
                objectName: "prevMonth"
                Accessible.name: I18n.t("date_prev_month")
                KitToolTip { text: parent.Accessible.name }
                focusPolicy: Qt.TabFocus
                enabled: DatePick.inRange(DatePick.make(picker.cursor.year, picker.cursor.month, 1), picker.from, picker.to)
                         && !DatePick.same(DatePick.make(picker.cursor.year, picker.cursor.month, 1), picker.from)
                contentItem: Icon { name: "chevron_left"; size: 24; color: parent.enabled ? C.onSurface : C.line }
                onClicked: picker.moveBy(-1, true)
            }
            ToolButton {
                objectName: "nextMonth"
                Accessible.name: I18n.t("date_next_month")
                KitToolTip { text: parent.Accessible.name }
                focusPolicy: Qt.TabFocus
                enabled: picker.cursor.year * 12 + picker.cursor.month < picker.to.year * 12 + picker.to.month
                contentItem: Icon { name: "chevron_right"; size: 24; color: parent.enabled ? C.onSurface : C.line }
                onClicked: picker.moveBy(1, true)
            }
        }

        DayOfWeekRow {
            Layout.fillWidth: true
            locale: Qt.locale(DatePick.localeName())
            delegate: Label {
                required property string shortName
                text: shortName
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: C.muted
                elide: Text.ElideRight
            }
        }

        MonthGrid {
            id: grid
            objectName: "monthGrid"
            Layout.fillWidth: true
            Layout.preferredHeight: 6 * 44
            locale: Qt.locale(DatePick.localeName())
            year: picker.cursor.year
            month: picker.cursor.month - 1
            focus: true
            activeFocusOnTab: true
            Accessible.role: Accessible.Table
            Accessible.name: DatePick.monthTitle(picker.cursor.year, picker.cursor.month)
            Accessible.description: DatePick.longDay(picker.cursor)

            Keys.onPressed: function(event) {
                switch (event.key) {
                case Qt.Key_Left: picker.moveBy(LayoutMirroring.enabled ? 1 : -1, false); break
                case Qt.Key_Right: picker.moveBy(LayoutMirroring.enabled ? -1 : 1, false); break
                case Qt.Key_Up: picker.moveBy(-7, false); break
                case Qt.Key_Down: picker.moveBy(7, false); break
                case Qt.Key_PageUp: picker.moveBy(-1, true); break
                case Qt.Key_PageDown: picker.moveBy(1, true); break
                case Qt.Key_Home: picker.cursor = DatePick.edge(picker.cursor, false, picker.from, picker.to); break
                case Qt.Key_End: picker.cursor = DatePick.edge(picker.cursor, true, picker.from, picker.to); break
                case Qt.Key_Return:
                case Qt.Key_Enter:
                case Qt.Key_Space: picker.pick(picker.cursor); break
                default: return
                }
                event.accepted = true
            }

            // The focus ring of the grid sits on the cursor's day.
            delegate: AbstractButton {
                id: cell
                required property int day
                required property int month
                required property int year
                required property bool today
                readonly property var dayParts: DatePick.make(year, month + 1, day)
                readonly property bool inMonth: month === grid.month
                readonly property bool allowed: DatePick.inRange(dayParts, picker.from, picker.to)
                readonly property bool chosen: DatePick.same(dayParts, picker.selected)
                readonly property bool atCursor: DatePick.same(dayParts, picker.cursor)
                objectName: inMonth ? "day_" + day : ""
                implicitHeight: 40
                focusPolicy: Qt.NoFocus
                enabled: allowed
                opacity: inMonth ? 1 : 0.35
                Accessible.role: Accessible.Button
                Accessible.name: DatePick.longDay(dayParts)
                Accessible.selected: chosen
                onClicked: picker.pick(dayParts)
                background: Rectangle {
                    anchors.centerIn: parent
                    width: Math.min(parent.width, 40)
                    height: width
                    radius: width / 2
                    color: cell.chosen ? C.accent : cell.hovered ? C.sunk : "transparent"
                    border.width: cell.atCursor && grid.activeFocus ? 2 : cell.today ? 1 : 0
                    border.color: cell.atCursor && grid.activeFocus ? C.onSurface : C.accent
                }
                contentItem: Text {
                    text: cell.day
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 14
                    font.weight: cell.chosen || cell.today ? Font.DemiBold : Font.Normal
                    color: cell.chosen ? C.onAccent : cell.allowed ? C.onSurface : C.line
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            Item { Layout.fillWidth: true }
            KitButton {
                objectName: "dateCancel"
                outlined: true
                text: I18n.t("date_cancel")
                onClicked: picker.close()
            }
            KitButton {
                objectName: "dateOk"
                text: I18n.t("ok")
                onClicked: picker.pick(picker.cursor)
            }
        }
    }
}
