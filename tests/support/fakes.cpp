/*
 * Scriptable implementations of the plat interfaces for tests. Each method appends its call to
 * public lists such as log, calls or opened, and answers from public fields that the test sets
 * beforehand. Failure flags make a method throw plat::PlatformError instead. UserVerification and
 * AudioRecorder can park a coroutine until the test calls release() or releaseStart().
 * AudioCapture hands out AudioRecorders that share its settings and log through m_owner, and
 * feed() pushes chirp audio through a PcmPipeline created on the first successful start.
 */
#include "support/fakes.h"

#include <QCoroSignal>
#include <QTimer>

#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace fakes {

QCoro::Task<QString> TimeZone::localTimeZoneId() {
    // Counts every call, including those that throw because no answer is set.
    ++calls;
    if (!answer) throw plat::PlatformError(QStringLiteral("no time zone"));
    co_return *answer;
}

QCoro::Task<bool> UrlOpener::open(QUrl url) {
    opened.append(url);
    co_return result;
}

QCoro::Task<std::optional<QString>> Credentials::read(QString name) {
    // The call is logged before the unreachable check, so a failed access still shows in log, for
    // example as read token.
    log << QStringLiteral("read ") + name;
    if (unreachable) throw plat::PlatformError(QStringLiteral("unreachable"));
    const auto it = entries.find(name);
    if (it == entries.end()) co_return std::nullopt;
    co_return std::optional<QString>(it->second);  // a copy: co_return of an lvalue moves from it
}

QCoro::Task<> Credentials::write(QString name, QString value) {
    log << QStringLiteral("write ") + name;
    if (unreachable) throw plat::PlatformError(QStringLiteral("unreachable"));
    entries[name] = value;
    co_return;
}

QCoro::Task<> Credentials::remove(QString name) {
    log << QStringLiteral("remove ") + name;
    if (unreachable) throw plat::PlatformError(QStringLiteral("unreachable"));
    entries.erase(name);
    co_return;
}

namespace {
QString sizeText(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }
QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }
}  // namespace

// Logs the call first, then throws when it equals failAt, so the failing call is the last entry in
// calls. An empty failAt never throws.
void WindowControl::record(const QString &call) {
    calls << call;
    if (!failAt.isEmpty() && call == failAt) throw plat::PlatformError(QStringLiteral("window call failed: ") + call);
}

QCoro::Task<> WindowControl::ensureInitialized() {
    record(QStringLiteral("init"));
    co_return;
}
QCoro::Task<> WindowControl::setMaximizable(bool on) {
    record(QStringLiteral("maximizable ") + onOff(on));
    co_return;
}
QCoro::Task<> WindowControl::setResizable(bool on) {
    record(QStringLiteral("resizable ") + onOff(on));
    co_return;
}
QCoro::Task<> WindowControl::setMinimumSize(QSize size) {
    record(QStringLiteral("min ") + sizeText(size));
    co_return;
}
QCoro::Task<> WindowControl::setMaximumSize(QSize size) {
    record(QStringLiteral("max ") + sizeText(size));
    co_return;
}
QCoro::Task<> WindowControl::setSize(QSize size) {
    record(QStringLiteral("size ") + sizeText(size));
    co_return;
}
QCoro::Task<> WindowControl::setTitleBarHidden(bool hidden) {
    record(QStringLiteral("titlebar ") + (hidden ? QStringLiteral("hidden") : QStringLiteral("normal")));
    co_return;
}
QCoro::Task<> WindowControl::setAlwaysOnTop(bool on) {
    record(QStringLiteral("ontop ") + onOff(on));
    co_return;
}
QCoro::Task<> WindowControl::setVisibleOnAllWorkspaces(bool on) {
    record(QStringLiteral("allworkspaces ") + onOff(on));
    co_return;
}
QCoro::Task<> WindowControl::setPosition(QPoint pos) {
    record(QStringLiteral("position %1,%2").arg(pos.x()).arg(pos.y()));
    co_return;
}
QCoro::Task<QRect> WindowControl::workArea() {
    record(QStringLiteral("workarea"));
    co_return area;
}
QCoro::Task<QMargins> WindowControl::frameMargins() {
    record(QStringLiteral("frame"));
    co_return frame;
}

