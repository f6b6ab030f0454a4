import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// The kit's text field. Its label stands above the box, so it stays visible while typing; the
// box has the theme's input style (surface fill, padding 14 x 12, corners of 10 outlined in the
// line colour). Optional leading icon; the usual context menu (right click, the menu key or
// Shift+F10); a password field hides its text and has a show toggle, also in its menu.
ColumnLayout {
    id: f
    // Colours of the nearest theme, so a subtree under a local theme gets its own.
    readonly property var pal: C.of(f)

    property string label
    property string placeholder
    property string iconName
    property bool password: false
    // Password fields: the text is shown while true. Owners may bind it to their own state.
    property bool revealed: false
    property alias text: input.text
    property alias inputMethodHints: input.inputMethodHints
    property alias validator: input.validator
    property alias font: input.font
    property alias horizontalAlignment: input.horizontalAlignment
    readonly property alias input: input
    // Optional: function(text) -> text kept, applied while typing (digits only, ...).
    property var filter: null
    signal edited(string text)
    signal accepted()
    signal revealToggled(bool revealed)

    function focusField() { input.forceActiveFocus(Qt.TabFocusReason) }

    spacing: 6

    Label {
        objectName: "fieldLabel"
        Layout.fillWidth: true
        visible: f.label !== ""
        text: f.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        font.weight: Font.Medium
        color: input.activeFocus ? pal.accent : pal.muted
        // The field itself carries the label as its accessible name.
        Accessible.ignored: true
    }

    // The box and, beside the text but not inside the field, the show toggle: a child of the
    // field would take the field's accessible name from screen readers.
    Item {
        Layout.fillWidth: true
        implicitHeight: input.implicitHeight
        implicitWidth: input.implicitWidth

    TextField {
        id: input
        objectName: f.objectName !== "" ? f.objectName + "Input" : "kitFieldInput"
        width: parent.width
        implicitHeight: Math.max(48, contentHeight + topPadding + bottomPadding)
        leftPadding: 14 + (lead.visible ? 30 : 0)
        rightPadding: 14 + (toggle.visible ? 34 : 0)
        topPadding: 12
        bottomPadding: 12
        topInset: 0
        bottomInset: 0
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 15
        color: pal.onSurface
        // The hint is drawn by the field itself (below), so it stays until something is typed,
        // also while the field has focus and when the text is centred.
        placeholderText: ""
        selectByMouse: true
        persistentSelection: true
        echoMode: f.password && !f.revealed ? TextInput.Password : TextInput.Normal
        Material.accent: pal.accent
        Accessible.name: f.label !== "" ? f.label : f.placeholder
        // Qt drops the name of a hidden text: screen readers read the field through these.
        readonly property string kitAccessibleLabel: f.label !== "" ? f.label : f.placeholder
        readonly property string kitAccessibleHint: f.label !== "" ? f.placeholder : ""
        Accessible.description: f.label !== "" ? f.placeholder : ""

        onTextEdited: {
            if (typeof f.filter === "function") {
                const kept = f.filter(text)
                if (kept !== text) text = kept
            }
            f.edited(text)
        }
        onAccepted: f.accepted()

        background: Rectangle {
            implicitHeight: 48
            radius: 10
            color: pal.surface
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? pal.accent : pal.line
        }

        Text {
            objectName: "fieldHint"
            x: input.leftPadding
            y: input.topPadding
            width: input.availableWidth
            height: input.availableHeight
            visible: f.placeholder !== "" && input.length === 0 && input.preeditText === ""
            text: f.placeholder
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: input.font
            color: pal.muted
            horizontalAlignment: input.horizontalAlignment
            verticalAlignment: Text.AlignVCenter
            Accessible.ignored: true
        }

        Icon {
            id: lead
            visible: f.iconName !== ""
            name: f.iconName
            size: 20
            color: input.activeFocus ? pal.accent : pal.muted
            x: 14
            anchors.verticalCenter: parent.verticalCenter
        }

        TapHandler {
            acceptedButtons: Qt.RightButton
            onTapped: (point) => f.openMenu(point.position.x, point.position.y)
        }
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                const r = input.cursorRectangle
                f.openMenu(r.x, r.y + r.height)
                event.accepted = true
            }
        }

        KitMenu {
            id: menu
            objectName: "fieldMenu"
            MenuItem {
                objectName: "menuCut"
                text: I18n.t("cut")
                enabled: !input.readOnly && input.selectedText !== "" && input.echoMode === TextInput.Normal
                onTriggered: input.cut()
            }
            MenuItem {
                objectName: "menuCopy"
                text: I18n.t("copy")
                enabled: input.selectedText !== "" && input.echoMode === TextInput.Normal
                onTriggered: input.copy()
            }
            MenuItem {
                objectName: "menuPaste"
                text: I18n.t("paste")
                enabled: !input.readOnly && input.canPaste
                onTriggered: input.paste()
            }
            MenuItem {
                objectName: "menuSelectAll"
                text: I18n.t("select_all_text")
                enabled: input.text !== ""
                onTriggered: input.selectAll()
            }
            MenuSeparator { visible: f.password; height: visible ? implicitHeight : 0 }
            MenuItem {
                objectName: "menuReveal"
                visible: f.password
                height: visible ? implicitHeight : 0
                text: I18n.t("show_password")
                checkable: true
                checked: f.revealed
                onTriggered: f._toggleReveal()
            }
            onClosed: input.forceActiveFocus()
        }
    }
        ToolButton {
            id: toggle
            objectName: "revealToggle"
            visible: f.password
            // A Tab stop after the field; a click leaves the keyboard in the field.
            focusPolicy: Qt.TabFocus
            anchors.right: input.right
            anchors.rightMargin: 4
            anchors.verticalCenter: input.verticalCenter
            width: 40
            height: 40
            padding: 0
            checkable: true
            checked: f.revealed
            Accessible.name: I18n.t("show_password")
            Accessible.role: Accessible.CheckBox
            KitToolTip { text: I18n.t("show_password") }
            contentItem: Icon {
                name: f.revealed ? "visibility_off" : "visibility"
                size: 20
                color: pal.muted
            }
            onClicked: f._toggleReveal()
            Keys.onReturnPressed: f._toggleReveal()
            Keys.onEnterPressed: f._toggleReveal()
            FocusMark { control: toggle; anchors.margins: 2; radiusBase: 18 }
        }

    }

    function openMenu(x, y) {
        input.forceActiveFocus()
        menu.popup(input, x, y)
    }

    function _toggleReveal() {
        revealed = !revealed
        revealToggled(revealed)
    }
}
