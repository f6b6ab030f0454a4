import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// How many of the summary's action items are tasks already; `create` asks for the
// create-tasks sheet that turns the rest into tasks.
Rectangle {
    id: bar
    objectName: "createTasksBar"
    property int done: 0
    property int total: 0
    signal create()

    readonly property real implicitBarHeight: row.implicitHeight + 20
    implicitHeight: implicitBarHeight
    radius: 12
    color: C.accentSoft
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    RowLayout {
        id: row
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 10
        Icon { name: bar.done >= bar.total ? "task_alt" : "add_task"; size: 20; color: C.accent }
        Label {
            id: label
            objectName: "tasksOf"
            Layout.fillWidth: true
            text: I18n.t("tasks_created_of", {a: bar.done, b: bar.total})
            color: C.accent
            wrapMode: Text.Wrap
        }
        KitButton {
            objectName: "createTasks"
            visible: bar.done < bar.total
            implicitHeight: 36
            text: I18n.t("create_tasks")
            onClicked: bar.create()
        }
    }
}
