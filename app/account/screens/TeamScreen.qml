pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The organisation's members for its owners: sorted pages, approval, removal, adding.
Page {
    id: screen
    objectName: "TeamScreen"
    // Screen readers name the page by its title.
    title: st.title
    background: Rectangle { color: C.page }

    TeamState { id: st }
    Component.onCompleted: { st.reload(); sortBox.forceActiveFocus() }

    function back() { if (StackView.view) StackView.view.pop() }
    function add() {
        const sheet = addSheet.createObject(screen, {parent: screen.Overlay.overlay, callback: function(ok) {
            if (ok === true) st.added()
        }})
        if (sheet) sheet.open()
    }
    function confirmRemove(m) {
        Dialogs.confirm(screen, {title: I18n.t("confirm_remove"), text: TextCap.joinNames([m.name, m.email]),
                                 confirmLabel: I18n.t("remove"), danger: true},
                        function(yes) { if (yes) st.remove(m.id) })
    }
    Component { id: addSheet; AddUserSheet {} }

    Keys.onPressed: (event) => {
        if (event.key === Qt.Key_Escape || (event.key === Qt.Key_Left && (event.modifiers & Qt.AltModifier))) {
            screen.back(); event.accepted = true
        }
    }
    Shortcut { sequences: ["F5", "Ctrl+R"]; enabled: screen.StackView.status === StackView.Active; onActivated: st.reload() }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        RowLayout {
            anchors.fill: parent
            spacing: 4
            ToolButton {
                objectName: "back"
                Accessible.name: I18n.t("back")
                contentItem: Icon { name: "arrow_back"; color: C.onSurface; size: 22 }
                onClicked: screen.back()
            }
            Label {
                objectName: "teamTitle"
                Layout.fillWidth: true
                text: st.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: C.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        // The floating button keeps a strip of its own: no member row lies under it.
        anchors.bottomMargin: fab.height + 2 * fab.anchors.margins
        spacing: 0

        Flow {
            id: controls
            Layout.fillWidth: true
            Layout.margins: 12
            spacing: 8
            enabled: !st.loading

            KitCombo {
                id: sortBox
                objectName: "sortBox"
                width: Math.min(200, controls.width)
                model: st.sortItems()
                textRole: "label"
                valueRole: "value"
                currentIndex: Math.max(0, indexOfValue(st.sort))
                Accessible.name: I18n.t("sort")
                onActivated: st.setSort(currentValue)
            }
            ToolButton {
                objectName: "directionButton"
                height: sortBox.height
                Accessible.name: st.directionTip()
                KitToolTip { shown: parent.hovered || parent.visualFocus; text: st.directionTip() }
                contentItem: Icon { name: st.direction === "asc" ? "arrow_upward" : "arrow_downward"; size: 22; color: C.onSurface }
                onClicked: st.flipDirection()
            }
            KitCombo {
                objectName: "sizeBox"
                // As wide as the label it shows needs ("10 / Seite" was cut off at a fixed width).
                width: Math.min(controls.width, Math.max(130, leftPadding + rightPadding
                                                              + (contentItem ? contentItem.implicitWidth : 0)))
                model: st.pageSizeItems()
                textRole: "label"
                valueRole: "value"
                currentIndex: Math.max(0, indexOfValue(st.pageSize))
                Accessible.name: st.pageSizeItems()[currentIndex] ? st.pageSizeItems()[currentIndex].label : ""
                onActivated: st.setPageSize(currentValue)
            }
            RowLayout {
                height: sortBox.height
                spacing: 2
                Label { objectName: "range"; text: st.range; color: C.muted; Layout.rightMargin: 6 }
                ToolButton {
                    objectName: "prevPage"
                    enabled: st.page > 1
                    Accessible.name: I18n.t("page_prev")
                    KitToolTip { shown: parent.hovered || parent.visualFocus; text: I18n.t("page_prev") }
                    contentItem: Icon { name: "chevron_left"; size: 22; color: parent.enabled ? C.onSurface : C.muted }
                    onClicked: st.prev()
                }
                Label { objectName: "pageOf"; text: st.page + " / " + st.totalPages; color: C.onSurface }
                ToolButton {
                    objectName: "nextPage"
                    enabled: st.page < st.totalPages
                    Accessible.name: I18n.t("page_next")
                    KitToolTip { shown: parent.hovered || parent.visualFocus; text: I18n.t("page_next") }
                    contentItem: Icon { name: "chevron_right"; size: 22; color: parent.enabled ? C.onSurface : C.muted }
                    onClicked: st.next()
                }
            }
        }
        ProgressBar {
            objectName: "loadingBar"
            Layout.fillWidth: true
            visible: st.loading
            indeterminate: true
            Accessible.name: I18n.t("loading")
        }
        EmptyState {
            objectName: "errorPanel"
            Layout.fillWidth: true
            visible: st.error !== ""
            icon: "cloud_off"
            title: I18n.t("err_load")
            text: st.error
            actionText: I18n.t("retry")
            onActionClicked: st.reload()
        }
        ListView {
            id: list
            objectName: "memberList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: st.items
            spacing: 8
            keyNavigationEnabled: true
            activeFocusOnTab: true
            footer: Item { height: 12 }
            ScrollIndicator.vertical: ScrollIndicator {}
            Accessible.role: Accessible.List
            Accessible.name: st.title
            // Pulled past the top: the page again.
            onVerticalOvershootChanged: if (verticalOvershoot < -60 && !dragging) st.reload()
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                readonly property bool pending: modelData.status === "pending"
                readonly property bool self: String(modelData.id) === st.selfId
                objectName: "member_" + modelData.id
                x: 12
                width: ListView.view.width - 24
                implicitHeight: rowLayout.implicitHeight + 20
                radius: 12
                color: C.surface
                border.width: ListView.isCurrentItem && list.activeFocus ? 2 : 1
                border.color: ListView.isCurrentItem && list.activeFocus ? C.accent : C.line
                Accessible.role: Accessible.ListItem
                Accessible.name: (modelData.name || "") + ", " + (modelData.email || "")
                RowLayout {
                    id: rowLayout
                    x: 12; y: 10
                    width: parent.width - 24
                    spacing: 12
                    Rectangle {
                        width: 40; height: 40; radius: 20
                        color: C.accentSoft
                        Label { anchors.centerIn: parent; text: st.initialOf(row.modelData.name || ""); textFormat: Text.PlainText; font.bold: true; color: C.accent }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.name || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 15
                            color: C.onSurface
                        }
                        Label {
                            Layout.fillWidth: true
                            text: row.modelData.email || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: C.muted
                        }
                    }
                    KitButton {
                        objectName: "approve"
                        visible: row.pending
                        implicitHeight: 36
                        leftPadding: 12; rightPadding: 12
                        text: I18n.t("approve")
                        onClicked: st.approveMember(row.modelData.id)
                    }
                    Rectangle {
                        objectName: "roleBadge"
                        visible: !row.pending
                        readonly property bool owner: row.modelData.role === "OWNER"
                        radius: 10
                        color: owner ? C.accentSoft : C.sunk
                        implicitWidth: roleText.implicitWidth + 16
                        implicitHeight: roleText.implicitHeight + 6
                        Label { id: roleText; anchors.centerIn: parent; text: I18n.t("role_" + row.modelData.role); textFormat: Text.PlainText; font.pixelSize: 12; color: parent.owner ? C.accent : C.muted }
                    }
                    ToolButton {
                        objectName: "remove"
                        visible: !row.self
                        // Says whom it removes: a reader meets one such button per row.
                        Accessible.name: I18n.t("remove_who", {n: row.modelData.name || row.modelData.email || ""})
                        KitToolTip { shown: parent.hovered || parent.visualFocus; text: I18n.t("remove") }
                        contentItem: Icon { name: "person_remove"; size: 22; color: C.live }
                        onClicked: screen.confirmRemove(row.modelData)
                    }
                }
            }
        }
    }

    AbstractButton {
        id: fab
        objectName: "addUser"
        ToastRoom.keepClear: true
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        height: 56
        width: Math.min(implicitContentWidth + 32, screen.width - 40)
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: I18n.t("add_user")
        background: Rectangle {
            radius: 16
            color: fab.down ? Qt.darker(C.accent, 1.15) : fab.hovered ? Qt.lighter(C.accent, 1.08) : C.accent
            border.width: fab.visualFocus ? 3 : 0
            border.color: C.onSurface
        }
        contentItem: RowLayout {
            spacing: 8
            Icon { Layout.leftMargin: 8; name: "person_add"; size: 22; color: C.onAccent }
            Label { Layout.rightMargin: 8; Layout.fillWidth: true; text: I18n.t("add_user"); elide: Text.ElideRight; color: C.onAccent; font.weight: Font.DemiBold }
        }
        onClicked: screen.add()
    }
}
