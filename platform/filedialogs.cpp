/*
 * Chooses files and folders in three ways: the desktop portal over D-Bus (outside Windows), widget
 * dialogs, and Qt Quick dialogs made from inline QML. DesktopFileDialogs tries the portal first.
 * Only when the portal throws a PlatformError does it turn to widget dialogs, where available, and
 * otherwise to Quick ones; a portal answer of nothing stays nothing. Each portal call is kept in a
 * shared list of open requests, so closeOpen() can drop them, and a dropped call then yields
 * nothing. The dark-appearance flag and the default start folder are process-wide helpers.
 */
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
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QScopeGuard>
#include <QTimer>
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
QCoro::Task<QList<PickedFile>> PortalFileDialogs::openFiles(QString, bool, FileChoice) {
    // Throwing sends DesktopFileDialogs to its other dialogs. The co_return is there only to make
    // the body a coroutine.
    throw PlatformError(QStringLiteral("file dialog: no desktop portal"));
    co_return {};
}

QCoro::Task<std::optional<QString>> PortalFileDialogs::pickFolder(QString, QString, FileChoice) {
    throw PlatformError(QStringLiteral("file dialog: no desktop portal"));
    co_return std::nullopt;
}

void PortalFileDialogs::closeOpen() {}
#else
namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");

// One open request of the portal: receives its Response signal, or is dropped.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // choose() treats any value but 0 as no choice; only a Response replaces it.
    uint code = 2;
    QVariantMap results;
    QString handle;          // the request's object path, once the portal has said it
    bool dropped = false;    // closed from here: whatever the portal says later is ignored

    // While the handle is still unknown, choose() sends the Close itself once the OpenFile call
    // returns and it sees `dropped`. If done fires while choose() still waits for that call,
    // choose() returns without ever waiting for done.
    void drop() {
        if (dropped) return;
        dropped = true;
        // Before the portal has answered the call, the request is closed when it does.
        if (!handle.isEmpty()) close();
        // The waiting call ends on the next turn, not inside whoever dropped it.
        QTimer::singleShot(0, this, &PortalRequest::done);
    }
    void close() {
        QDBusConnection::sessionBus().send(QDBusMessage::createMethodCall(kService, handle, kRequest, QStringLiteral("Close")));
    }
public slots:
    // Takes the portal's response code and results map; the chosen addresses are in the results
    // under "uris".
    void onResponse(uint response, const QVariantMap &r) {
        if (dropped) return;
        code = response;
        results = r;
        emit done();
    }
signals:
    void done();
};

// Opens the portal's file chooser and yields the chosen addresses; nothing when closed or
// dropped. The portal answers by a signal; the interface never waits for it.
QCoro::Task<std::optional<QStringList>> choose(QString title, bool multiple, bool directory,
                                               std::shared_ptr<PortalFileDialogs::Open> open,
                                               QString acceptLabel = {}) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) throw PlatformError(QStringLiteral("file dialog: no session bus"));
    // The request's object path is known in advance, so the answer cannot arrive before we
    // listen for it.
    const QString token = QStringLiteral("tovimbra%1").arg(QRandomGenerator::system()->generate());
    // The path holds the bus's unique name without its leading colon and with dots turned into
    // underscores: ":1.42" becomes "1_42".
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString expected = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    auto request = std::make_unique<PortalRequest>();
    open->append(request.get());
    // These scope guards take the request out of the shared list and stop listening on every path
    // in `listened` when the coroutine ends, whether by return or by throw.
    const auto forget = qScopeGuard([&] { open->removeAll(request.get()); });
    QStringList listened{expected};
    bus.connect(kService, expected, kRequest, QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
    const auto unlisten = qScopeGuard([&] {
        for (const QString &path : listened)
            bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
    });
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.FileChooser"),
                                                       QStringLiteral("OpenFile"));
    QVariantMap options{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("multiple"), multiple},
                        {QStringLiteral("directory"), directory}};
    if (!acceptLabel.isEmpty()) options.insert(QStringLiteral("accept_label"), acceptLabel);
    // An empty parent-window identifier, then the title, then the options.
    call << QString() << title << options;
    // Asynchronous, with a limit of 10 seconds. When the reply is already in, the wait is skipped,
    // since finished would not fire again.
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, 10000));
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw PlatformError(QStringLiteral("file dialog: ") + reply.errorMessage());
    // Older portals name the request otherwise.
    const QString handle = reply.arguments().isEmpty() ? expected
                                                       : qdbus_cast<QDBusObjectPath>(reply.arguments().first()).path();
    // An empty or root path means no request was made, so there is nothing to wait for.
    if (handle.isEmpty() || handle == QLatin1String("/")) co_return std::nullopt;
    request->handle = handle;
    // A drop that came while the call was pending could not send Close without the handle, so it
    // is sent now.
    if (request->dropped) {
        request->close();
        co_return std::nullopt;
    }
    // When the portal reports a different path, listening starts on that path as well.
    if (handle != expected) {
        listened << handle;
        bus.connect(kService, handle, kRequest, QStringLiteral("Response"), request.get(), SLOT(onResponse(uint, QVariantMap)));
    }
    // Resumes on a Response or on the done that drop() emits later.
    co_await qCoro(request.get(), &PortalRequest::done);
    if (request->dropped || request->code != 0) co_return std::nullopt;  // dropped, closed or cancelled
    co_return request->results.value(QStringLiteral("uris")).toStringList();
}
}  // namespace

