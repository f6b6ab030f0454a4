import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// An address field with suggested people below it. The text belongs to the caller:
// bind `text` both ways (read it, and set it to clear the field).
ColumnLayout {
    id: root
    objectName: "EmailSuggestField"
    property alias text: field.text
    property alias field: field
    property alias engine: engine
    signal accepted()
    spacing: 6

    EmailSuggest {
        id: engine
        text: field.text
        focused: field.activeFocus
    }

    function pick(row) {
        const t = engine.pick(row)
        if (t === "") return
        field.text = t
        field.cursorPosition = t.length
    }

    AddressField {
        id: field
        Layout.fillWidth: true
        engine: engine
        onPickRow: function(row) { root.pick(row) }
        onSubmitted: root.accepted()
    }
    SuggestionBox {
        Layout.fillWidth: true
        engine: engine
        onPicked: function(row) { root.pick(row); field.forceActiveFocus() }
    }
}