// Stores the callback and calls it at once with the current value, so a watcher starts in step
// without waiting for setDark().
void ThemeSource::watch(std::function<void(bool dark)> onDark) {
    m_onDark = std::move(onDark);
    m_onDark(dark);
}

void ThemeSource::setDark(bool on) {
    dark = on;
    // Before watch() nothing is notified; only the field changes.
    if (m_onDark) m_onDark(on);
}

QCoro::Task<bool> UserVerification::isDeviceSupported() {
    if (fails) throw plat::PlatformError(QStringLiteral("verification broken"));
    co_return supported;
}

QCoro::Task<bool> UserVerification::canCheckBiometrics() {
    if (fails) throw plat::PlatformError(QStringLiteral("verification broken"));
    co_return biometrics;
}

QCoro::Task<bool> UserVerification::authenticate(QString reason, plat::VerifyOptions opts) {
    reasons << reason;
    options << opts;
    // With hold set, each call parks on a single-shot timer in its own frame and registers a
    // starter for it. release() starts the timers with zero delay, so the coroutine resumes on a
    // later event loop pass and reads fails and passes as they are at that time.
    if (hold) {
        QTimer gate;
        gate.setSingleShot(true);
        m_waiting << [&gate] { gate.start(0); };
        co_await qCoro(&gate, &QTimer::timeout);
    }
    if (fails) throw plat::PlatformError(QStringLiteral("verification broken"));
    co_return passes;
}

void UserVerification::release() {
    // Works on a copy and clears the list first, so a call that parks while these run waits for
    // the next release().
    const auto waiting = m_waiting;
    m_waiting.clear();
    for (const auto &w : waiting) w();
}

QCoro::Task<QUrl> EmbeddedWebSignIn::authenticate(QUrl url, QString scheme) {
    opened.append({url, scheme});
    // Records the request first, so a failed sign-in still shows in opened. The thrown message is
    // failure itself.
    if (!failure.isEmpty()) throw plat::PlatformError(failure);
    co_return QUrl(callback);
}

QCoro::Task<QList<plat::PickedFile>> FileDialogs::openFiles(QString title, bool multiple, plat::FileChoice choice) {
    calls << QStringLiteral("openFiles %1").arg(multiple);
    choices << choice;
    if (fail) throw plat::PlatformError(QStringLiteral("no dialog"));
    co_return QList<plat::PickedFile>(files);
}

QCoro::Task<std::optional<QString>> FileDialogs::pickFolder(QString title, QString acceptLabel, plat::FileChoice choice) {
    calls << QStringLiteral("pickFolder ") + title + QStringLiteral(" / ") + acceptLabel;
    choices << choice;
    if (fail) throw plat::PlatformError(QStringLiteral("no dialog"));
    co_return std::optional<QString>(folder);
}

QCoro::Task<plat::Shared> ShareSheet::shareText(QString text, QString subject, QRect origin) {
    // fail is checked before anything is recorded, so a failed share leaves calls, texts and
    // origins unchanged.
    if (fail) throw plat::PlatformError(QStringLiteral("share failed"));
    calls << QStringLiteral("text ") + subject;
    texts << text;
    origins << origin;
    co_return plat::Shared{copies, {}};
}

QCoro::Task<plat::Shared> ShareSheet::shareFiles(QStringList files, QString mimeType, QString subject, QRect origin,
                                                 QString saveLabel) {
    if (fail) throw plat::PlatformError(QStringLiteral("share failed"));
    calls << QStringLiteral("files ") + mimeType + QLatin1Char(' ') + subject;
    saveLabels << saveLabel;
    paths << files;
    origins << origin;
    // Reports savedTo as the saved files when the test set it, otherwise the files that were
    // shared.
    co_return plat::Shared{false, savedTo.isEmpty() ? files : savedTo};
}


