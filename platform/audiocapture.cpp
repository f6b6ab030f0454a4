#include "platform/audiocapture.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QStandardPaths>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <utility>
#include <mutex>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

#include <speex/speex_preprocess.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "platform/errors.h"
#include "platform/modules.h"
#include <QCoroFuture>

namespace plat {

// ---- the file writer -----------------------------------------------------------------------

struct AacFileWriter::Impl {
    int fd = -1;
    QString path;
    AVFormatContext *fmt = nullptr;
    AVIOContext *io = nullptr;
    AVCodecContext *enc = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    std::vector<float> pending;  // samples not yet a full encoder frame
    qint64 pts = 0;
    qint64 written = 0;
    bool failed = false;
    // Bytes the disk had no room for yet, in file order; the file on disk is always the part
    // before them. behind: an older file still waits for the disk, so this one waits too and
    // the files reach the disk in the order they were recorded.
    QByteArray held;
    bool behind = false;
    // The packets of the file, for its classic form once it is finished (see writeClassic()).
    struct Kept {
        QByteArray data;
        int64_t pts, dts, duration;
        int flags;
    };
    std::vector<Kept> kept;
    AVCodecParameters *keptPar = nullptr;  // the stream as the fragmented file has it
    AVRational keptTb{1, 44100};
    bool noRoom = false;  // the last write found the disk full
    // Rate control (see account()). The overshoot carries over to the next file.
    double target = 0;
    double overshoot = 1.0;
    double fileBits = 0, windowBits = 0;
    qint64 fileSamples = 0, windowSamples = 0;

    static bool diskFullError(int e) {
#ifdef EDQUOT
        if (e == EDQUOT) return true;
#endif
        return e == ENOSPC;
    }

    // Writes as much of data as the disk takes: the count written, or -1 on a failure other
    // than a full disk.
    qint64 put(const char *data, qint64 size) {
        qint64 done = 0;
        while (done < size) {
#ifdef Q_OS_WIN
            const int n = ::_write(fd, data + done, unsigned(std::min<qint64>(size - done, 1 << 30)));
#else
            const ssize_t n = ::write(fd, data + done, size_t(size - done));
#endif
            if (n < 0) {
                if (errno == EINTR) continue;
                if (diskFullError(errno)) break;
                return -1;
            }
            if (n == 0) break;
            done += n;
        }
        noRoom = done < size;
        return done;
    }

    // Hands what waits to the disk; true when nothing waits any more.
    bool writeHeld() {
        if (held.isEmpty()) return true;
        const qint64 n = put(held.constData(), held.size());
        if (n < 0) return false;
        held.remove(0, n);
        return held.isEmpty();
    }

    static int writePacket(void *opaque, uint8_t *buf, int size) {
        Impl &m = *static_cast<Impl *>(opaque);
        const char *data = reinterpret_cast<const char *>(buf);
        if (!m.behind && !m.held.isEmpty() && !m.writeHeld() && !m.noRoom) return AVERROR(EIO);
        if (m.behind || !m.held.isEmpty()) {
            m.held.append(data, size);
            return size;
        }
        const qint64 n = m.put(data, size);
        if (n < 0) return AVERROR(EIO);
        if (n < size) m.held.append(data + n, size - int(n));
        return size;
    }

