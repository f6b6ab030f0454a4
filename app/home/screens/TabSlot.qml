import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tovimbra

// One tab of the shell: the tab's own view once this build has it, else an empty page with
// the tab's title. The view gets the tab's refresh counter as `refresh`.
Item {
    id: slot
    property string screen
    property string title
    property int refresh: 0
    property bool hasRefresh: true

    // The pane the tab shows, named by its tab (the view inside leaves itself out).
    Accessible.role: Accessible.Pane
    Accessible.name: title

    // F5 / Ctrl+R: the tab's own pull-to-refresh when its view has one; false otherwise.
    function pull() {
        if (!view.item || typeof view.item.pull !== "function") return false
        view.item.pull()
        return true
    }

    // What the tab's view keeps of its place across a rebuild of the interface.
    function keepPlace() {
        return view.item && typeof view.item.keepPlace === "function" ? view.item.keepPlace() : null
    }
    function restorePlace(p) {
        if (p !== null && p !== undefined && view.item && typeof view.item.restorePlace === "function")
            view.item.restorePlace(p)
    }

    Loader {
        id: view
        anchors.fill: parent
        source: Screens.has(slot.screen) ? Qt.resolvedUrl(slot.screen + ".qml") : ""
        sourceComponent: Screens.has(slot.screen) ? undefined : placeholder
        onLoaded: if (slot.hasRefresh && item && item.hasOwnProperty("refresh"))
                      item.refresh = Qt.binding(() => slot.refresh)
    }

    Component {
        id: placeholder
        Page {
            objectName: "placeholder_" + slot.screen
            background: Rectangle { color: C.page }
            header: ToolBar {
                Material.background: C.page
                Material.elevation: 0
                Label {
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    text: slot.title
                    font.pixelSize: 22
                    font.bold: true
                    color: C.onSurface
                    verticalAlignment: Text.AlignVCenter
                }
            }
        }
    }
}
