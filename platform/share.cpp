#include "platform/share.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QUrl>

#include "platform/errors.h"
#include "platform/filedialogs.h"
#include "platform/platform.h"

namespace plat {

QCoro::Task<> DesktopShareSheet::shareText(QString text, QString, QRect) {
    QClipboard *clip = QGuiApplication::clipboard();
    if (!clip) throw PlatformError(QStringLiteral("share: no clipboard"));
    clip->setText(text);
    co_return;
}

QCoro::Task<> DesktopShareSheet::shareFiles(QStringList paths, QString, QString subject, QRect) {
    auto *dialogs = Platform::i().get<FileDialogs>();
    std::optional<QString> folder;
    bool canAsk = dialogs != nullptr;
    if (canAsk) {
        try {
            folder = co_await dialogs->pickFolder(subject);
        } catch (const PlatformError &) {
            canAsk = false;
        }
    }
    if (!canAsk) {
        // No folder dialog on this desktop: open the file itself instead.
        for (const QString &p : paths)
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(p)))
                throw PlatformError(QStringLiteral("share: the file could not be opened"));
        co_return;
    }
    if (!folder) co_return;  // the user closed the dialog
    for (const QString &p : paths) {
        QFile in(p);
        if (!in.open(QIODevice::ReadOnly)) throw PlatformError(QStringLiteral("share: the file cannot be read"));
        QSaveFile out(QDir(*folder).filePath(QFileInfo(p).fileName()));
        if (!out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
            throw PlatformError(QStringLiteral("share: the file could not be saved"));
    }
}

}  // namespace plat