    bool drain(bool flush) {
        if (avcodec_send_frame(enc, flush ? nullptr : frame) < 0) return false;
        for (;;) {
            const int r = avcodec_receive_packet(enc, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            account(packet->size, packet->duration > 0 ? packet->duration : enc->frame_size);
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            kept.push_back(Kept{QByteArray(reinterpret_cast<const char *>(packet->data), packet->size), packet->pts,
                                packet->dts, packet->duration, packet->flags});
            if (av_interleaved_write_frame(fmt, packet) < 0) return false;
            // The muxer hands the output a whole fragment at a time: it goes to the file at once,
            // so a crash loses no more than the fragment being gathered.
            avio_flush(io);
        }
    }

    // The fast quantiser search writes 10-25 % more than it is asked on speech, and by how much
    // depends on the voice. So the rate asked of the encoder follows what it really writes:
    // every quarter second it is set so the next quarter lands on the target and half of what
    // the file is over is paid back. Unspent bits (silence) are banked for one second at most,
    // so speech after a pause does not burst.
    void account(int bytes, qint64 samples) {
        constexpr qint64 kWindow = 11 * 1024;
        const double rate = enc->sample_rate;
        fileBits += bytes * 8.0;
        windowBits += bytes * 8.0;
        fileSamples += samples;
        windowSamples += samples;
        if (windowSamples < kWindow) return;
        const double seconds = double(windowSamples) / rate;
        const double asked = double(enc->bit_rate) * seconds;
        overshoot = 0.7 * overshoot + 0.3 * std::clamp(windowBits / asked, 0.5, 2.0);
        const double over = std::max(fileBits - target * double(fileSamples) / rate, -target);
        const double want = target * seconds - 0.5 * over;
        enc->bit_rate = std::llround(std::clamp(want / (overshoot * seconds), target * 0.5, target * 1.5));
        windowBits = 0;
        windowSamples = 0;
    }

    bool encodeFrames(bool last) {
        const int size = enc->frame_size;
        qsizetype at = 0;
        while (qsizetype(pending.size()) - at >= size || (last && qsizetype(pending.size()) > at)) {
            const int n = int(std::min<qsizetype>(size, qsizetype(pending.size()) - at));
            frame->nb_samples = n;
            if (av_frame_make_writable(frame) < 0) return false;
            std::copy_n(pending.data() + at, n, reinterpret_cast<float *>(frame->data[0]));
            frame->pts = pts;
            pts += n;
            at += n;
            if (!drain(false)) return false;
        }
        pending.erase(pending.begin(), pending.begin() + at);
        return true;
    }

    // The finished file again in the classic form (one movie header after the samples), written
    // beside it and put in its place: the fragmented form is only there to survive a crash.
    // Decoders honour the classic form's edit list, which hides the encoder's 1024 samples of
    // priming and gives the file its exact length; without it every chunk would begin 23 ms
    // late and end up to 23 ms long, and the joins between chunks would show. False when it
    // could not be done: the fragmented file stays, as good for everything but the joins.
    bool writeClassic() {
        const QString temp = QFileInfo(path).dir().filePath(QStringLiteral(".") + QFileInfo(path).fileName() + QStringLiteral(".part"));
        const QByteArray tempName = QFile::encodeName(temp);
#ifdef Q_OS_WIN
        int out = ::_wopen(reinterpret_cast<const wchar_t *>(temp.utf16()),
                           _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
        int out = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
        if (out < 0) return false;
        AVFormatContext *cf = nullptr;
        AVIOContext *cio = nullptr;
        bool ok = avformat_alloc_output_context2(&cf, nullptr, "ipod", nullptr) >= 0 && cf;
        constexpr int kIoBuffer = 32768;
        unsigned char *buffer = ok ? static_cast<unsigned char *>(av_malloc(kIoBuffer)) : nullptr;
        struct Out {
            int fd;
            bool failed = false;
        } target{out};
        auto put = [](void *opaque, uint8_t *buf, int size) -> int {
            auto *t = static_cast<Out *>(opaque);
            int done = 0;
            while (done < size) {
#ifdef Q_OS_WIN
                const int n = ::_write(t->fd, buf + done, unsigned(size - done));
#else
                const ssize_t n = ::write(t->fd, buf + done, size_t(size - done));
#endif
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    t->failed = true;
                    return AVERROR(EIO);
                }
                done += int(n);
            }
            return size;
        };
        auto seekTo = [](void *opaque, int64_t offset, int whence) -> int64_t {
            const int fd = static_cast<Out *>(opaque)->fd;
            if (whence == AVSEEK_SIZE) {
                struct stat st {};
                return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : -1;
            }
#ifdef Q_OS_WIN
            return ::_lseeki64(fd, offset, whence & ~AVSEEK_FORCE);
#else
            return ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
#endif
        };
        if (buffer) cio = avio_alloc_context(buffer, kIoBuffer, 1, &target, nullptr, put, seekTo);
        else av_free(buffer);
        ok = ok && cio;
        AVStream *cs = ok ? avformat_new_stream(cf, nullptr) : nullptr;
        ok = ok && cs && keptPar && avcodec_parameters_copy(cs->codecpar, keptPar) >= 0;
        if (ok) {
            cf->pb = cio;
            cf->flags |= AVFMT_FLAG_CUSTOM_IO;
            cs->time_base = keptTb;
            ok = avformat_write_header(cf, nullptr) >= 0;
        }
        AVPacket *pk = ok ? av_packet_alloc() : nullptr;
        for (size_t i = 0; ok && pk && i < kept.size(); ++i) {
            const Kept &k = kept[i];
            if (av_new_packet(pk, int(k.data.size())) < 0) {
                ok = false;
                break;
            }
            std::copy_n(k.data.constData(), k.data.size(), pk->data);
            pk->pts = k.pts;
            pk->dts = k.dts;
            pk->duration = k.duration;
            pk->flags = k.flags;
            pk->stream_index = cs->index;
            av_packet_rescale_ts(pk, keptTb, cs->time_base);
            ok = av_write_frame(cf, pk) >= 0;
            av_packet_unref(pk);
        }
        av_packet_free(&pk);
        if (ok) ok = av_write_trailer(cf) >= 0;
        if (cio) {
            avio_flush(cio);
            ok = ok && !cio->error && !target.failed;
        }
        if (cf) {
            cf->pb = nullptr;
            avformat_free_context(cf);
        }
        if (cio) {
            av_freep(&cio->buffer);
            avio_context_free(&cio);
        }
#ifdef Q_OS_WIN
        ok = ::_commit(out) == 0 && ok;
#else
        ok = ::fsync(out) == 0 && ok;
#endif
        ok = ::close(out) == 0 && ok;
        std::error_code ec;
        if (ok) std::filesystem::rename(std::filesystem::path(temp.toStdU16String()),
                                        std::filesystem::path(path.toStdU16String()), ec);
        if (!ok || ec) {
            QFile::remove(temp);
            return false;
        }
        return true;
    }

    // Frees the encoder and the muxer; the file stays open while bytes wait for the disk.
    void releaseEncoder() {
        if (fmt) {
            fmt->pb = nullptr;
            avformat_free_context(fmt);
            fmt = nullptr;
        }
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avcodec_free_context(&enc);
        av_frame_free(&frame);
        av_packet_free(&packet);
        stream = nullptr;
        pending.clear();
    }

    // Commits the file to the disk and closes it.
    bool closeFile() {
        if (fd < 0) return true;
#ifdef Q_OS_WIN
        bool ok = ::_commit(fd) == 0;
#else
        bool ok = ::fsync(fd) == 0;
#endif
        ok = ::close(fd) == 0 && ok;
        fd = -1;
        return ok;
    }

    void release() {
        releaseEncoder();
        kept.clear();
        kept.shrink_to_fit();
        avcodec_parameters_free(&keptPar);
        if (fd >= 0) ::close(fd);
        fd = -1;
        held.clear();
        behind = false;
        noRoom = false;
    }
};

AacFileWriter::AacFileWriter() : d(std::make_unique<Impl>()) {}
AacFileWriter::~AacFileWriter() {
    if (isOpen()) close();
    d->behind = false;
    if (holding() && !writeHeld()) {
        // Still no room: what reached the disk stays (it decodes up to there) unless it is not
        // even a whole header.
        const QString path = d->path;
        d->release();
        if (QFileInfo(path).size() <= kMinUsefulBytes) QFile::remove(path);
    }
    d->release();
}

bool AacFileWriter::isOpen() const { return d->enc != nullptr; }
bool AacFileWriter::holding() const { return d->fd >= 0 && (!d->held.isEmpty() || d->behind); }
qint64 AacFileWriter::heldBytes() const { return d->held.size(); }
bool AacFileWriter::diskFull() const { return d->noRoom; }
QString AacFileWriter::path() const { return d->path; }
qint64 AacFileWriter::samplesWritten() const { return d->written; }
void AacFileWriter::setBehind(bool behind) { d->behind = behind; }

bool AacFileWriter::writeHeld() {
    Impl &m = *d;
    if (m.fd < 0) return true;
    if (m.behind) return false;
    if (!m.writeHeld()) {
        if (m.noRoom) return false;
        // The disk refused for another reason: the file ends where it got to.
        m.held.clear();
        m.failed = true;
    }
    if (!isOpen()) {
        // Complete on the disk at last: the classic form too, while the disk has room.
        if (m.closeFile() && !m.failed) (void)m.writeClassic();
        m.release();
    }
    return true;
}

void AacFileWriter::open(const QString &path, const AudioSettings &settings) {
    if (isOpen()) close();
    av_log_set_level(AV_LOG_ERROR);
    Impl &m = *d;
    m.release();
    m.path = path;
    m.pts = 0;
    m.written = 0;
    m.failed = false;
    m.target = settings.bitRate;
    m.fileBits = m.windowBits = 0;
    m.fileSamples = m.windowSamples = 0;
    bool created = false;
    auto fail = [&](const char *what) {
        const bool full = m.noRoom;
        m.release();
        // No empty or half-made file stays behind.
        if (created) QFile::remove(path);
        if (full) throw PlatformError(QStringLiteral("audio: the disk is full"));
        throw PlatformError(QString::fromLatin1(what));
    };
#ifdef Q_OS_WIN
    // In the user's own temporary folder; binary, and not inherited by child processes.
    m.fd = ::_wopen(reinterpret_cast<const wchar_t *>(path.utf16()),
                    _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
#else
    m.fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
#endif
    if (m.fd < 0) {
        m.noRoom = Impl::diskFullError(errno);
        fail("audio: cannot create the file");
    }
    created = true;
#ifndef Q_OS_WIN
    ::fchmod(m.fd, 0600);
#endif

    const AVCodec *codec = avcodec_find_encoder_by_name("aac");
    if (!codec) fail("audio: no AAC encoder");
    m.enc = avcodec_alloc_context3(codec);
    m.enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m.enc->sample_rate = settings.sampleRate;
    m.enc->bit_rate = settings.bitRate;
    m.enc->profile = FF_PROFILE_AAC_LOW;
    av_channel_layout_default(&m.enc->ch_layout, 1);  // one channel whatever was asked
    m.enc->time_base = av_make_q(1, settings.sampleRate);

    if (avformat_alloc_output_context2(&m.fmt, nullptr, "ipod", nullptr) < 0 || !m.fmt) fail("audio: no muxer");
    if (m.fmt->oformat->flags & AVFMT_GLOBALHEADER) m.enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The fast quantiser search: AAC-LC for about a third of the CPU of the default two-loop
    // search (23 against 8 ms per second of audio here), which counts for a recorder that runs
    // for hours beside a call. It holds the rate only through account(). Without it the
    // default stays.
    (void)av_opt_set(m.enc->priv_data, "aac_coder", "fast", 0);
    if (avcodec_open2(m.enc, codec, nullptr) < 0) fail("audio: the encoder does not open");

    constexpr int kIoBuffer = 32768;
    auto *buffer = static_cast<unsigned char *>(av_malloc(kIoBuffer));
    // Written front to back, never sought: bytes that wait for room on the disk can follow
    // what is there without anything being patched behind them.
    m.io = avio_alloc_context(buffer, kIoBuffer, 1, &m, nullptr, &Impl::writePacket, nullptr);
    if (!m.io) {
        av_free(buffer);
        fail("audio: no output");
    }
    m.fmt->pb = m.io;
    m.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    m.stream = avformat_new_stream(m.fmt, nullptr);
    if (!m.stream || avcodec_parameters_from_context(m.stream->codecpar, m.enc) < 0) fail("audio: no stream");
    m.stream->time_base = m.enc->time_base;
    // The encoder was set up (band width, psychoacoustics) for the rate asked; from here on the
    // rate control steers it, starting from what the last file learnt.
    m.enc->bit_rate = std::llround(std::clamp(m.target / m.overshoot, m.target * 0.5, m.target * 1.5));
    // Fragments of at most a second behind an empty movie header: a file cut anywhere (a
    // crash, a power cut) still plays up to its last whole fragment.
    AVDictionary *opts = nullptr;
    av_dict_set(&opts, "movflags", "empty_moov+default_base_moof", 0);
    av_dict_set(&opts, "frag_duration", "1000000", 0);
    const int header = avformat_write_header(m.fmt, &opts);
    av_dict_free(&opts);
    if (header < 0) fail("audio: the header cannot be written");
    avio_flush(m.io);

    m.frame = av_frame_alloc();
    m.packet = av_packet_alloc();
    m.frame->format = AV_SAMPLE_FMT_FLTP;
    m.frame->sample_rate = settings.sampleRate;
    av_channel_layout_copy(&m.frame->ch_layout, &m.enc->ch_layout);
    m.frame->nb_samples = m.enc->frame_size;
    if (av_frame_get_buffer(m.frame, 0) < 0) fail("audio: no frame buffer");
}

void AacFileWriter::write(const qint16 *samples, qsizetype count) {
    if (!isOpen() || d->failed) return;
    d->pending.reserve(d->pending.size() + size_t(count));
    for (qsizetype i = 0; i < count; ++i) d->pending.push_back(float(samples[i]) / 32768.0f);
    d->written += count;
    if (!d->encodeFrames(false)) d->failed = true;
}

bool AacFileWriter::close() {
    if (!isOpen()) return false;
    Impl &m = *d;
    bool ok = !m.failed && m.encodeFrames(true) && m.drain(true);
    // The fragmented form answers with the size of its fragment index.
    ok = av_write_trailer(m.fmt) >= 0 && ok;
    avio_flush(m.io);
    ok = !m.io->error && ok;
    m.keptPar = avcodec_parameters_alloc();
    if (m.keptPar && avcodec_parameters_copy(m.keptPar, m.stream->codecpar) < 0) avcodec_parameters_free(&m.keptPar);
    m.keptTb = m.stream->time_base;
    if (holding()) {
        // With bytes still waiting the file stays open for writeHeld(), fragmented.
        m.releaseEncoder();
        return ok;
    }
    ok = m.closeFile() && ok;
    if (ok) (void)m.writeClassic();
    m.release();
    return ok;
}

// ---- the pipeline --------------------------------------------------------------------------

namespace {
constexpr int kFrame = 441;  // 10 ms at 44.1 kHz, what the preprocessor takes
}

PcmPipeline::PcmPipeline(AudioSettings settings)
    : m_settings(settings), m_frame(kFrame), m_writer(std::make_unique<AacFileWriter>()) {
    if (settings.autoGain || settings.noiseSuppress) {
        auto *st = speex_preprocess_state_init(kFrame, settings.sampleRate);
        int on = 1, off = 0;
        int denoise = settings.noiseSuppress ? 1 : 0;
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &denoise);
        if (settings.noiseSuppress) {
            int level = -25;
            speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &level);
        }
        speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, settings.autoGain ? &on : &off);
        if (settings.autoGain) {
            float target = 16000.0f;
            speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC_LEVEL, &target);
        }
        m_speex = st;
    }
}