// Remembers the newest recorder in m_last for the test. The recorder's destructor clears it, so it
// does not point at a destroyed recorder.
std::unique_ptr<plat::AudioRecorder> AudioCapture::create() {
    auto r = std::make_unique<AudioRecorder>(this);
    m_last = r.get();
    return r;
}

AudioRecorder::~AudioRecorder() {
    if (m_owner->m_last == this) m_owner->m_last = nullptr;
}

QCoro::Task<bool> AudioRecorder::hasPermission() {
    // With holdStarts set, the permission check waits until releaseStart() emits startReleased.
    if (m_owner->holdStarts) co_await qCoro(this, &AudioRecorder::startReleased);
    co_return m_owner->permission;
}

QCoro::Task<> AudioRecorder::start(QString path, plat::AudioSettings settings) {
    m_owner->log << QStringLiteral("start ") + QFileInfo(path).fileName();
    m_owner->lastSettings = settings;
    // failStarts counts down: set to 2, the first two starts throw and the third proceeds, and
    // each is logged.
    if (m_owner->failStarts > 0) {
        --m_owner->failStarts;
        throw plat::PlatformError(QStringLiteral("audio: the input does not start"));
    }
    // The pipeline is built once per recorder from the settings of its first successful start.
    // Later starts reuse it, so their settings reach only lastSettings.
    if (!m_pipeline) {
        m_pipeline = std::make_unique<plat::PcmPipeline>(settings);
        if (m_owner->heldLimit) m_pipeline->setHeldLimit(*m_owner->heldLimit);
    }
    m_pipeline->openFile(path);
    // Files the pipeline finished while opening the new one are announced before the state turns
    // to Recording.
    for (const QString &f : m_pipeline->takeCompleted()) emit fileCompleted(f);
    m_recording = true;
    m_paused = false;
    emit stateChanged(State::Recording);
    co_return;
}

QCoro::Task<std::optional<QString>> AudioRecorder::stop() {
    m_owner->log << QStringLiteral("stop");
    // Stopping while not recording gives nullopt without touching the pipeline.
    if (!m_recording) co_return std::nullopt;
    m_recording = false;
    m_paused = false;
    const auto path = m_pipeline->closeFile();
    fileSamples.push_back(m_pipeline->lastFileSamples());
    // fileBytes, when set, resizes the closed file to that many bytes.
    if (path && m_owner->fileBytes) QFile(*path).resize(*m_owner->fileBytes);
    emit stateChanged(State::Stopped);
    co_return path;
}

void AudioRecorder::feed(qint64 ms) {
    // At 44.1 kHz, ms milliseconds are ms * 441 / 10 samples, so 100 ms gives 4410. The chirp's
    // phase carries over between calls, and every block is kept in m_fed, even before a start or
    // while paused.
    const std::vector<qint16> block = m_chirp.next(ms * 441 / 10);
    m_fed.insert(m_fed.end(), block.begin(), block.end());
    if (!m_pipeline) return;
    // While paused, new audio is not pushed; writeHeld() lets the pipeline write what it already
    // holds.
    if (!m_paused) m_pipeline->push(block.data(), qsizetype(block.size()));
    else m_pipeline->writeHeld();
    // As the real capture: memory full of audio for the disk ends the file like an input stop.
    if (m_recording && m_pipeline->overflowed()) inputLost();
    for (const QString &f : m_pipeline->takeCompleted()) emit fileCompleted(f);
}

void AudioRecorder::platformPause() {
    m_paused = true;
    emit stateChanged(State::Paused);
}

void AudioRecorder::platformResume() {
    m_paused = false;
    emit stateChanged(State::Recording);
}

// Closes the file only when recording, and unlike stop() returns no path and adds nothing to
// fileSamples. Stopped is emitted either way.
void AudioRecorder::inputLost() {
    if (m_recording) m_pipeline->closeFile();
    m_recording = false;
    m_paused = false;
    emit stateChanged(State::Stopped);
}

void AudioRecorder::releaseStart() { emit startReleased(); }

}  // namespace fakes
