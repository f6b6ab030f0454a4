import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The settings tab: account, general and about entries, the usage card, sign-out and
// account deletion. Its data is fetched once, when the shell creates it.
Page {
    id: tab
    objectName: "MoreTab"
    // Screen readers name the page by its title.
    title: I18n.t("nav_settings")
    // A tab of the shell: its slot is the pane a reader meets, named by the tab; as a page
    // (Qt gives every Page that role) it would read as a second tab of that name.
    Accessible.ignored: true
    background: Rectangle { color: C.page }

    SettingsState { id: st }
    Component.onCompleted: st.load()

    // Opens one of the tab's sheets; `then` hears true when its work was done.
    function openSheet(comp, then) {
        const sheet = comp.createObject(tab, {parent: tab.Overlay.overlay, callback: then || null})
        if (sheet) sheet.open()
        return sheet
    }
    function pushScreen(name, props) {
        if (Navigator.stack) Navigator.stack.push(Qt.resolvedUrl(name + ".qml"), props || {})
    }
    function lockTap() {
        if (!AppLock.hasPin) {
            pushScreen("PinFlowScreen", {mode: PinFlow.Setup, callback: function(ok) {
                if (ok === true) Toast.show(I18n.t("pin_set_done"))
            }})
        } else {
            openSheet(appLockSheet)
        }
    }
    function logout() {
        Dialogs.confirm(tab, {title: I18n.t("logout_confirm"), confirmLabel: I18n.t("logout"), keepLabel: I18n.t("cancel"), danger: true},
                        function(yes) { if (yes) st.signOut() })
    }

    // How far the tab was scrolled, kept across a rebuild of the interface; the entries may
    // still be loading, so the place is taken back once the page is long enough.
    function keepPlace() { return {y: flick.contentY} }
    property real _wantY: -1
    function restorePlace(p) {
        if (typeof p.y !== "number" || p.y <= 0) return
        _wantY = p.y
        _scrollBack()
    }
    function _scrollBack() {
        if (_wantY < 0) return
        const most = Math.max(0, flick.contentHeight - flick.height)
        flick.contentY = Math.min(_wantY, most)
        if (most >= _wantY) _wantY = -1
    }

    // Tab moves the keyboard below the fold: the page scrolls so the focused entry shows.
    readonly property Item focusedItem: Window.activeFocusItem
    onFocusedItemChanged: {
        let p = focusedItem
        while (p && p !== column) p = p.parent
        if (!p) return
        const r = focusedItem.mapToItem(column, 0, 0, focusedItem.width, focusedItem.height)
        if (r.y < flick.contentY) flick.contentY = Math.max(0, r.y - 8)
        else if (r.y + r.height > flick.contentY + flick.height)
            flick.contentY = Math.min(flick.contentHeight - flick.height, r.y + r.height - flick.height + 8)
    }

    Component { id: profileSheet; ProfileSheet {} }
    Component { id: passwordSheet; PasswordSheet {} }
    Component { id: deleteSheet; DeleteAccountSheet {} }
    Component { id: appLockSheet; AppLockSheet {} }

    header: ToolBar {
        Material.background: C.page
        Material.elevation: 0
        Label {
            anchors.fill: parent
            anchors.leftMargin: 20
            text: I18n.t("nav_settings")
            font.pixelSize: 22
            font.bold: true
            color: C.onSurface
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Flickable {
        id: flick
        objectName: "settingsScroll"
        anchors.fill: parent
        contentHeight: column.implicitHeight + 32
        clip: true
        onContentHeightChanged: tab._scrollBack()
        onHeightChanged: tab._scrollBack()
        // The user scrolls on their own: the kept place no longer counts.
        onMovementStarted: tab._wantY = -1
        boundsBehavior: Flickable.StopAtBounds
        ScrollIndicator.vertical: ScrollIndicator {}

        ColumnLayout {
            id: column
            x: 16
            y: 8
            width: flick.width - 32
            spacing: 18

            SettingsGroup {
                heading: I18n.t("account")
                SettingsTile {
                    id: profileTile
                    objectName: "profileTile"
                    divider: false
                    title: I18n.t("profile")
                    subtitle: TextCap.joinNames([st.userName, st.userEmail])
                    lead: Component {
                        Rectangle {
                            width: 36; height: 36; radius: 18
                            color: C.accentSoft
                            Label {
                                anchors.centerIn: parent
                                text: st.initial
                                textFormat: Text.PlainText
                                font.bold: true
                                color: C.accent
                            }
                        }
                    }
                    onClicked: tab.openSheet(profileSheet, function(ok) { if (ok === true) Toast.show(I18n.t("saved")) })
                }
                SettingsTile {
                    objectName: "passwordTile"
                    iconName: "lock"
                    title: I18n.t("change_password")
                    onClicked: tab.openSheet(passwordSheet, function(ok) {
                        if (ok === true) Toast.show(I18n.t("password_changed"))
                    })
                }
                SettingsTile {
                    objectName: "lockTile"
                    iconName: "pin"
                    title: I18n.t("app_lock")
                    subtitle: AppLock.hasPin ? I18n.t("app_lock_on") : I18n.t("app_lock_hint")
                    onClicked: tab.lockTap()
                }
            }

            SettingsGroup {
                heading: I18n.t("general")
                SettingsTile {
                    id: searchTile
                    objectName: "searchTile"
                    divider: false
                    iconName: "search"
                    title: I18n.t("search")
                    subtitle: I18n.t("search_ph")
                    visible: Screens.has("SearchScreen")
                    onClicked: tab.pushScreen("SearchScreen")
                }
                // The same thin line the tiles draw above themselves, under the first entry.
                Rectangle {
                    visible: searchTile.visible
                    Layout.fillWidth: true
                    Layout.leftMargin: 52
                    implicitHeight: 1
                    color: C.line
                }
                ColumnLayout {
                    objectName: "langBlock"
                    Layout.fillWidth: true
                    Layout.margins: 16
                    spacing: 8
                    RowLayout {
                        spacing: 14
                        Icon { name: "translate"; size: 22; color: C.accent }
                        Label {
                            id: langTitle
                            objectName: "langTitle"
                            Layout.fillWidth: true
                            text: I18n.t("app_language")
                            wrapMode: Text.WordWrap
                            font.pixelSize: 15
                            color: C.onSurface
                        }
                    }
                    // Hint and button under the title, as every tile's subtitle is.
                    Label {
                        objectName: "langHint"
                        Layout.fillWidth: true
                        Layout.leftMargin: langTitle.x
                        text: I18n.t("settings_lang_hint")
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: C.muted
                    }
                    KitButton {
                        id: langButton
                        objectName: "langButton"
                        Layout.leftMargin: langTitle.x
                        outlined: true
                        iconName: "translate"
                        text: I18n.t("ui_" + I18n.lang)
                        onClicked: Dialogs.pickUiLang(langButton)
                    }
                }
                SettingsTile {
                    objectName: "teamTile"
                    visible: st.showTeam
                    iconName: "group"
                    title: I18n.t("team")
                    subtitle: I18n.t("team_hint")
                    onClicked: tab.pushScreen("TeamScreen")
                }
            }

            // Laid out at full width even while empty, so its wrapped lines are measured at the
            // width they are shown at; nothing is drawn until the figures are there.
            Rectangle {
                id: usageCard
                Layout.fillWidth: true
                Layout.topMargin: st.hasUsage ? 0 : -column.spacing
                implicitHeight: st.hasUsage ? usage.implicitHeight + 32 : 0
                color: "transparent"
                Rectangle {
                    objectName: "usageCard"
                    anchors.fill: parent
                    visible: st.hasUsage
                radius: 14
                color: C.surface
                border.color: C.line
                ColumnLayout {
                    id: usage
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.margins: 16
                    spacing: 10
                    // Anchored, not a row layout: the layout kept a Thai plan name's first,
                    // narrower measure once its fallback font came in, and cut it.
                    Item {
                        Layout.fillWidth: true
                        implicitHeight: Math.max(storageTitle.implicitHeight, planBadge.height, 22)
                        Icon { id: storageIcon; name: "storage"; size: 22; color: C.accent; anchors.verticalCenter: parent.verticalCenter }
                        Label {
                            id: storageTitle
                            anchors.left: storageIcon.right
                            anchors.leftMargin: 10
                            anchors.right: planBadge.visible ? planBadge.left : parent.right
                            anchors.rightMargin: 10
                            anchors.verticalCenter: parent.verticalCenter
                            text: I18n.t("storage")
                            font.bold: true
                            font.pixelSize: 15
                            color: C.onSurface
                            wrapMode: Text.WordWrap
                        }
                        Rectangle {
                            id: planBadge
                            objectName: "planBadge"
                            visible: st.planLabel !== ""
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(planText.implicitWidth + 16, parent.width * 0.5)
                            height: planText.implicitHeight + 6
                            clip: true
                            radius: 10
                            color: C.accentSoft
                            Text {
                                id: planText
                                anchors.centerIn: parent
                                text: st.planLabel
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: C.accent
                            }
                        }
                    }
                    ProgressBar {
                        id: bar
                        objectName: "usageBar"
                        Layout.fillWidth: true
                        value: st.usageBar
                        Accessible.name: I18n.t("storage")
                        background: Rectangle { implicitHeight: 8; radius: 4; color: C.sunk }
                        contentItem: Item {
                            implicitHeight: 8
                            Rectangle {
                                objectName: "usageFill"
                                width: bar.visualPosition * parent.width
                                height: parent.height
                                radius: 4
                                color: st.usageRed ? C.live : C.accent
                            }
                        }
                    }
                    Label { objectName: "usedLine"; Layout.fillWidth: true; text: st.usedLine; wrapMode: Text.WordWrap; color: C.onSurface }
                    Label { objectName: "sttLine"; Layout.fillWidth: true; text: st.sttLine; wrapMode: Text.WordWrap; color: C.onSurface }
                    Label {
                        objectName: "retentionLine"
                        Layout.fillWidth: true
                        visible: st.retentionLine !== ""
                        text: st.retentionLine
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: C.muted
                    }
                }
                }
            }

            SettingsGroup {
                heading: I18n.t("about")
                // Not an entry one presses: a line of text for the screen reader.
                Item {
                    objectName: "versionTile"
                    Layout.fillWidth: true
                    implicitHeight: Math.max(56, versionRow.implicitHeight + 20)
                    Accessible.role: Accessible.StaticText
                    Accessible.name: I18n.t("app_name")
                    Accessible.description: versionText.text
                    RowLayout {
                        id: versionRow
                        anchors.fill: parent
                        anchors.leftMargin: 16
                        anchors.rightMargin: 12
                        spacing: 14
                        Icon { name: "info"; size: 22; color: C.accent }
                        Label { Layout.fillWidth: true; text: I18n.t("app_name"); wrapMode: Text.WordWrap; font.pixelSize: 15; color: C.onSurface }
                        Label {
                            id: versionText
                            text: st.version !== "" ? I18n.t("version", {v: st.version}) : ""
                            textFormat: Text.PlainText
                            color: C.muted
                        }
                    }
                }
                SettingsTile { objectName: "supportTile"; iconName: "support_agent"; title: I18n.t("nav_support"); onClicked: st.openPage("support") }
                SettingsTile { objectName: "privacyTile"; iconName: "privacy_tip"; title: I18n.t("privacy_policy"); onClicked: st.openPage("privacy") }
                SettingsTile { objectName: "termsTile"; iconName: "gavel"; title: I18n.t("terms_of_service"); onClicked: st.openPage("terms") }
            }

            KitButton {
                objectName: "logoutButton"
                Layout.fillWidth: true
                outlined: true
                tint: C.live
                iconName: "logout"
                text: I18n.t("logout")
                onClicked: tab.logout()
            }
            Button {
                objectName: "deleteAccountButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                font.capitalization: Font.MixedCase
                text: I18n.t("delete_account")
                Accessible.name: text
                contentItem: RowLayout {
                    spacing: 6
                    Icon { name: "delete"; size: 18; color: C.live }
                    Label { text: I18n.t("delete_account"); color: C.live; wrapMode: Text.WordWrap }
                }
                onClicked: tab.openSheet(deleteSheet, function(ok) { if (ok === true) st.accountDeleted() })
            }
        }
    }
}