PcmPipeline::~PcmPipeline() {
    if (m_writer->isOpen()) m_writer->close();
    if (m_speex) speex_preprocess_state_destroy(static_cast<SpeexPreprocessState *>(m_speex));
}

void PcmPipeline::processFrame() {
    if (m_speex) speex_preprocess_run(static_cast<SpeexPreprocessState *>(m_speex), m_frame.data());
}

void PcmPipeline::push(const qint16 *samples, qsizetype count) {
    m_in += count;
    for (qsizetype i = 0; i < count; ++i) {
        const int a = std::abs(int(samples[i]));
        if (a > m_peak) m_peak = a;
    }
    if (diskFull()) writeHeld();
    if (!m_file) return;  // metered only
    qsizetype at = 0;
    while (at < count) {
        const int n = int(std::min<qsizetype>(kFrame - m_frameFill, count - at));
        std::copy_n(samples + at, n, m_frame.data() + m_frameFill);
        m_frameFill += n;
        at += n;
        if (m_frameFill == kFrame) {
            processFrame();
            m_writer->write(m_frame.data(), kFrame);
            m_frameFill = 0;
        }
    }
    if (m_writer->heldBytes() > 0 && heldBytes() > m_heldLimit) {
        // Memory holds no more: the file ends here and waits for the disk like the others.
        closeFile();
        m_overflow = true;
    }
}

