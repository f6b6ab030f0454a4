#include "platform/audiocapture.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/errors.h"

// The folders of temporary audio. Kept apart from the recorder itself, which lives in the
// audio module (FFmpeg, speexdsp) that is loaded only when something records.
namespace plat {

namespace {
// Creates (or accepts) a folder that only this user can enter; refuses links and folders of
// other users, so nothing planted can redirect the files.
void ensurePrivateDir(const QString &path) {
#ifdef Q_OS_WIN
    // Under the user's own temporary folder, which other users cannot enter.
    if (!QDir().mkpath(path)) throw PlatformError(QStringLiteral("audio: cannot create the folder"));
#else
    const QByteArray p = QFile::encodeName(path);
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        throw PlatformError(QStringLiteral("audio: cannot create the folder"));
    struct stat st {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        throw PlatformError(QStringLiteral("audio: the folder is not safe"));
    if ((st.st_mode & 0777) != 0700 && ::chmod(p.constData(), 0700) != 0)
        throw PlatformError(QStringLiteral("audio: the folder is not safe"));
#endif
}
}  // namespace

QString privateAudioDir() {
    QString temp = QDir::tempPath();
#ifdef Q_OS_WIN
    const QString dir = temp + QStringLiteral("/tovimbra");
#else
    const QString dir = temp + QStringLiteral("/tovimbra-") + QString::number(::getuid());
#endif
    ensurePrivateDir(dir);
    return dir;
}

QString privateSubdir(const QString &name) {
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
        throw PlatformError(QStringLiteral("audio: refused folder name"));
    const QString dir = privateAudioDir() + QLatin1Char('/') + name;
    ensurePrivateDir(dir);
    return dir;
}

}  // namespace plat
