#include "platform/filedialogs.h"

#include <QCoroSignal>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QWindow>
#include <memory>
#ifndef Q_OS_WIN
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#endif
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QUrl>

#include "platform/errors.h"

namespace plat {

#ifdef Q_OS_WIN
// Windows has no desktop portal; Qt Quick's dialogs are the system's own there.
QCoro::Task<QList<PickedFile>> PortalFileDialogs::openFiles(QString, bool) {
    throw PlatformError(QStringLiteral("file dialog: no desktop portal"));
    co_return {};
}

QCoro::Task<std::optional<QString>> PortalFileDialogs::pickFolder(QString, QString) {
    throw PlatformError(QStringLiteral("file dialog: no desktop portal"));
    co_return std::nullopt;
}
#else
namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Receives the portal's Response signal for one request.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    uint code = 2;
    QVariantMap results;
public slots:
    void onResponse(uint response, const QVariantMap &r) {
        code = response;
        results = r;
        emit done();
    }
signals:
    void done();
};

// Opens the portal's file chooser and yields the chosen addresses; nothing when closed.
QCoro::Task<std::optional<QStringList>> choose(QString title, bool multiple, bool directory, QString acceptLabel = {}) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw PlatformError(QStringLiteral("file dialog: no session bus"));
    // The request's object path is known in advance, so the answer cannot arrive before we
    // listen for it.
    const QString token = QStringLiteral("tovimbra%1").arg(QRandomGenerator::system()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString handle = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    PortalRequest request;
    bus.connect(kService, handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                &request, SLOT(onResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                       QStringLiteral("OpenFile"));
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("multiple"), multiple},
                        {QStringLiteral("directory"), directory}};
    if (!acceptLabel.isEmpty()) options.insert(QStringLiteral("accept_label"), acceptLabel);
    call << QString() << title << options;
    const QDBusMessage reply = bus.call(call, QDBus::Block, 10000);
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformError(QStringLiteral("file dialog: ") + reply.errorMessage());
    co_await qCoro(&request, &PortalRequest::done);
    bus.disconnect(kService, handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                   &request, SLOT(onResponse(uint, QVariantMap)));
    if (request.code != 0) co_return std::nullopt;  // closed or cancelled
    co_return request.results.value(QStringLiteral("uris")).toStringList();
}
}  // namespace

QCoro::Task<QList<PickedFile>> PortalFileDialogs::openFiles(QString title, bool multiple) {
    QList<PickedFile> out;
    const auto uris = co_await choose(title, multiple, false);
    if (!uris) co_return out;
    for (const QString &u : *uris) {
        const QUrl url(u);
        out.append({url.fileName(), url.isLocalFile() ? url.toLocalFile() : QString()});
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> PortalFileDialogs::pickFolder(QString title, QString acceptLabel) {
    const auto uris = co_await choose(title, false, true, acceptLabel);
    if (!uris || uris->isEmpty()) co_return std::nullopt;
    const QUrl url(uris->first());
    if (!url.isLocalFile()) co_return std::nullopt;
    co_return url.toLocalFile();
}
#endif


namespace {
// Qt Quick's dialog in the application's window; `ended` carries the chosen addresses.
const char kQuickDialogQml[] = R"QML(
import QtQuick
import QtQuick.Dialogs
Item {
    id: d
    property string title
    property var parentWindow
    property bool multiple
    property bool folder
    property string acceptLabel
    property url startFolder
    signal ended(var urls)
    function open() { (d.folder ? folderDialog : fileDialog).open() }
    FileDialog {
        id: fileDialog
        title: d.title
        parentWindow: d.parentWindow
        fileMode: d.multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        onAccepted: d.ended(selectedFiles)
        onRejected: d.ended([])
    }
    FolderDialog {
        id: folderDialog
        title: d.title
        parentWindow: d.parentWindow
        acceptLabel: d.acceptLabel
        currentFolder: d.startFolder
        // The folder the dialog shows: its list highlights a subfolder of it from the start,
        // and that one is what the dialog would call selected.
        onAccepted: d.ended([currentFolder])
        onRejected: d.ended([])
    }
}
)QML";

// Where the dialog opens: the user's documents folder, else the home folder (not the working
// folder the program happened to be started in).
QString startFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

class QuickWaiter : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void onEnded(const QVariant &picked) {
        for (const QVariant &v : picked.toList()) urls.append(v.toUrl());
        emit done();
    }
signals:
    void done();
};

QCoro::Task<QList<QUrl>> quickChoose(QString title, bool multiple, bool folder, QString acceptLabel = {}) {
    auto waiter = std::make_unique<QuickWaiter>();
    auto *engine = new QQmlEngine(waiter.get());
    QQmlComponent component(engine);
    component.setData(QByteArray(kQuickDialogQml), QUrl(QStringLiteral("qrc:/choose-files.qml")));
    QWindow *host = QGuiApplication::focusWindow();
    if (!host)
        for (QWindow *w : QGuiApplication::topLevelWindows())
            if (w->isVisible()) host = w;
    std::unique_ptr<QObject> dialog(component.createWithInitialProperties(
        {{QStringLiteral("title"), title},
         {QStringLiteral("parentWindow"), QVariant::fromValue(host)},
         {QStringLiteral("multiple"), multiple},
         {QStringLiteral("folder"), folder},
         {QStringLiteral("acceptLabel"), acceptLabel},
         {QStringLiteral("startFolder"), QUrl::fromLocalFile(startFolder())}}));
    if (!dialog) throw PlatformError(QStringLiteral("file dialog unavailable: ") + component.errorString());
    QObject::connect(dialog.get(), SIGNAL(ended(QVariant)), waiter.get(), SLOT(onEnded(QVariant)));
    QMetaObject::invokeMethod(dialog.get(), "open");
    co_await qCoro(waiter.get(), &QuickWaiter::done);
    co_return QList<QUrl>(waiter->urls);
}
}  // namespace

QCoro::Task<QList<PickedFile>> QuickFileDialogs::openFiles(QString title, bool multiple) {
    QList<PickedFile> out;
    for (const QUrl &url : co_await quickChoose(title, multiple, false))
        out.append({url.fileName(), url.isLocalFile() ? url.toLocalFile() : QString()});
    co_return out;
}

QCoro::Task<std::optional<QString>> QuickFileDialogs::pickFolder(QString title, QString acceptLabel) {
    const QList<QUrl> urls = co_await quickChoose(title, false, true, acceptLabel);
    if (urls.isEmpty() || !urls.first().isLocalFile()) co_return std::nullopt;
    co_return urls.first().toLocalFile();
}

QCoro::Task<QList<PickedFile>> DesktopFileDialogs::openFiles(QString title, bool multiple) {
    bool portal = true;
    try {
        co_return co_await m_portal.openFiles(title, multiple);
    } catch (const PlatformError &) {
        portal = false;  // no portal on this desktop
    }
    if (!portal) co_return co_await m_quick.openFiles(title, multiple);
    co_return {};
}

QCoro::Task<std::optional<QString>> DesktopFileDialogs::pickFolder(QString title, QString acceptLabel) {
    bool portal = true;
    try {
        co_return co_await m_portal.pickFolder(title, acceptLabel);
    } catch (const PlatformError &) {
        portal = false;
    }
    if (!portal) co_return co_await m_quick.pickFolder(title, acceptLabel);
    co_return std::nullopt;
}

}  // namespace plat

#include "filedialogs.moc"
