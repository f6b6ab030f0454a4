/*
 * Shares text and files on a desktop that has no share sheet. Text goes to the system clipboard.
 * Files are copied into a folder the user picks through the FileDialogs facility, or opened with
 * their default program when no folder dialog can be shown. shareFiles asks for the folder first
 * and then calls saveCopy once per path, in order. saveCopy never overwrites a file: it numbers
 * the name until a free one is found.
 */
#include "platform/share.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

#include "platform/errors.h"
#include "platform/filedialogs.h"
#include "platform/platform.h"

namespace plat {

QCoro::Task<Shared> DesktopShareSheet::shareText(QString text, QString, QRect) {
    QClipboard *clip = QGuiApplication::clipboard();
    // Without a clipboard the share fails with a PlatformError instead of reporting success.
    if (!clip) throw PlatformError(QStringLiteral("share: no clipboard"));
    clip->setText(text);
    // Only copied is set and places stays empty; subject and origin are not used here.
    co_return Shared{true, {}};
}

QString DesktopShareSheet::saveCopy(const QString &source, const QString &folder) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) throw PlatformError(QStringLiteral("share: the file cannot be read"));
    const QFileInfo info(source);
    const QString stem = info.completeBaseName(), suffix = info.suffix();
    const QDir dir(folder);
    // NewOnly: a file that appears meanwhile is not replaced either, the next number is taken.
    for (int n = 1; n < 1000; ++n) {
        // For a source named report.tar.gz, completeBaseName is report.tar and suffix is gz. So n
        // = 1 tries report.tar.gz, n = 2 tries report.tar (2).gz, and so on up to n = 999. A
        // source with no suffix gets no trailing dot.
        const QString name = n == 1 ? info.fileName()
                                    : stem + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        QFile out(dir.filePath(name));
        if (out.exists()) continue;
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Opening fails when another process created the file after the exists() check; that
            // case moves on to the next number, and any other failure is an error.
            if (out.exists()) continue;
            throw PlatformError(QStringLiteral("share: the file could not be saved"));
        }
        // The whole source is read into memory at once; a short write or a failed flush removes
        // the partial copy so no truncated file remains.
        const QByteArray bytes = in.readAll();
        if (out.write(bytes) != bytes.size() || !out.flush()) {
            out.remove();
            throw PlatformError(QStringLiteral("share: the file could not be saved"));
        }
        out.close();
        return out.fileName();
    }
    // Reached only when all names from 1 to 999 are taken.
    throw PlatformError(QStringLiteral("share: the file could not be saved"));
}

QCoro::Task<Shared> DesktopShareSheet::shareFiles(QStringList paths, QString, QString, QRect, QString saveLabel) {
    auto *dialogs = Platform::i().get<FileDialogs>();
    std::optional<QString> folder;
    bool canAsk = dialogs != nullptr;
    if (canAsk) {
        try {
            // The dialog says what it does: the files are saved into the folder it shows.
            folder = co_await dialogs->pickFolder(saveLabel, saveLabel, {QStringLiteral("export"), {}});
        } catch (const PlatformError &) {
            // A dialog that fails is handled like having no dialog at all, so the files are opened
            // instead.
            canAsk = false;
        }
    }
    Shared done;
    if (!canAsk) {
        // No folder dialog on this desktop: open the file itself instead.
        for (const QString &p : paths)
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(p)))
                throw PlatformError(QStringLiteral("share: the file could not be opened"));
        // Nothing was copied, so places lists the original paths.
        done.places = paths;
        co_return done;
    }
    if (!folder) co_return done;  // the user closed the dialog
    // A copy that fails throws and leaves the copies already made; places collects the new paths
    // in the order of paths.
    for (const QString &p : paths) done.places << saveCopy(p, *folder);
    co_return done;
}

}  // namespace plat
