#pragma once
// Fakes of the platform facilities: scripted answers and a log of calls.
#include <QList>
#include <QStringList>
#include <QUrl>
#include <map>
#include <optional>

#include "platform/embeddedsignin.h"
#include "platform/filedialogs.h"

#include "platform/audiocapture.h"
#include "support/audiotools.h"
#include "platform/mediaframework.h"
#include "platform/platform.h"
#include "platform/share.h"
#include "platform/themesource.h"
#include "platform/userverification.h"
#include "platform/websignin.h"
#include "platform/windowcontrol.h"

namespace fakes {

// Scripted file choices; fail makes the dialog unavailable.
class FileDialogs : public plat::FileDialogs {
public:
    QList<plat::PickedFile> files;
    std::optional<QString> folder;
    bool fail = false;
    QStringList calls;
    QList<plat::FileChoice> choices;  // what each call said the dialog is for
    QCoro::Task<QList<plat::PickedFile>> openFiles(QString title, bool multiple, plat::FileChoice choice = {}) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel, plat::FileChoice choice = {}) override;
};

// Logs what was shared: "text <subject>" / "files <mime> <subject>", with the texts and paths.
// Answers that the text was copied (when `copies`) and that the files went to `savedTo`, or
// stayed where they were when that is empty.
class ShareSheet : public plat::ShareSheet {
public:
    QStringList calls, texts, paths, saveLabels;
    QList<QRect> origins;
    bool fail = false;
    bool copies = true;
    QStringList savedTo;
    QCoro::Task<plat::Shared> shareText(QString text, QString subject, QRect origin) override;
    QCoro::Task<plat::Shared> shareFiles(QStringList paths, QString mimeType, QString subject, QRect origin,
                                         QString saveLabel) override;
};

class TimeZone : public plat::TimeZoneQuery {
public:
    std::optional<QString> answer;  // nothing: the facility fails
    int calls = 0;
    QCoro::Task<QString> localTimeZoneId() override;
};

class UrlOpener : public plat::UrlOpener {
public:
    QList<QUrl> opened;
    bool result = true;
    QCoro::Task<bool> open(QUrl url) override;
};

// A credential store in memory that can be made unreachable.
class Credentials : public plat::CredentialStore {
public:
    std::map<QString, QString> entries;
    bool unreachable = false;
    QStringList log;
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;
};

// Records every window call as text ("setSize 480x892"), in order; answers the work area and
// frame margins it is given. failAt makes the call with that text throw.
class WindowControl : public plat::WindowControl {
public:
    QStringList calls;
    QRect area{0, 0, 1920, 1040};
    QMargins frame{0, 0, 0, 0};
    QString failAt;
    int drags = 0;
    QCoro::Task<> ensureInitialized() override;
    QCoro::Task<> setMaximizable(bool on) override;
    QCoro::Task<> setResizable(bool on) override;
    QCoro::Task<> setMinimumSize(QSize size) override;
    QCoro::Task<> setMaximumSize(QSize size) override;
    QCoro::Task<> setSize(QSize size) override;
    QCoro::Task<> setTitleBarHidden(bool hidden) override;
    QCoro::Task<> setAlwaysOnTop(bool on) override;
    QCoro::Task<> setVisibleOnAllWorkspaces(bool on) override;
    QCoro::Task<> setPosition(QPoint pos) override;
    QCoro::Task<QRect> workArea() override;
    QCoro::Task<QMargins> frameMargins() override;
    void startDrag() override { ++drags; }

private:
    void record(const QString &call);
};

// The system's light/dark setting, switched by the test.
class ThemeSource : public plat::ThemeSource {
public:
    void watch(std::function<void(bool dark)> onDark) override;
    void setDark(bool dark);  // announces the change to the watcher
    bool dark = false;

private:
    std::function<void(bool)> m_onDark;
};

// Counts the requests to raise the window.
class BringToFront : public plat::BringToFront {
public:
    int calls = 0;
    void bringToFront() override { ++calls; }
};

