// The chunk files the encoding pipeline writes: a whole file keeps what the backend and the
// player read (AAC-LC, 44.1 kHz, one channel, 64 kbit/s, its exact length); a file cut at any
// byte, or left as a crash leaves it, decodes up to about a second before the cut; and a full
// disk loses nothing while memory holds the audio, leaves no empty file, and completes the
// files in order once it has room again.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "platform/audiocapture.h"
#include "platform/chunkrepair.h"
#include "platform/errors.h"
#include "support/audiotools.h"
#include "support/smalldisk.h"

namespace {
constexpr qint64 kRate = 44100;

plat::AudioSettings settings() { return plat::AudioSettings{}; }

// Pushes that many seconds of the chirp in 100 ms blocks, as the sound server delivers them.
void pushSeconds(plat::PcmPipeline &p, audiotools::Chirp &chirp, double seconds) {
    const qint64 total = qint64(seconds * kRate);
    for (qint64 done = 0; done < total; done += kRate / 10) {
        const auto block = chirp.next(std::min<qint64>(kRate / 10, total - done));
        p.push(block.data(), qsizetype(block.size()));
    }
}

double decodedSeconds(const QString &path) { return double(audiotools::decode(path).size()) / double(kRate); }

bool copyPrefix(const QString &from, const QString &to, qint64 bytes) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    return out.write(in.read(bytes)) == bytes;
}
}  // namespace

class TstChunkFiles : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    QString whole;  // a 30 s chunk, made once
    QString live;   // the same while it was written, as a crash leaves it, at 29.9 s
    double liveSeconds = 0;  // what that holds: all but the fragment being gathered

