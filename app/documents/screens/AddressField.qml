import QtQuick
import QtQuick.Controls
import Tovimbra

// The e-mail address field of the share sheet and EmailSuggestField: Up and Down walk the
// suggestions, Enter picks the one pointed at, else submits.
TextField {
    id: field
    objectName: "addressField"
    property EmailSuggest engine
    signal pickRow(int row)
    signal submitted()

    placeholderText: I18n.t("share_ph")
    Accessible.role: Accessible.EditableText
    Accessible.name: I18n.t("share_ph")
    inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
    selectByMouse: true
    onCursorPositionChanged: if (engine) engine.typed()
    Keys.onDownPressed: function(e) { e.accepted = engine && engine.step(1) }
    Keys.onUpPressed: function(e) { e.accepted = engine && engine.step(-1) }
    Keys.onReturnPressed: choose()
    Keys.onEnterPressed: choose()
    function choose() {
        if (engine && engine.current >= 0) pickRow(engine.current)
        else submitted()
    }
}