void PcmPipeline::openFile(const QString &path) {
    if (m_file) closeFile();
    writeHeld();
    if (heldBytes() > m_heldLimit) throw PlatformError(QStringLiteral("audio: the disk is full"));
    try {
        m_writer->open(path, m_settings);
    } catch (const PlatformError &e) {
        m_noRoom = QLatin1String(e.what()) == QLatin1String("audio: the disk is full");
        throw;
    }
    m_noRoom = false;
    m_writer->setBehind(!m_held.empty());
    m_file = path;
    m_overflow = false;
}

std::optional<QString> PcmPipeline::closeFile() {
    m_lastFileHeld = false;
    if (!m_file) return std::nullopt;
    // An unfinished frame stays for the next file: the stream runs on through the
    // preprocessor as if there were no join.
    const QString path = *m_file;
    m_file.reset();
    m_lastFileSamples = m_writer->samplesWritten();
    const bool ok = m_writer->close();
    if (m_writer->holding()) {
        // Its end waits for the disk; the next file gets a writer of its own.
        m_held.push_back(std::move(m_writer));
        m_writer = std::make_unique<AacFileWriter>();
        m_lastFileHeld = true;
        return std::nullopt;
    }
    if (!ok) return std::nullopt;
    return path;
}

void PcmPipeline::writeHeld() {
    while (!m_held.empty()) {
        AacFileWriter &oldest = *m_held.front();
        oldest.setBehind(false);
        if (!oldest.writeHeld()) break;
        m_completed << oldest.path();
        m_held.pop_front();
    }
    m_writer->setBehind(!m_held.empty());
    if (m_held.empty() && m_writer->isOpen() && m_writer->heldBytes() > 0) m_writer->writeHeld();
}

QStringList PcmPipeline::takeCompleted() { return std::exchange(m_completed, {}); }

