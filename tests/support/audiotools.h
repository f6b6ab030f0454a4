#pragma once
// Reading back the audio a test made: ffprobe's view of a file and its decoded samples; and
// recordings for a player to fetch, sound or crafted.
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QString>
#include <QStringList>
#include <cmath>
#include <vector>

namespace audiotools {

// A chirp from 300 to 3000 Hz and back every 2 s whose phase runs on from one block to the
// next: no two nearby stretches look alike, so joins and cuts can be placed.
class Chirp {
public:
    std::vector<qint16> next(qint64 count) {
        std::vector<qint16> block(static_cast<size_t>(count));
        for (qint64 i = 0; i < count; ++i, ++m_n) {
            const double t = double(m_n % 88200) / 44100.0;
            const double f = t < 1.0 ? 300.0 + 2700.0 * t : 3000.0 - 2700.0 * (t - 1.0);
            m_phase += 2.0 * M_PI * f / 44100.0;
            if (m_phase > 2.0 * M_PI) m_phase -= 2.0 * M_PI;
            block[size_t(i)] = qint16(std::lround(12000.0 * std::sin(m_phase)));
        }
        return block;
    }

private:
    double m_phase = 0;
    qint64 m_n = 0;
};

struct Probe {
    QString codec, profile;
    int sampleRate = 0, channels = 0;
    double duration = 0;
    qint64 bitRate = 0;
    bool ok = false;
};

inline Probe probe(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_name,profile,sample_rate,channels,bit_rate:format=duration"),
             QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1"), path});
    p.waitForFinished(30000);
    Probe out;
    for (const QString &line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QString key = line.section(QLatin1Char('='), 0, 0), value = line.section(QLatin1Char('='), 1);
        if (key == QLatin1String("codec_name")) out.codec = value;
        if (key == QLatin1String("profile")) out.profile = value;
        if (key == QLatin1String("sample_rate")) out.sampleRate = value.toInt();
        if (key == QLatin1String("channels")) out.channels = value.toInt();
        if (key == QLatin1String("bit_rate")) out.bitRate = value.toLongLong();
        if (key == QLatin1String("duration")) out.duration = value.toDouble();
    }
    out.ok = p.exitCode() == 0 && !out.codec.isEmpty();
    return out;
}

// The file decoded to 16-bit mono samples at 44.1 kHz.
inline std::vector<qint16> decode(const QString &path) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                       QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-ac"),
                                       QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"),
                                       QStringLiteral("-")});
    p.waitForFinished(60000);
    const QByteArray raw = p.readAllStandardOutput();
    std::vector<qint16> out(size_t(raw.size() / 2));
    memcpy(out.data(), raw.constData(), out.size() * 2);
    return out;
}

// A tone of that many seconds as AAC-LC at 64 kbit/s in .m4a (the ipod muxer, as the recorder
// writes them); empty when ffmpeg could not make it.
inline QByteArray toneM4a(int seconds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tone.m4a"));
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                       QStringLiteral("-i"), QStringLiteral("sine=f=440:d=%1").arg(seconds), QStringLiteral("-ac"),
                                       QStringLiteral("1"), QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-c:a"),
                                       QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"), QStringLiteral("-f"),
                                       QStringLiteral("ipod"), path});
    p.waitForFinished(60000);
    QFile f(path);
    return p.exitCode() == 0 && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The first box of that type at each step of `path` inside m4a: its offset and size, or -1.
inline std::pair<qsizetype, qsizetype> findBox(const QByteArray &m4a, const QList<QByteArray> &path) {
    qsizetype at = 0, end = m4a.size();
    for (qsizetype step = 0; step < path.size(); ++step) {
        bool found = false;
        while (at + 8 <= end) {
            const qsizetype size = qFromBigEndian<quint32>(m4a.constData() + at);
            if (size < 8 || at + size > end) return {-1, -1};
            if (m4a.mid(at + 4, 4) == path[step]) {
                found = true;
                if (step + 1 == path.size()) return {at, size};
                end = at + size;
                at += 8;
                break;
            }
            at += size;
        }
        if (!found) return {-1, -1};
    }
    return {-1, -1};
}

// The same recording, of the same size, with its sample table claiming `samples` samples of one
// byte each, all in one chunk: libavformat builds an index entry for each. Empty when the file
// is not laid out as expected.
inline QByteArray claimingSamples(QByteArray m4a, quint32 samples) {
    const QList<QByteArray> stbl{"moov", "trak", "mdia", "minf", "stbl"};
    const auto [stsz, stszSize] = findBox(m4a, stbl + QList<QByteArray>{"stsz"});
    const auto [stsc, stscSize] = findBox(m4a, stbl + QList<QByteArray>{"stsc"});
    if (stsz < 0 || stsc < 0 || stszSize < 20 + 8 || stscSize != 28) return {};
    auto put = [&m4a](qsizetype at, quint32 v) { qToBigEndian(v, m4a.data() + at); };
    // stsz: version and flags, one byte per sample, the count; the rest becomes a free box.
    put(stsz, 20);
    put(stsz + 8, 0);
    put(stsz + 12, 1);
    put(stsz + 16, samples);
    put(stsz + 20, quint32(stszSize - 20));
    m4a.replace(stsz + 24, 4, "free");
    // stsc: one entry, chunk 1 onwards holds them all.
    put(stsc + 12, 1);
    put(stsc + 16, 1);
    put(stsc + 20, samples);
    put(stsc + 24, 1);
    return m4a;
}

}  // namespace audiotools
