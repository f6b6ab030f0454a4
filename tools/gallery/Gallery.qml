import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// One page of the kit for the gallery's pictures.
Rectangle {
    id: root
    property string page: "controls"
    color: C.page

    Material.theme: C.dark ? Material.Dark : Material.Light
    Material.accent: C.accent
    Material.background: C.page
    Material.foreground: C.onSurface

    function openDialogs() {
        if (page === "confirm")
            Dialogs.confirm(root, { title: I18n.t("delete") + "?", text: "Weekly sync — notes and 3 recordings",
                                     confirmLabel: I18n.t("delete") }, function(ok) {})
        else if (page === "sheet")
            Dialogs.pickUiLang(root)
        else if (page === "indicators")
            Toast.show(I18n.t("lang_switch_failed"), true)
    }

    Flickable {
        anchors.fill: parent
        contentHeight: col.implicitHeight + 40
        visible: root.page === "controls" || root.page === "indicators"

        ColumnLayout {
            id: col
            x: 20
            y: 20
            width: root.width - 40
            spacing: 16

            // Controls
            ColumnLayout {
                visible: root.page === "controls"
                Layout.fillWidth: true
                spacing: 16

                Text { text: "SegSwitch"; color: C.muted; font.pixelSize: 12 }
                SegSwitch {
                    id: sw1
                    Layout.fillWidth: true
                    value: "week"
                    segments: [{ value: "day", label: I18n.t("st_NEW") }, { value: "week", label: I18n.t("st_DONE") },
                               { value: "month", label: I18n.t("st_FAILED") }]
                    onSelected: function(v) { value = v }
                }
                SegSwitch {
                    Layout.fillWidth: true
                    value: "rec"
                    segments: [{ value: "rec", label: I18n.t("st_RECORDING"), icon: "mic" },
                               { value: "up", label: I18n.t("st_QUEUED"), icon: "upload_file" }]
                }
                Text { text: "SegTabs (scroll)"; color: C.muted; font.pixelSize: 12 }
                SegTabs {
                    Layout.fillWidth: true
                    Layout.leftMargin: -16
                    Layout.rightMargin: -16
                    currentIndex: 4
                    labels: [I18n.t("st_NEW"), I18n.t("st_RECORDING"), I18n.t("st_QUEUED"), I18n.t("st_TRANSCRIBING"),
                             I18n.t("st_SUMMARIZING"), I18n.t("st_DONE"), I18n.t("st_FAILED")]
                }
                Text { text: "AsyncButton"; color: C.muted; font.pixelSize: 12 }
                RowLayout {
                    spacing: 10
                    AsyncButton { text: I18n.t("ok"); iconName: "check"; action: function() {} }
                    AsyncButton { text: I18n.t("retry"); outlined: true; iconName: "refresh"; action: function() {} }
                    AsyncButton { text: I18n.t("delete"); tint: C.live; action: function() {} }
                }
                RowLayout {
                    spacing: 10
                    AsyncButton { text: I18n.t("wait_QUEUED"); action: function() { return new Promise(function() {}) }; Component.onCompleted: run() }
                    AsyncButton { text: I18n.t("close"); outlined: true }
                }
                Text { text: "KitField"; color: C.muted; font.pixelSize: 12 }
                KitField {
                    Layout.fillWidth: true
                    label: I18n.t("email")
                    iconName: "mail"
                    text: "dara@example.com"
                }
                KitField {
                    Layout.fillWidth: true
                    label: I18n.t("password_min")
                    iconName: "lock"
                    password: true
                    text: "secret-pass"
                }
                KitField {
                    Layout.fillWidth: true
                    label: I18n.t("admin_org_name")
                    placeholder: I18n.t("org_name_ph")
                }
                RowLayout {
                    spacing: 10
                    LinkButton { text: I18n.t("forgot_password") }
                    LinkButton { iconName: "translate"; text: I18n.t("ui_" + I18n.lang) }
                    KitButton { id: focused; text: I18n.t("login"); Component.onCompleted: forceActiveFocus(Qt.TabFocusReason) }
                }
                Text { text: "SheetField"; color: C.muted; font.pixelSize: 12 }
                SheetField {
                    Layout.fillWidth: true
                    label: I18n.t("app_language")
                    iconName: "translate"
                    items: Kit.uiLangItems()
                    value: I18n.lang
                }
                Text { text: "Banner2"; color: C.muted; font.pixelSize: 12 }
                Banner2 { Layout.fillWidth: true; warning: true; text: I18n.t("wait_PREPARING"); actionText: I18n.t("retry") }
                Banner2 { Layout.fillWidth: true; warning: false; text: I18n.t("err_network") }
            }

            // Indicators
            ColumnLayout {
                visible: root.page === "indicators"
                Layout.fillWidth: true
                spacing: 16

                Text { text: "StatusBadge"; color: C.muted; font.pixelSize: 12 }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: ["NEW", "RECORDING", "QUEUED", "TRANSCRIBING", "SUMMARIZING", "DONE", "FAILED"]
                        StatusBadge { required property string modelData; status: modelData }
                    }
                }
                Text { text: "JobProgress"; color: C.muted; font.pixelSize: 12 }
                JobProgress { Layout.fillWidth: true; status: "TRANSCRIBING"; progress: 42; thickness: 8 }
                JobProgress { Layout.fillWidth: true; status: "SUMMARIZING"; progress: 87.6; thickness: 6 }
                JobProgress { Layout.fillWidth: true; status: "QUEUED"; progress: 0; thickness: 6 }
                JobProgress { Layout.fillWidth: true; status: "DONE"; progress: 100; thickness: 4; showLabel: false }
                SectionCard {
                    Layout.fillWidth: true
                    icon: "summarize"
                    title: I18n.t("st_DONE")
                    actionText: I18n.t("retry")
                    actionIcon: "refresh"
                    Bullets {
                        Layout.fillWidth: true
                        items: [I18n.t("wait_PREPARING"), I18n.t("err_network") + " " + I18n.t("err_request_failed") + " " + I18n.t("lang_switch_failed"), 42]
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.preferredHeight: empty.implicitHeight
                    radius: 14
                    color: C.surface
                    border.color: C.line
                    EmptyState {
                        id: empty
                        anchors.fill: parent
                        icon: "cloud_off"
                        title: I18n.t("err_generic")
                        text: I18n.t("err_network")
                        actionText: I18n.t("retry")
                        actionIcon: "refresh"
                    }
                }
            }
        }
    }

    Rectangle {
        visible: root.page === "confirm" || root.page === "sheet"
        anchors.fill: parent
        color: C.page
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            y: parent.height * 0.2
            text: "Tovimbra"
            color: C.muted
            font.pixelSize: 28
        }
    }

    // Account screens, in a stack as the root shows them.
    StackView {
        id: screens
        anchors.fill: parent
        visible: root.page === "signin" || root.page === "signup" || root.page === "code"
        Component.onCompleted: {
            const names = { signin: "LoginScreen", signup: "RegisterScreen", code: "ForgotScreen" }
            if (names[root.page]) push(Qt.resolvedUrl("qrc:/Tovimbra/" + names[root.page] + ".qml"), {}, StackView.Immediate)
        }
    }

    ToastView {}
}
