import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tovimbra

// The interface root. Keyed by the interface language: a language change throws the whole
// interface away, navigation stack included, and builds it again from the first screen.
Item {
    id: app

    Component.onCompleted: AppRoot.installHooks()

    Connections {
        target: I18n
        function onLangChanged() {
            content.active = false
            content.active = true
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: frame
    }

    Component {
        id: frame
        // Desktop frame: content at most 720 wide, centred, over the low surface colour.
        Rectangle {
            color: app.Material.background
            LayoutMirroring.enabled: false

            StackView {
                id: nav
                width: Math.min(720, parent.width)
                height: parent.height
                anchors.horizontalCenter: parent.horizontalCenter

                function screenUrl(name) {
                    return Qt.resolvedUrl(name + ".qml")
                }
                function resetTo(name, props) {
                    nav.clear(StackView.Immediate)
                    nav.push(screenUrl(name), props || {}, StackView.Immediate)
                }

                Component.onCompleted: {
                    Navigator.attach(nav)
                    resetTo(AppRoot.firstScreen(), {})
                }
                Component.onDestruction: Navigator.detach(nav)

                Connections {
                    target: Navigator
                    function onResetRequested(screen, props) { nav.resetTo(screen, props) }
                    function onPushRequested(screen, props) { nav.push(nav.screenUrl(screen), props) }
                }
            }
        }
    }
}
