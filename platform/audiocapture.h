#pragma once
// The audio recorder facility: microphone PCM through gain control and noise suppression into
// AAC-LC .m4a files, one file at a time, with a peak meter and a watchdog for an input that
// stops delivering or goes away. The encoding pipeline is shared with the fake of the tests, so the fake
// writes the same files from synthetic audio.
#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

struct AudioSettings {
    int bitRate = 64000;
    int sampleRate = 44100;
    int channels = 1;
    bool autoGain = true;
    bool echoCancel = false;  // accepted for the request's sake; nothing here cancels echo
    bool noiseSuppress = true;
};

// Writes one .m4a file (AAC-LC, mono) from 16-bit samples, as fragments of at most a second,
// so a file cut anywhere decodes up to its last whole fragment. The file is created 0600 and
// never through a symbolic link. When the disk is full, what it has no room for waits in
// memory (heldBytes()) and writeHeld() hands it on once there is room again.
class PLATFORM_EXPORT AacFileWriter {
public:
    // A file this small holds no whole header, let alone audio.
    static constexpr qint64 kMinUsefulBytes = 1000;

    AacFileWriter();
    ~AacFileWriter();
    AacFileWriter(const AacFileWriter &) = delete;
    AacFileWriter &operator=(const AacFileWriter &) = delete;

    // Throws PlatformError when the file or the encoder cannot be set up ("audio: the disk is
    // full" when there is no room even to create it); no file is left then.
    void open(const QString &path, const AudioSettings &settings);
    void write(const qint16 *samples, qsizetype count);
    // Flushes the encoder and finishes the file; false when writing failed on the way. A file
    // whose end still waits for the disk is finished by writeHeld().
    bool close();
    bool isOpen() const;
    // Bytes of this file wait for room on the disk.
    bool holding() const;
    qint64 heldBytes() const;
    // The last write found the disk full.
    bool diskFull() const;
    // Writes what waits; true when nothing waits any more (and, after close(), the file is
    // complete on the disk and closed).
    bool writeHeld();
    // An older file still waits for the disk: this one keeps everything in memory behind it,
    // so files are completed in the order they were written.
    void setBehind(bool behind);
    QString path() const;
    qint64 samplesWritten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Samples in, files out: 10 ms frames through the speex preprocessor (state kept across files,
// so a rotation changes nothing in the signal), the peak of the latest samples, and the file
// currently open. Samples that arrive while no file is open are only metered.
//
// A full disk loses nothing at first: the encoded audio waits in memory, files are completed
// oldest first as soon as the disk takes them (takeCompleted()), and recording goes on. Only
// past kMaxHeldBytes does the open file end (overflowed()) and no new one opens until the
// disk has taken what waits.
class PLATFORM_EXPORT PcmPipeline {
public:
    // About 34 minutes of 64 kbit/s audio.
    static constexpr qint64 kMaxHeldBytes = 16 * 1024 * 1024;

    explicit PcmPipeline(AudioSettings settings);
    ~PcmPipeline();
    void push(const qint16 *samples, qsizetype count);
    void openFile(const QString &path);  // throws PlatformError
    // Finishes the open file; the path, or nothing when no file was open, it could not be
    // finished, or its end still waits for the disk (lastFileHeld()). Samples of an unfinished
    // 10 ms frame go to the next file.
    std::optional<QString> closeFile();
    bool lastFileHeld() const { return m_lastFileHeld; }
    bool hasFile() const { return m_file.has_value(); }
    // Hands waiting audio to the disk, oldest file first (push() does it too).
    void writeHeld();
    // Files whose end waited for the disk and that are complete now, oldest first.
    QStringList takeCompleted();
    QStringList heldFiles() const;
    // The disk had no room: audio waits in memory, or a file could not even be created.
    bool diskFull() const;
    qint64 heldBytes() const;
    // The open file was ended because memory holds no more.
    bool overflowed() const { return m_overflow; }
    void setHeldLimit(qint64 bytes) { m_heldLimit = bytes; }
    // Peak of the samples pushed since the last call, in dBFS (-160 for silence).
    double takePeakDb();
    qint64 samplesIn() const { return m_in; }
    // Samples that went into the file closed last.
    qint64 lastFileSamples() const { return m_lastFileSamples; }

private:
    void processFrame();
    AudioSettings m_settings;
    void *m_speex = nullptr;
    std::vector<qint16> m_frame;
    int m_frameFill = 0;
    int m_peak = 0;
    qint64 m_in = 0;
    qint64 m_lastFileSamples = 0;
    std::unique_ptr<AacFileWriter> m_writer;
    std::deque<std::unique_ptr<AacFileWriter>> m_held;  // closed files waiting for the disk
    QStringList m_completed;
    std::optional<QString> m_file;
    bool m_lastFileHeld = false;
    bool m_noRoom = false;
    bool m_overflow = false;
    qint64 m_heldLimit = kMaxHeldBytes;
};

// One recorder handle. start() opens the microphone (if it is not open yet) and writes to the
// path; stop() finishes the file. A stop followed at once by a start keeps the microphone open
// and loses no sample between the two files.
class PLATFORM_EXPORT AudioRecorder : public QObject {
    Q_OBJECT
public:
    enum class State { Recording, Paused, Stopped };
    Q_ENUM(State)

    using QObject::QObject;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<> start(QString path, AudioSettings settings) = 0;
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    virtual bool isRecording() const = 0;
    virtual bool isPaused() const = 0;
    // Peak level since the last reading, in dBFS.
    virtual double amplitudeDb() = 0;
    // The input the last start opened: an id that tells inputs apart, and its name for people;
    // empty when not known.
    virtual QByteArray inputId() const { return {}; }
    virtual QString inputName() const { return {}; }
    // The disk has no room: the audio waits in memory (or no file could be made at all).
    virtual bool diskFull() const { return false; }
    // The file's end waits in memory for room on the disk: stop() yielded nothing for it, and
    // fileCompleted() follows once the disk took it.
    virtual bool isHeld(const QString &path) const {
        Q_UNUSED(path);
        return false;
    }

signals:
    void stateChanged(plat::AudioRecorder::State state);
    void fileCompleted(const QString &path);
    // An input appeared, or the recording moved back to the input it wants (inputId()).
    void inputsChanged();
};

class PLATFORM_EXPORT AudioCapture : public Facility {
public:
    static constexpr const char *kName = "audio_recorder";
    virtual std::unique_ptr<AudioRecorder> create() = 0;
};

// The microphone through QAudioSource (16-bit, 44.1 kHz, mono). This, the file writer and the
// pipeline live in the audio module (tovimbra_audio); the program uses OnDemandAudioCapture
// (platform/modules.h), which loads the module the first time a recorder is made.
class PLATFORM_EXPORT QtAudioCapture : public AudioCapture {
public:
    // input: the id of the input to record while it is there (tests); otherwise, and once it is
    // gone, the default input.
    explicit QtAudioCapture(QByteArray input = {}) : m_input(std::move(input)) {}
    std::unique_ptr<AudioRecorder> create() override;

private:
    QByteArray m_input;
};

// The private folder of this user's temporary audio: <temp>/tovimbra-<uid>, 0700, owned by
// the user and not a link. Throws PlatformError when it cannot be made safe.
PLATFORM_EXPORT QString privateAudioDir();
// A folder below privateAudioDir() with the same checks. The name must be one plain
// component: "/", "\\", ".." and empty names are refused (PlatformError).
PLATFORM_EXPORT QString privateSubdir(const QString &name);

}  // namespace plat