// The system's user verification: scripted answers, the reasons and options it was asked
// with. While `hold` is set, authenticate() waits until release() is called.
class UserVerification : public plat::UserVerification {
public:
    bool supported = true;
    bool biometrics = true;
    bool passes = true;
    bool fails = false;  // the facility throws
    bool hold = false;
    QStringList reasons;
    QList<plat::VerifyOptions> options;
    QCoro::Task<bool> isDeviceSupported() override;
    QCoro::Task<bool> canCheckBiometrics() override;
    QCoro::Task<bool> authenticate(QString reason, plat::VerifyOptions opts) override;
    void release();

private:
    QList<std::function<void()>> m_waiting;
};

// The embedded web sign-in: yields `callback`, or fails with `failure` when that is set; notes
// each address and scheme it was opened with.
class EmbeddedWebSignIn : public plat::EmbeddedWebSignIn {
public:
    QUrl callback;
    QString failure;
    QList<QPair<QUrl, QString>> opened;
    QCoro::Task<QUrl> authenticate(QUrl url, QString scheme) override;
};

// The system's media framework, there or missing as the test says; counts the questions.
class MediaFramework : public plat::MediaFramework {
public:
    explicit MediaFramework(bool there) : there(there) {}
    bool there;
    int asked = 0;
    bool present() override {
        ++asked;
        return there;
    }
};

// The audio recorder over synthetic audio: the test feeds samples (a chirp whose phase runs on
// across files, so joins can be checked), which go through the real encoding pipeline into
// real .m4a files. Scripted: permission, failing starts, a start that waits, platform events.
class AudioRecorder;
class AudioCapture : public plat::AudioCapture {
public:
    std::unique_ptr<plat::AudioRecorder> create() override;
    AudioRecorder *last() const { return m_last; }
    bool permission = true;
    int failStarts = 0;       // the next n starts throw
    bool holdStarts = false;  // starts wait until release() of the recorder
    std::optional<qint64> fileBytes;  // stop() leaves files of exactly this size
    std::optional<qint64> heldLimit;  // of audio waiting for a full disk
    plat::AudioSettings lastSettings;
    QStringList log;          // "start <file name>", "stop"

private:
    friend class AudioRecorder;
    AudioRecorder *m_last = nullptr;
};

class AudioRecorder : public plat::AudioRecorder {
    Q_OBJECT
public:
    explicit AudioRecorder(AudioCapture *owner) : m_owner(owner) {}
    ~AudioRecorder() override;
    QCoro::Task<bool> hasPermission() override;
    QCoro::Task<> start(QString path, plat::AudioSettings settings) override;
    QCoro::Task<std::optional<QString>> stop() override;
    bool isRecording() const override { return m_recording && !m_paused; }
    bool isPaused() const override { return m_paused; }
    double amplitudeDb() override { return db; }
    bool diskFull() const override { return m_pipeline && m_pipeline->diskFull(); }
    bool isHeld(const QString &path) const override { return m_pipeline && m_pipeline->heldFiles().contains(path); }

    // Pushes ms of the signal (44.1 samples per ms) through the pipeline.
    void feed(qint64 ms);
    // The samples fed so far, as they were fed (before gain control).
    const std::vector<qint16> &fed() const { return m_fed; }
    // Samples written into each finished file, in order.
    std::vector<qint64> fileSamples;
    // The platform pauses, resumes or takes the input away.
    void platformPause();
    void platformResume();
    void inputLost();
    // The sound system lists a new input.
    void inputAppeared() { emit inputsChanged(); }
    void releaseStart();  // lets a held start go on
    double db = -20;

signals:
    void startReleased();

private:
    AudioCapture *m_owner;
    std::unique_ptr<plat::PcmPipeline> m_pipeline;
    std::vector<qint16> m_fed;
    audiotools::Chirp m_chirp;
    bool m_recording = false;
    bool m_paused = false;
};

}  // namespace fakes