private slots:
    void initTestCase() {
        QVERIFY(tmp.isValid());
        whole = tmp.filePath(QStringLiteral("c0.m4a"));
        plat::PcmPipeline p(settings());
        audiotools::Chirp chirp;
        live = tmp.filePath(QStringLiteral("live.m4a"));
        p.openFile(whole);
        pushSeconds(p, chirp, 29.9);
        QVERIFY(QFile::copy(whole, live));
        pushSeconds(p, chirp, 0.1);
        QCOMPARE(p.closeFile(), std::optional<QString>(whole));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"c0.m4a", "live.m4a"}));
        liveSeconds = decodedSeconds(live);
        QVERIFY2(liveSeconds > 28.7 && liveSeconds <= 29.95, qPrintable(QString::number(liveSeconds)));
    }

    void wholeChunkKeepsItsForm() {
        const auto probe = audiotools::probe(whole);
        QVERIFY(probe.ok);
        QCOMPARE(probe.codec, QStringLiteral("aac"));
        QCOMPARE(probe.profile, QStringLiteral("LC"));
        QCOMPARE(probe.sampleRate, 44100);
        QCOMPARE(probe.channels, 1);
        QVERIFY2(std::abs(probe.bitRate - 64000) <= 64000 * 5 / 100, qPrintable(QString::number(probe.bitRate)));
        QVERIFY2(std::abs(probe.duration - 30.0) < 0.03, qPrintable(QString::number(probe.duration)));
        // The whole file, headers included, is the rate asked for.
        const double kbits = double(QFileInfo(whole).size()) * 8.0 / 30.0 / 1000.0;
        QVERIFY2(kbits > 60.8 && kbits < 67.2, qPrintable(QString::number(kbits)));
        // Exactly what went in, no encoder priming in front: chunks join without a gap.
        const qint64 decoded = qint64(audiotools::decode(whole).size());
        QVERIFY2(decoded >= 30 * kRate && decoded <= 30 * kRate + 1024, qPrintable(QString::number(decoded)));
        // A whole file needs no repair and is left as it is.
        const qint64 size = QFileInfo(whole).size();
        QCOMPARE(plat::keepWholeFragments(whole), size);
        QCOMPARE(QFileInfo(whole).size(), size);
    }

    // A chunk cut while it was written (a crash, a power cut), at random bytes (a seeded
    // table), and kept to its whole fragments as a cut file is before it is sent: it decodes up
    // to within a second of the cut. (As cut, a file that ends inside a fragment's head is
    // refused whole by the demuxer.)
    void cutChunkDecodesToItsCut_data() {
        QTest::addColumn<qint64>("cut");
        const qint64 size = QFileInfo(live).size();
        QRandomGenerator rng(38);
        for (int i = 0; i < 6; ++i) {
            const qint64 cut = 9000 + qint64(rng.bounded(quint64(size - 9000)));
            QTest::addRow("byte %lld", cut) << cut;
        }
        QTest::addRow("last byte missing") << size - 1;
        // Inside the head (moof) of the twentieth fragment.
        QFile f(live);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray m4a = f.readAll();
        qint64 at = 0;
        for (int moofs = 0; at + 8 <= m4a.size(); at += qFromBigEndian<quint32>(m4a.constData() + at))
            if (m4a.mid(at + 4, 4) == "moof" && ++moofs == 20) break;
        QVERIFY(at + 8 <= m4a.size());
        QTest::addRow("inside a fragment head") << at + 60;
    }
    void cutChunkDecodesToItsCut() {
        QFETCH(qint64, cut);
        const qint64 size = QFileInfo(live).size();
        const QString part = tmp.filePath(QStringLiteral("cut.m4a"));
        QVERIFY(copyPrefix(live, part, cut));
        const qint64 kept = plat::keepWholeFragments(part);
        QVERIFY(kept > 0 && kept <= cut);
        QCOMPARE(QFileInfo(part).size(), kept);
        // The audio runs at an even rate through the file: the cut's place in time.
        const double at = liveSeconds * double(cut) / double(size);
        const double got = decodedSeconds(part);
        QVERIFY2(got > at - 1.2 && got < at + 0.3, qPrintable(QStringLiteral("%1 s decoded, cut at %2 s").arg(got).arg(at)));
        const auto probe = audiotools::probe(part);
        QCOMPARE(probe.codec, QStringLiteral("aac"));
        QCOMPARE(probe.sampleRate, 44100);
    }

    // Cut inside its header, a file holds nothing to keep.
    void cutHeaderIsNothing() {
        const QString part = tmp.filePath(QStringLiteral("head.m4a"));
        QVERIFY(copyPrefix(live, part, 300));
        QCOMPARE(plat::keepWholeFragments(part), -1);
        QCOMPARE(plat::keepWholeFragments(tmp.filePath(QStringLiteral("absent.m4a"))), -1);
    }

    // A file still being written, as a killed program leaves it, holds all but the last second.
    void openFileSurvivesACrash() {
        const QString path = tmp.filePath(QStringLiteral("open.m4a"));
        const QString copy = tmp.filePath(QStringLiteral("left.m4a"));
        plat::PcmPipeline p(settings());
        audiotools::Chirp chirp;
        p.openFile(path);
        pushSeconds(p, chirp, 12.5);
        QVERIFY(QFile::copy(path, copy));
        const double got = decodedSeconds(copy);
        QVERIFY2(got > 11.3 && got <= 12.5, qPrintable(QStringLiteral("%1 s of 12.5 s").arg(got)));
    }

    // The disk fills while a file is written, a rotation follows, then the disk has room again.
    void fullDiskHoldsTheAudio() {
        smalldisk::SmallDisk disk(2 * 1024 * 1024);
        if (!disk.mounted()) QSKIP("cannot mount a small file system here");
        const QString a = disk.path() + QStringLiteral("/c0.m4a"), b = disk.path() + QStringLiteral("/c1.m4a");
        {
            plat::PcmPipeline p(settings());
            audiotools::Chirp chirp;
            p.openFile(a);
            pushSeconds(p, chirp, 5.0);
            QVERIFY(!p.diskFull());
            disk.fill();
            const qint64 onDisk = QFileInfo(a).size();
            pushSeconds(p, chirp, 10.0);
            QVERIFY(p.diskFull());
            QVERIFY(p.heldBytes() > 60000);
            // Only the page the file already had took more; what reached the disk decodes.
            QVERIFY(QFileInfo(a).size() <= onDisk + 4096);
            QVERIFY(decodedSeconds(a) > 3.5);
            // The rotation: the old file waits, the new one opens all the same.
            QCOMPARE(p.closeFile(), std::nullopt);
            QVERIFY(p.lastFileHeld());
            QCOMPARE(p.heldFiles(), QStringList{a});
            p.openFile(b);
            pushSeconds(p, chirp, 5.0);
            QCOMPARE(p.takeCompleted(), QStringList());
            disk.free();
            pushSeconds(p, chirp, 0.2);
            QCOMPARE(p.takeCompleted(), QStringList{a});
            QVERIFY(!p.diskFull());
            QVERIFY(p.heldFiles().isEmpty());
            pushSeconds(p, chirp, 4.8);
            QCOMPARE(p.closeFile(), std::optional<QString>(b));
        }
        // Nothing was lost: 15 s and 10 s, every byte of them decodes.
        QVERIFY2(std::abs(decodedSeconds(a) - 15.0) < 0.05, qPrintable(QString::number(decodedSeconds(a))));
        QVERIFY2(std::abs(decodedSeconds(b) - 10.0) < 0.05, qPrintable(QString::number(decodedSeconds(b))));
        QCOMPARE(audiotools::probe(a).codec, QStringLiteral("aac"));
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files), (QStringList{"c0.m4a", "c1.m4a"}));
    }

    // Past what memory may hold the open file ends; no new file is made (not even an empty
    // one) until the disk takes what waits; a file never completed is not left as a stub.
    void fullDiskBeyondTheBound() {
        smalldisk::SmallDisk disk(1024 * 1024);
        if (!disk.mounted()) QSKIP("cannot mount a small file system here");
        const QString a = disk.path() + QStringLiteral("/c0.m4a"), b = disk.path() + QStringLiteral("/c1.m4a"),
                      c = disk.path() + QStringLiteral("/c2.m4a");
        plat::PcmPipeline p(settings());
        p.setHeldLimit(40000);
        audiotools::Chirp chirp;
        p.openFile(a);
        pushSeconds(p, chirp, 2.0);
        disk.fill();
        pushSeconds(p, chirp, 8.0);
        QVERIFY(p.overflowed());
        QVERIFY(!p.hasFile());
        QVERIFY_THROWS_EXCEPTION(plat::PlatformError, p.openFile(b));
        QVERIFY(!QFileInfo::exists(b));
        disk.free();
        p.openFile(c);
        QCOMPARE(p.takeCompleted(), QStringList{a});
        // The audio up to the bound: about 5 s at 8 kB a second.
        const double kept = decodedSeconds(a);
        QVERIFY2(kept > 4.0 && kept < 8.0, qPrintable(QString::number(kept)));
        // A file whose header never reached the disk is not left behind.
        disk.fill();
        {
            plat::PcmPipeline q(settings());
            q.openFile(disk.path() + QStringLiteral("/c9.m4a"));
            pushSeconds(q, chirp, 0.5);
        }
        QVERIFY(!QFileInfo::exists(disk.path() + QStringLiteral("/c9.m4a")));
    }
};

QTEST_GUILESS_MAIN(TstChunkFiles)
#include "tst_chunkfiles.moc"
