#include "platform/filedialogs.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrl>

#include "platform/errors.h"

namespace plat {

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
QCoro::Task<std::optional<QStringList>> choose(QString title, bool multiple, bool directory) {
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

QCoro::Task<std::optional<QString>> PortalFileDialogs::pickFolder(QString title) {
    const auto uris = co_await choose(title, false, true);
    if (!uris || uris->isEmpty()) co_return std::nullopt;
    const QUrl url(uris->first());
    if (!url.isLocalFile()) co_return std::nullopt;
    co_return url.toLocalFile();
}

}  // namespace plat

#include "filedialogs.moc"