QStringList PcmPipeline::heldFiles() const {
    QStringList out;
    for (const auto &w : m_held) out << w->path();
    return out;
}

bool PcmPipeline::diskFull() const { return m_noRoom || !m_held.empty() || m_writer->heldBytes() > 0; }

qint64 PcmPipeline::heldBytes() const {
    qint64 n = m_writer->heldBytes();
    for (const auto &w : m_held) n += w->heldBytes();
    return n;
}

double PcmPipeline::takePeakDb() {
    const int peak = m_peak;
    m_peak = 0;
    if (peak <= 0) return -160.0;
    return 20.0 * std::log10(double(peak) / 32768.0);
}

// ---- the microphone ------------------------------------------------------------------------
//
// Opening a PulseAudio stream can block for many seconds (a suspended source), and so can
// closing one that stalled: the source, its samples, the encoder and the watchdog all live on
// a capture thread of the recorder's own. The recorder on the interface thread only posts
// commands and awaits their answers, so nothing there ever waits on the sound system.

namespace {
constexpr int kWatchdogMs = 1500;
constexpr qint64 kFragmentUs = 100000;
constexpr int kFirstAudioMs = 500;
constexpr int kFirstAudioWaitMs = 3000;
constexpr int kRotationGraceMs = 1000;

// The source writes its samples here as they come (Qt's push into our device).
class SampleSink : public QIODevice {
public:
    explicit SampleSink(std::function<void(const char *, qint64)> take) : m_take(std::move(take)) {}
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override {
        // An odd byte waits for its partner, so samples never split.
        m_carry.append(data, len);
        const qint64 whole = m_carry.size() & ~qint64(1);
        if (whole > 0) {
            m_take(m_carry.constData(), whole);
            m_carry.remove(0, whole);
        }
        return len;
    }

private:
    std::function<void(const char *, qint64)> m_take;
    QByteArray m_carry;
};

// The capture threads still running; the program waits a moment for them as it ends, so none
// is still finishing a file while the sound system goes down.
std::vector<QPointer<QThread>> &captureThreads() {
    static std::vector<QPointer<QThread>> threads = [] {
        qAddPostRoutine([] {
            for (const QPointer<QThread> &t : captureThreads())
                if (t) t->wait(QDeadlineTimer(2000));
        });
        return std::vector<QPointer<QThread>>{};
    }();
    return threads;
}

// What both threads share: the latest peak, which start is current, and the way back to the
// recorder while it exists.
struct Shared {
    std::atomic<double> peakDb{-160.0};
    std::atomic<int> generation{0};
    std::atomic<bool> diskFull{false};
    std::mutex mutex;
    QObject *recorder = nullptr;
    QStringList held;  // files whose end waits for the disk (under the mutex)

    void notePeak(double db) {
        double seen = peakDb.load();
        while (db > seen && !peakDb.compare_exchange_weak(seen, db)) {
        }
    }
};

struct StartResult {
    QString error;  // empty on success
    QByteArray inputId;
    QString input;  // the input's name
};

// Lives on the capture thread; every call arrives there queued.
class CaptureWorker : public QObject {
public:
    CaptureWorker(std::shared_ptr<Shared> shared, QByteArray preferred)
        : m_shared(std::move(shared)), m_wanted(std::move(preferred)), m_watchdog(new QTimer(this)),
          m_firstAudio(new QTimer(this)), m_grace(new QTimer(this)), m_diskRetry(new QTimer(this)) {
        m_watchdog->setInterval(250);
        connect(m_watchdog, &QTimer::timeout, this, [this] { checkInput(); });
        m_firstAudio->setSingleShot(true);
        connect(m_firstAudio, &QTimer::timeout, this, [this] { finishStart(); });
        m_grace->setSingleShot(true);
        connect(m_grace, &QTimer::timeout, this, [this] {
            if (!m_recording && !m_starting) closeSource();
        });
        // Audio waiting for the disk is offered to it again even while nothing records.
        m_diskRetry->setInterval(500);
        connect(m_diskRetry, &QTimer::timeout, this, [this] {
            if (m_pipeline) m_pipeline->writeHeld();
            syncDisk();
        });
        // An input that appears (plugged back, its module loaded again): a recording without
        // its own input hears of it at once instead of at the next restart attempt. Made on the
        // capture thread (this runs there), as the sound server may take its time.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_devices = new QMediaDevices(this);
                connect(m_devices, &QMediaDevices::audioInputsChanged, this, [this] { inputsChanged(); });
                m_knownInputs = inputIds();
            },
            Qt::QueuedConnection);
    }
    ~CaptureWorker() override {
        if (m_starting) abandonStart();
        closeSource();
    }

    using StartPromise = std::shared_ptr<QPromise<StartResult>>;
    using StopPromise = std::shared_ptr<QPromise<std::optional<QString>>>;

    void start(const QString &path, const AudioSettings &settings, int generation, StartPromise promise) {
        StartResult result;
        try {
            if (!m_pipeline || !sameSettings(settings)) {
                closeSource();
                m_pipeline = std::make_unique<PcmPipeline>(settings);
                m_settings = settings;
            }
            const bool fresh = !m_source;
            if (fresh) {
                m_reopens = 0;
                openSource();  // may take long
            }
            if (generation != m_shared->generation.load()) {
                closeSource();
                throw PlatformError(QStringLiteral("audio: stopped while the input opened"));
            }
            m_grace->stop();
            try {
                m_pipeline->openFile(path);
            } catch (...) {
                syncDisk();
                throw;
            }
            syncDisk();
            if (m_holding) {
                // What came since the last file: the new one goes on without a gap.
                m_holding = false;
                push(m_held.data(), qsizetype(m_held.size()));
                m_held.clear();
            }
            result.inputId = m_device.id();
            result.input = m_device.description();
        } catch (const std::exception &e) {
            result.error = QString::fromUtf8(e.what());
            if (result.error.isEmpty()) result.error = QStringLiteral("audio: the input does not start");
            deliver(promise, result);
            return;
        }
        m_starting = true;
        m_pending = {generation, promise, result};
        // A stream can take a moment to deliver; the recording begins with its first samples
        // (or after 3 s, when the watchdog takes over).
        if (m_heard) finishStart();
        else m_firstAudio->start(kFirstAudioWaitMs);
    }

    void stop(StopPromise promise) {
        m_recording = false;
        if (m_starting) abandonStart();
        std::optional<QString> path;
        if (m_pipeline) path = m_pipeline->closeFile();
        syncDisk();
        if (m_source) {
            // A rotation starts the next file at once: the samples of the meantime wait for it,
            // and the microphone closes only when no start follows.
            m_holding = true;
            m_held.clear();
            m_grace->start(kRotationGraceMs);
        }
        promise->addResult(path);
        promise->finish();
    }

