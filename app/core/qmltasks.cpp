// Screens hand their awaited actions to QML as tasks with then(), which the asynchronous
// buttons wait on; QML must know that type before the first view loads.
#include <QCoreApplication>
#include <QCoroQml>

namespace {
void registerQmlTasks() { QCoro::Qml::registerTypes(); }
}  // namespace
Q_COREAPP_STARTUP_FUNCTION(registerQmlTasks)
