/*
 * Drives the voice sheet of a new event. toggleRec starts a recording into a private file with a
 * level meter and a one-second ticker, and stopRec ends it and hands the file to send. sendText
 * sends a trimmed typed sentence instead. send asks the backend to parse either one, then emits
 * done or sets error. The phase moves from idle to listening to working and back to idle.
 * m_switching blocks a second start or stop while one awaits, and every await is followed by a
 * QPointer check before members are touched.
 */
#include "app/meetings/voicecreatestate.h"

#include <QDateTime>
#include <QFile>
#include <algorithm>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/meetings/mediasupport.h"
#include "platform/platform.h"

namespace {
QString tx(const char *key) { return I18n::instance().t(QString::fromLatin1(key)); }
}  // namespace

VoiceCreateState::VoiceCreateState(QObject *parent) : QObject(parent) {
    // Without an audio capture service m_audio stays null, and toggleRec then reports err_mic.
    if (auto *capture = plat::Platform::i().get<plat::AudioCapture>()) m_audio = capture->create();
}

VoiceCreateState::~VoiceCreateState() {
    stopTimers();
    if (m_audio && m_audio->isRecording()) {
        auto audio = m_audio.get();
        detached([](plat::AudioRecorder *a) -> QCoro::Task<> { co_await a->stop(); }(audio));
    }
    m_audio.reset();
    if (!m_path.isEmpty()) QFile::remove(m_path);  // never sent
}

QString VoiceCreateState::status() const {
    if (m_phase == QLatin1String("working")) return tx("voice_working");
    if (m_phase == QLatin1String("listening"))
        return tx("voice_listening") + QStringLiteral("  0:") + QStringLiteral("%1").arg(m_secs, 2, 10, QLatin1Char('0')) +
               QStringLiteral(" / 0:") + QString::number(kMaxSecs);
    return tx("voice_tap_to_speak");
}

void VoiceCreateState::stopTimers() {
    // Each timer is bound to the current clock (the test clock when one is set) before it is
    // stopped.
    m_second.setClock(clk());
    m_levelTimer.setClock(clk());
    m_second.stop();
    m_levelTimer.stop();
}

void VoiceCreateState::toggle() { detached(toggleRec()); }
void VoiceCreateState::typed(const QString &text) { detached(sendText(text)); }

QCoro::Task<> VoiceCreateState::toggleRec() {
    // Ignored while a start or stop awaits or while the backend parses; a press while listening
    // stops instead.
    if (m_switching || m_phase == QLatin1String("working")) co_return;
    if (m_phase == QLatin1String("listening")) {
        co_await stopRec();
        co_return;
    }
    // When missingMedia reports something, its error text is shown and nothing starts.
    if (const auto missing = missingMedia()) {
        m_error = errText(*missing);
        emit changed();
        co_return;
    }
    if (!m_audio) {
        m_error = tx("err_mic");
        emit changed();
        co_return;
    }
    const QPointer<VoiceCreateState> self(this);
    m_switching = true;
    try {
        const bool granted = co_await m_audio->hasPermission();
        // The object may have been destroyed during the await; then nothing more is touched,
        // m_switching included.
        if (!self) co_return;
        if (!granted) throw std::runtime_error("mic_denied");
        // The current epoch milliseconds give each recording its own file name.
        m_path = plat::privateAudioDir() + QStringLiteral("/cmd_") +
                 QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".m4a");
        plat::AudioSettings settings;
        settings.noiseSuppress = false;
        co_await m_audio->start(m_path, settings);
        if (!self) co_return;
        m_second.setClock(clk());
        m_levelTimer.setClock(clk());
        // The callback holds a shared pointer to itself so it can re-arm the level timer on every
        // call.
        auto levels = std::make_shared<std::function<void()>>();
        *levels = [this, levels] {
            // Decibels from -50 to 0 map linearly onto 0 to 1: -25 dB gives 0.5, and anything
            // under -50 dB gives 0.
            m_level = std::clamp((m_audio->amplitudeDb() + 50.0) / 50.0, 0.0, 1.0);
            emit changed();
            m_levelTimer.start(kLevelMs, *levels);
        };
        m_levelTimer.start(kLevelMs, *levels);
        m_secs = 0;
        auto tick = std::make_shared<std::function<void()>>();
        *tick = [this, tick] {
            ++m_secs;
            emit changed();
            // At the 30th tick the recording stops on its own instead of re-arming.
            if (m_secs >= kMaxSecs)
                detached(stopRec());
            else
                m_second.start(1000, *tick);
        };
        m_second.start(1000, *tick);
        m_phase = QStringLiteral("listening");
        m_error.clear();
    } catch (...) {
        if (!self) co_return;
        m_error = tx("err_mic");
        if (!m_path.isEmpty()) QFile::remove(m_path);
        m_path.clear();
    }
    m_switching = false;
    emit changed();
}

QCoro::Task<> VoiceCreateState::stopRec() {
    if (m_switching || m_phase != QLatin1String("listening")) co_return;
    const QPointer<VoiceCreateState> self(this);
    m_switching = true;
    stopTimers();
    std::optional<QString> yielded;
    try {
        // A failing stop is swallowed; the path chosen at start is used instead.
        yielded = co_await m_audio->stop();
    } catch (...) {
    }
    if (!self) co_return;
    m_switching = false;
    const QString file = yielded.value_or(m_path);
    // With no file or less than one tick counted, the recording is dropped as too short and its
    // file deleted.
    if (file.isEmpty() || m_secs < 1) {
        m_phase = QStringLiteral("idle");
        m_error = tx("voice_too_short");
        if (!file.isEmpty()) QFile::remove(file);
        m_path.clear();
        emit changed();
        co_return;
    }
    m_path = file;
    co_await send(true, file);
    if (!self) co_return;
    // The file is deleted after send whether parsing worked or not, since send turns request
    // failures into m_error.
    QFile::remove(file);
    if (m_path == file) m_path.clear();
}

QCoro::Task<> VoiceCreateState::sendText(QString text) {
    const QString t = text.trimmed();
    // Blank or whitespace-only text is ignored, as is any text while listening, working or
    // switching.
    if (t.isEmpty() || m_phase != QLatin1String("idle") || m_switching) co_return;
    co_await send(false, t);
}

QCoro::Task<> VoiceCreateState::send(bool voice, QString text) {
    const QPointer<VoiceCreateState> self(this);
    m_phase = QStringLiteral("working");
    m_error.clear();
    // The meter drops to zero while the backend works.
    m_level = 0;
    emit changed();
    QVariant reply;
    std::exception_ptr failure;
    try {
        if (voice)
            reply = co_await Api::i().parseEventVoice(text);
        else
            reply = co_await Api::i().parseEventText(text);
    } catch (...) {
        // The exception is kept and handled only after the QPointer check, since the object may be
        // gone by then.
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (!failure) {
        const QVariantMap r = reply.toMap();
        // done carries the reply's event, and its text member under the name heard.
        emit done({{QStringLiteral("event"), r.value(QStringLiteral("event"))}, {QStringLiteral("heard"), r.value(QStringLiteral("text"))}});
        m_phase = QStringLiteral("idle");
        emit changed();
        co_return;
    }
    m_phase = QStringLiteral("idle");
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        // voice_not_heard gets its own message; other API errors go through errText.
        m_error = e.code == QLatin1String("voice_not_heard") ? tx("voice_not_heard") : errText(e);
    } catch (const std::exception &e) {
        m_error = errText(e);
    }
    emit changed();
}