private:
    static void deliver(const StartPromise &promise, const StartResult &result) {
        promise->addResult(result);
        promise->finish();
    }

    void finishStart() {
        m_firstAudio->stop();
        if (!m_starting) return;
        m_starting = false;
        auto pending = std::move(m_pending);
        m_pending = {};
        if (pending.generation != m_shared->generation.load()) {
            // Stopped while waiting for the first samples.
            if (m_pipeline) m_pipeline->closeFile();
            closeSource();
            pending.result.error = QStringLiteral("audio: stopped while the input opened");
            deliver(pending.promise, pending.result);
            return;
        }
        m_recording = true;
        m_lastAudio.restart();
        deliver(pending.promise, pending.result);
    }

    void abandonStart() {
        m_firstAudio->stop();
        m_starting = false;
        auto pending = std::move(m_pending);
        m_pending = {};
        pending.result.error = QStringLiteral("audio: stopped while the input opened");
        deliver(pending.promise, pending.result);
    }

    bool sameSettings(const AudioSettings &s) const {
        return s.autoGain == m_settings.autoGain && s.noiseSuppress == m_settings.noiseSuppress &&
               s.bitRate == m_settings.bitRate && s.sampleRate == m_settings.sampleRate;
    }

    // The input this recording wants while it is there (the one asked for, or the one it began
    // on); otherwise the default.
    QAudioDevice inputToOpen() const {
        if (!m_wanted.isEmpty())
            for (const QAudioDevice &d : QMediaDevices::audioInputs())
                if (d.id() == m_wanted) return d;
        return QMediaDevices::defaultAudioInput();
    }

    QList<QByteArray> inputIds() const {
        QList<QByteArray> ids;
        for (const QAudioDevice &d : QMediaDevices::audioInputs()) ids << d.id();
        return ids;
    }

    // The list of inputs changed. A recording that lost its input is told (it restarts at
    // once); one that records digital silence from a stand-in while its own input is back
    // takes that input again, in the same file.
    void inputsChanged() {
        const QList<QByteArray> ids = inputIds();
        const bool appeared = std::any_of(ids.begin(), ids.end(), [&](const QByteArray &id) { return !m_knownInputs.contains(id); });
        m_knownInputs = ids;
        if (appeared && !m_recording && !m_starting) m_inputAppeared();
        takeWantedBack(ids);
    }

    void takeWantedBack(const QList<QByteArray> &ids) {
        if (!m_recording || !m_source || m_wanted.isEmpty() || m_device.id() == m_wanted || !ids.contains(m_wanted))
            return;
        // Only a stand-in that gives nothing to hear is left: a microphone the user moved to
        // on purpose keeps recording.
        if (m_lastSound.isValid() && m_lastSound.elapsed() < kSilenceMs) return;
        const bool holding = m_holding;
        if (!reopenSource()) return;
        m_holding = holding;
        m_lastAudio.restart();
        m_reopens = 0;
        m_switched(m_device.id(), m_device.description());
    }

    // Tells the recorder which files wait for the disk, which are complete, and whether the
    // disk is full; retries the disk while anything waits.
    void syncDisk() {
        if (!m_pipeline) return;
        const QStringList completed = m_pipeline->takeCompleted();
        const bool full = m_pipeline->diskFull();
        if (full || m_heldKnown || !completed.isEmpty()) {
            QStringList held;
            for (const QString &f : m_pipeline->heldFiles()) held << f;
            m_heldKnown = !held.isEmpty();
            {
                std::lock_guard lock(m_shared->mutex);
                m_shared->held = held;
            }
            for (const QString &f : completed) m_completed(f);
        }
        m_shared->diskFull = full;
        if (full && !m_diskRetry->isActive()) m_diskRetry->start();
        if (!full) m_diskRetry->stop();
    }

    void openSource() {
        QAudioFormat format;
        format.setSampleRate(m_settings.sampleRate);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_device = inputToOpen();
        if (m_device.isNull()) throw PlatformError(QStringLiteral("audio: no input"));
        if (m_wanted.isEmpty()) m_wanted = m_device.id();
        m_lastSound.invalidate();
        m_source = new QAudioSource(m_device, format, this);
        // 100 ms fragments instead of the sound server's 50: half the wake-ups, which cost more
        // than the samples they carry, and still well inside the 150 ms level readings.
        m_source->setBufferSize(format.bytesForDuration(kFragmentUs));
        m_heard = false;
        m_sink = std::make_unique<SampleSink>([this](const char *data, qint64 len) { take(data, len); });
        m_sink->open(QIODevice::WriteOnly);
        m_source->start(m_sink.get());
        if (m_source->error() != QAudio::NoError) {
            closeSource();
            throw PlatformError(QStringLiteral("audio: the input does not start"));
        }
        m_watchdog->start();
    }

    void closeSource() {
        m_watchdog->stop();
        m_grace->stop();
        m_holding = false;
        m_held.clear();
        if (m_source) {
            // Qt 6.4's PulseAudio source can crash when destroyed after its stream stalled or
            // died: sources are stopped and parked for the rest of the run instead.
            disconnect(m_source, nullptr, this, nullptr);
            m_source->stop();
            m_source->setParent(nullptr);
            static std::mutex parkedMutex;
            std::lock_guard lock(parkedMutex);
            parked().push_back(m_source);
        }
        m_source = nullptr;
        // The sink may still get a last write from the stopped source: it goes once the
        // source is gone.
        if (m_sink) {
            SampleSink *sink = m_sink.release();
            sink->setParent(nullptr);
            QTimer::singleShot(0, sink, [sink] { delete sink; });
        }
    }

    void push(const qint16 *samples, qsizetype count) {
        if (!m_pipeline || count <= 0) return;
        m_pipeline->push(samples, count);
        m_shared->notePeak(m_pipeline->takePeakDb());
    }

    // Samples as the source delivers them; before a file is open they are only metered.
    void take(const char *data, qint64 len) {
        if (len <= 0) return;
        m_heard = true;
        m_lastAudio.restart();
        const auto *samples = reinterpret_cast<const qint16 *>(data);
        if (std::any_of(samples, samples + len / 2, [](qint16 v) { return v != 0; })) m_lastSound.restart();
        if (m_holding) {
            m_held.insert(m_held.end(), samples, samples + len / 2);
            return;
        }
        push(samples, len / 2);
        if (m_starting) finishStart();
        if (m_pipeline && (m_pipeline->diskFull() || m_heldKnown)) {
            // Past what memory may hold the file has ended: to the recorder an input stop, so
            // its clock stops with the audio kept and it restarts once the disk takes more.
            if (m_recording && m_pipeline->overflowed() && !m_losing) {
                // Not from inside the source's own delivery.
                m_losing = true;
                QMetaObject::invokeMethod(
                    this,
                    [this] {
                        m_losing = false;
                        if (m_recording && m_pipeline && m_pipeline->overflowed()) lose();
                    },
                    Qt::QueuedConnection);
            }
            syncDisk();
        }
    }

    // The input went away: the file is finished and the source dropped, so the next start
    // opens a fresh one (on the default input, if this one is gone).
    void lose() {
        m_recording = false;
        if (m_pipeline) m_pipeline->closeFile();
        closeSource();
        syncDisk();
        m_lost();
    }

    // The input being recorded left the list (unplugged, its module gone): an input stop, even
    // though the sound server moves the stream to another source and samples keep coming.
    // Qt 6.4 announces no removal, so the watchdog looks.
    void checkDevice() {
        if (!m_source || m_device.isNull()) return;
        const QList<QByteArray> ids = inputIds();
        if (ids != m_knownInputs) {
            // Not every sound server announces a change: the watchdog looks as well.
            inputsChanged();
            if (!m_source) return;
        } else {
            takeWantedBack(ids);
            if (!m_source) return;
        }
        if (ids.contains(m_device.id())) return;
        if (m_recording) return lose();
        if (m_starting) abandonStart();
        if (m_pipeline) m_pipeline->closeFile();
        closeSource();
    }

    // A fresh source on the input to open; false (and an input stop) when there is none.
    bool reopenSource() {
        closeSource();
        try {
            openSource();
        } catch (...) {
            lose();
            return false;
        }
        return true;
    }

    // No audio for 1.5 s while recording: the input was taken away.
    void checkInput() {
        checkDevice();
        if (!m_recording) return;
        // A fresh stream that never delivers (seen with PulseAudio on the first stream of a
        // process) is replaced at once, without calling it an input stop.
        if (!m_heard && m_lastAudio.elapsed() >= kFirstAudioMs && m_reopens < 2) {
            ++m_reopens;
            if (!reopenSource()) return;
            m_lastAudio.restart();
            return;
        }
        if (m_lastAudio.elapsed() >= kWatchdogMs) lose();
    }

    static std::vector<QAudioSource *> &parked() {
        static std::vector<QAudioSource *> list;
        return list;
    }

