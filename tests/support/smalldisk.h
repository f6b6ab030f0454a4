#pragma once
// A small file system of the test's own (tmpfs; tests run as root), to fill up and free again.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/mount.h>

namespace smalldisk {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes) {
        if (!m_dir.isValid()) return;
        const QByteArray opts = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("tstdisk", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, opts.constData()) == 0;
    }
    ~SmallDisk() {
        if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    // Takes every byte that is left (the file system then refuses any write).
    void fill() {
        QFile f(m_dir.filePath(QStringLiteral(".filler")));
        if (!f.open(QIODevice::Append | QIODevice::Unbuffered)) return;
        const QByteArray block(65536, 'x');
        while (f.write(block) > 0) {
        }
        while (f.write("x", 1) == 1) {
        }
    }
    void free() { QFile::remove(m_dir.filePath(QStringLiteral(".filler"))); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

}  // namespace smalldisk
