import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tovimbra

// How many of the summary's action items are tasks already; the create-tasks sheet that
// turns the rest into tasks opens from here once the tasks area has it.
Rectangle {
    id: bar
    objectName: "createTasksBar"
    property int done: 0
    property int total: 0
    signal create()

    implicitHeight: row.implicitHeight + 20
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
            visible: bar.done < bar.total && Screens.has("CreateTasksSheet")
            implicitHeight: 36
            text: I18n.t("create_tasks")
            onClicked: bar.create()
        }
    }
}