public:
    // Set once, before the worker moves to its thread.
    std::function<void()> m_lost;
    std::function<void()> m_inputAppeared;
    std::function<void(QByteArray, QString)> m_switched;
    std::function<void(QString)> m_completed;

private:
    struct Pending {
        int generation = 0;
        StartPromise promise;
        StartResult result;
    };
    static constexpr int kSilenceMs = 500;
    std::shared_ptr<Shared> m_shared;
    QByteArray m_wanted;
    QMediaDevices *m_devices = nullptr;
    QList<QByteArray> m_knownInputs;
    QElapsedTimer m_lastSound;  // the last sample that was not digital silence
    bool m_heldKnown = false;   // the recorder was told of files that wait for the disk
    bool m_losing = false;
    AudioSettings m_settings;
    std::unique_ptr<PcmPipeline> m_pipeline;
    QAudioDevice m_device;
    QAudioSource *m_source = nullptr;
    std::unique_ptr<SampleSink> m_sink;
    QTimer *m_watchdog, *m_firstAudio, *m_grace, *m_diskRetry;
    QElapsedTimer m_lastAudio;
    Pending m_pending;
    std::vector<qint16> m_held;
    bool m_heard = false, m_recording = false, m_starting = false, m_holding = false;
    int m_reopens = 0;
};

