#include "platform/filedialogs.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QWindow>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>
#include <memory>

#include "platform/errors.h"

namespace plat {

namespace {
const char kDialogQml[] = R"QML(
import QtQuick
import QtQuick.Dialogs
FileDialog {
    id: d
    fileMode: FileDialog.OpenFiles
    signal ended(var files)
    onAccepted: d.ended(d.selectedFiles)
    onRejected: d.ended([])
}
)QML";

class Waiter : public QObject {
    Q_OBJECT
public:
    QStringList files;
public slots:
    void onEnded(const QVariant &picked) {
        for (const QVariant &v : picked.toList()) {
            const QUrl u = v.toUrl();
            // Only files on this machine can be read and sent.
            if (u.isLocalFile()) files.append(u.toLocalFile());
        }
        emit done();
    }
signals:
    void done();
};
}  // namespace

QCoro::Task<QStringList> QuickFileDialogs::openFiles(QString title) {
    auto waiter = std::make_unique<Waiter>();
    auto *engine = new QQmlEngine(waiter.get());
    QQmlComponent component(engine);
    component.setData(QByteArray(kDialogQml), QUrl(QStringLiteral("qrc:/open-files.qml")));
    // Qt's own dialog is drawn inside a window: the application's, over its content.
    QWindow *host = QGuiApplication::focusWindow();
    if (!host)
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) host = w;
    std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
        {{QStringLiteral("title"), title}, {QStringLiteral("parentWindow"), QVariant::fromValue(host)}}));
    if (!dialog) throw PlatformError(QStringLiteral("file dialog unavailable: ") + component.errorString());
    QObject::connect(dialog.get(), SIGNAL(ended(QVariant)), waiter.get(), SLOT(onEnded(QVariant)));
    QMetaObject::invokeMethod(dialog.get(), "open");
    co_await qCoro(waiter.get(), &Waiter::done);
    co_return QStringList(waiter->files);
}

}  // namespace plat

#include "filedialogs.moc"
