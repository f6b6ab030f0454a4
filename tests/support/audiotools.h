#pragma once
// Reading back the audio a test made: ffprobe's view of a file and its decoded samples.
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

namespace audiotools {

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

}  // namespace audiotools