// The recorder handle on the interface thread.
class QtAudioRecorder : public AudioRecorder {
public:
    explicit QtAudioRecorder(QByteArray preferred) : m_shared(std::make_shared<Shared>()) {
        m_shared->recorder = this;
        m_worker = new CaptureWorker(m_shared, std::move(preferred));
        // The loss reaches this object through the shared way back, in order with answers.
        auto post = [shared = m_shared](auto what) {
            std::lock_guard lock(shared->mutex);
            if (auto *r = static_cast<QtAudioRecorder *>(shared->recorder))
                QMetaObject::invokeMethod(r, [r, what] { what(r); }, Qt::QueuedConnection);
        };
        m_worker->m_lost = [post] { post([](QtAudioRecorder *r) { r->inputLost(); }); };
        m_worker->m_inputAppeared = [post] { post([](QtAudioRecorder *r) { emit r->inputsChanged(); }); };
        m_worker->m_switched = [post](QByteArray id, QString name) {
            post([id, name](QtAudioRecorder *r) {
                if (!r->m_recording) return;
                r->m_inputId = id;
                r->m_input = name;
                emit r->inputsChanged();
            });
        };
        m_worker->m_completed = [post](QString path) { post([path](QtAudioRecorder *r) { emit r->fileCompleted(path); }); };
        // A thread per recorder: a start stuck on a suspended input holds up no later recording.
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("audio capture"));
        m_worker->moveToThread(m_thread);
        QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
        m_thread->start();
        auto &threads = captureThreads();
        threads.erase(std::remove(threads.begin(), threads.end(), nullptr), threads.end());
        threads.emplace_back(m_thread);
    }
    ~QtAudioRecorder() override {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->recorder = nullptr;
        }
        ++m_shared->generation;  // a start still opening the input ends there
        // The worker finishes its file and goes on its own thread, whenever that is free.
        CaptureWorker *worker = m_worker;
        QThread *thread = m_thread;
        QMetaObject::invokeMethod(
            worker,
            [worker, thread] {
                delete worker;
                thread->quit();
            },
            Qt::QueuedConnection);
    }

    QCoro::Task<bool> hasPermission() override {
        // Desktop Linux has no microphone permission; an absent input counts as refused. The
        // question goes to the sound server, which may take as long as it likes: it is asked on
        // the capture thread, like everything else the capture asks.
        auto promise = std::make_shared<QPromise<bool>>();
        QFuture<bool> future = promise->future();
        promise->start();
        QMetaObject::invokeMethod(
            m_worker,
            [promise] {
                promise->addResult(!QMediaDevices::defaultAudioInput().isNull());
                promise->finish();
            },
            Qt::QueuedConnection);
        co_return co_await future;
    }

    QCoro::Task<> start(QString path, AudioSettings settings) override {
        auto promise = std::make_shared<QPromise<StartResult>>();
        QFuture<StartResult> future = promise->future();
        promise->start();
        const int generation = m_shared->generation.load();
        CaptureWorker *worker = m_worker;
        QMetaObject::invokeMethod(
            worker, [worker, path, settings, generation, promise] { worker->start(path, settings, generation, promise); },
            Qt::QueuedConnection);
        const QPointer<QtAudioRecorder> self(this);
        ++m_starts;
        const StartResult result = co_await future;
        if (!self) throw PlatformError(QStringLiteral("audio: the recorder was released"));
        --m_starts;
        if (!result.error.isEmpty()) throw PlatformError(result.error);
        m_recording = true;
        m_inputId = result.inputId;
        m_input = result.input;
        emit stateChanged(State::Recording);
    }

    QCoro::Task<std::optional<QString>> stop() override {
        // A start still opening the input is called off; stopping never waits for it.
        if (m_starts > 0) ++m_shared->generation;
        if (!m_recording) co_return std::nullopt;
        m_recording = false;
        auto promise = std::make_shared<QPromise<std::optional<QString>>>();
        QFuture<std::optional<QString>> future = promise->future();
        promise->start();
        CaptureWorker *worker = m_worker;
        QMetaObject::invokeMethod(worker, [worker, promise] { worker->stop(promise); }, Qt::QueuedConnection);
        const QPointer<QtAudioRecorder> self(this);
        const std::optional<QString> path = co_await future;
        if (!self) co_return path;
        emit stateChanged(State::Stopped);
        co_return path;
    }

    bool isRecording() const override { return m_recording; }
    bool isPaused() const override { return false; }
    double amplitudeDb() override { return m_shared->peakDb.exchange(-160.0); }
    QByteArray inputId() const override { return m_inputId; }
    QString inputName() const override { return m_input; }
    bool diskFull() const override { return m_shared->diskFull.load(); }
    bool isHeld(const QString &path) const override {
        std::lock_guard lock(m_shared->mutex);
        return m_shared->held.contains(path);
    }

private:
    void inputLost() {
        if (!m_recording) return;
        m_recording = false;
        emit stateChanged(State::Stopped);
    }

    std::shared_ptr<Shared> m_shared;
    CaptureWorker *m_worker = nullptr;
    QThread *m_thread = nullptr;
    bool m_recording = false;
    int m_starts = 0;
    QByteArray m_inputId;
    QString m_input;
};
}  // namespace

std::unique_ptr<AudioRecorder> QtAudioCapture::create() { return std::make_unique<QtAudioRecorder>(m_input); }

}  // namespace plat

// The module's entry (OnDemandAudioCapture loads it).
extern "C" Q_DECL_EXPORT plat::AudioCapture *tovimbra_audio_capture() { return new plat::QtAudioCapture; }
