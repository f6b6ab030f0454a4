#pragma once
// How long the real client went without answering a screen reader (a thread of its own asks
// its accessible root for its name over and over; a call that gets no answer within 0.8 s
// counts as silence), and how much memory it took.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <thread>

#include "support/atspi.h"

namespace testenv {

// Keeps the longest time between two answers from the start.
class FreezeProbe {
public:
    explicit FreezeProbe(const atspi::Ref &app) : m_app(app) {
        m_thread = std::thread([this] { run(); });
    }
    ~FreezeProbe() { stop(); }
    void stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }
    qint64 longestSilenceMs() const { return m_longest; }
    // When the longest silence ended, in ms from the probe's start.
    qint64 longestEndedAtMs() const { return m_longestAt; }
    int answers() const { return m_answers; }

private:
    void run() {
        QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("TOVIMBRA_TEST_A11Y_BUS"), "tst-probe");
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        while (!m_stop) {
            QDBusMessage msg = QDBusMessage::createMethodCall(m_app.service, m_app.path,
                                                              "org.freedesktop.DBus.Properties", "Get");
            msg << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("Name");
            const QDBusMessage reply = bus.call(msg, QDBus::Block, 800);
            const qint64 now = clock.elapsed();
            if (now - last > m_longest) {  // silent so far, or until this answer
                m_longest = now - last;
                m_longestAt = now;
            }
            if (reply.type() == QDBusMessage::ReplyMessage) {
                ++m_answers;
                last = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        bus = QDBusConnection(QString());
        QDBusConnection::disconnectFromBus("tst-probe");
    }

    atspi::Ref m_app;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_longest{0}, m_longestAt{0};
    std::atomic<int> m_answers{0};
};

// The process's peak resident memory in KiB (-1 when it cannot be read).
inline long peakResidentKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

}  // namespace testenv