void PortalFileDialogs::closeOpen() {
    // Works on a copy of the shared list. Entries that give no PortalRequest are skipped.
    const Open open = *m_open;
    for (const auto &o : open)
        if (auto *request = qobject_cast<PortalRequest *>(o.data())) request->drop();
}

QCoro::Task<QList<PickedFile>> PortalFileDialogs::openFiles(QString title, bool multiple, FileChoice) {
    QList<PickedFile> out;
    const auto uris = co_await choose(title, multiple, false, m_open);
    if (!uris) co_return out;
    for (const QString &u : *uris) {
        const QUrl url(u);
        // An address that is not local keeps its file name and gets an empty path.
        out.append({url.fileName(), url.isLocalFile() ? url.toLocalFile() : QString()});
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> PortalFileDialogs::pickFolder(QString title, QString acceptLabel, FileChoice) {
    const auto uris = co_await choose(title, false, true, m_open, acceptLabel);
    // Only a local folder counts; a remote address yields nothing.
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


// Collects the addresses that QML's ended signal passes as a list variant, then signals done. An
// empty list means the dialog was rejected.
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
    // The engine belongs to the waiter, which is declared before the dialog, so the dialog is
    // destroyed before the engine that made it.
    auto *engine = new QQmlEngine(waiter.get());
    QQmlComponent component(engine);
    component.setData(QByteArray(kQuickDialogQml), QUrl(QStringLiteral("qrc:/choose-files.qml")));
    // The parent is the focused window; failing that, the last visible top-level window; failing
    // that, none.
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
         {QStringLiteral("startFolder"), QUrl::fromLocalFile(defaultDialogFolder())}}));
    if (!dialog) throw PlatformError(QStringLiteral("file dialog unavailable: ") + component.errorString());
    QObject::connect(dialog.get(), SIGNAL(ended(QVariant)), waiter.get(), SLOT(onEnded(QVariant)));
    // open() is a QML function, so it is invoked by name.
    QMetaObject::invokeMethod(dialog.get(), "open");
    co_await qCoro(waiter.get(), &QuickWaiter::done);
    // The addresses are copied out before the waiter and its engine are destroyed as the coroutine
    // ends.
    co_return QList<QUrl>(waiter->urls);
}
}  // namespace

QCoro::Task<QList<PickedFile>> QuickFileDialogs::openFiles(QString title, bool multiple, FileChoice) {
    QList<PickedFile> out;
    for (const QUrl &url : co_await quickChoose(title, multiple, false))
        out.append({url.fileName(), url.isLocalFile() ? url.toLocalFile() : QString()});
    co_return out;
}

QCoro::Task<std::optional<QString>> QuickFileDialogs::pickFolder(QString title, QString acceptLabel, FileChoice) {
    const QList<QUrl> urls = co_await quickChoose(title, false, true, acceptLabel);
    if (urls.isEmpty() || !urls.first().isLocalFile()) co_return std::nullopt;
    co_return urls.first().toLocalFile();
}

QCoro::Task<QList<PickedFile>> DesktopFileDialogs::openFiles(QString title, bool multiple, FileChoice choice) {
    // `portal` turns false only when the portal throws. Outside Windows, widget dialogs come next
    // when they are available, and Qt Quick's dialogs otherwise; on Windows that always means
    // Quick.
    bool portal = true;
    try {
        co_return co_await m_portal.openFiles(title, multiple, choice);
    } catch (const PlatformError &) {
        portal = false;  // no portal on this desktop
    }
#ifndef Q_OS_WIN
    if (!portal && WidgetFileDialogs::available()) co_return co_await m_widgets.openFiles(title, multiple, choice);
#endif
    if (!portal) co_return co_await m_quick.openFiles(title, multiple, choice);
    co_return {};
}

QCoro::Task<std::optional<QString>> DesktopFileDialogs::pickFolder(QString title, QString acceptLabel, FileChoice choice) {
    bool portal = true;
    try {
        co_return co_await m_portal.pickFolder(title, acceptLabel, choice);
    } catch (const PlatformError &) {
        portal = false;
    }
#ifndef Q_OS_WIN
    if (!portal && WidgetFileDialogs::available())
        co_return co_await m_widgets.pickFolder(title, acceptLabel, choice);
#endif
    if (!portal) co_return co_await m_quick.pickFolder(title, acceptLabel, choice);
    co_return std::nullopt;
}

// Only portal requests and widget dialogs are closed from here; an open Quick dialog is left as it
// is.
void DesktopFileDialogs::closeOpen() {
    m_portal.closeOpen();
#ifndef Q_OS_WIN
    m_widgets.closeOpen();
#endif
}

namespace {
// A process-wide flag, set by setDarkAppearance() and read back by darkAppearance().
bool g_dark = false;
}

// Documents when the system names such a folder and it exists as a folder; otherwise the home
// folder.
QString defaultDialogFolder() {
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath();
}

void FileDialogs::setDarkAppearance(bool dark) { g_dark = dark; }
bool FileDialogs::darkAppearance() { return g_dark; }

}  // namespace plat

#include "filedialogs.moc"
