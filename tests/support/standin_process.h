#pragma once
// The stand-in backend program (bin/devserver) in a child process on a free loopback port,
// for cases where this process must hold only the client (memory figures) or the program's
// own routes are under test.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

namespace testenv {

class StandinProcess {
public:
    // exe: the program; by default bin/devserver beside this program's folder.
    explicit StandinProcess(QString exe = {}) {
        if (exe.isEmpty()) exe = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/devserver");
        if (!QFile::exists(exe)) exe = QCoreApplication::applicationDirPath() + QStringLiteral("/devserver");
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(exe, {QStringLiteral("--port"), QStringLiteral("0")});
        if (!m_proc.waitForStarted()) return;
        // The first line names the address: "devserver: stand-in backend on http://127.0.0.1:N".
        while (!m_proc.canReadLine() && m_proc.state() == QProcess::Running) m_proc.waitForReadyRead(20000);
        const QByteArray line = m_proc.readLine();
        if (line.contains("stand-in backend on ")) m_origin = QString::fromUtf8(line.split(' ').last()).trimmed();
    }
    ~StandinProcess() {
        m_proc.terminate();
        if (!m_proc.waitForFinished(5000)) m_proc.kill();
        m_proc.waitForFinished();
    }
    StandinProcess(const StandinProcess &) = delete;
    StandinProcess &operator=(const StandinProcess &) = delete;

    // Empty when the program could not be started.
    QString origin() const { return m_origin; }

private:
    QProcess m_proc;
    QString m_origin;
};

}  // namespace testenv
