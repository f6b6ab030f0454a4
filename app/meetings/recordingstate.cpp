/*
 * Runs one recording screen. begin creates the recorder once, starts it after
 * Announce::recordingStarted, and starts a repeating poll that reloads transcript segments.
 * Stopping leaves the compact window and waits for the recorder. It then either finishes or, with
 * chunks still queued, raises a question that keepWaiting or finishAnyway answers while
 * followPending tracks the count. Each coroutine keeps a guarded pointer to itself and returns
 * after an await if the object is gone; m_finished makes finishing happen only once.
 */
#include "app/meetings/recordingstate.h"

#include <QCoroTask>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/desktopwindow.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/toast.h"

RecordingState::RecordingState(QObject *parent) : QObject(parent) {
    m_poll.setInterval(kPollMs);
    // Each tick reloads the transcript; only a completed finishNow stops it.
    connect(&m_poll, &QTimer::timeout, this, [this] { detached(loadSegs()); });
}

RecordingState::~RecordingState() {
    m_poll.stop();
    // Leaving in the compact mode by any path gives the normal window back.
    if (DesktopWindow::i().mini()) DesktopWindow::i().requestNormal();
    m_rec.reset();  // release: nothing more is sent but what is in flight
}

void RecordingState::setSession(const QVariantMap &s) {
    m_session = s;
    emit sessionChanged();
}

QString RecordingState::title() const { return m_session.value(QStringLiteral("title")).toString(); }
QString RecordingState::id() const { return json::idText(m_session.value(QStringLiteral("id"))); }

void RecordingState::begin() {
    // A second begin is ignored, so the recorder and its connections exist once.
    if (m_begun) return;
    m_begun = true;
    m_rec = std::make_unique<LiveRecorder>(id(), m_startIdx, m_startElapsed, nullptr, clock);
    m_rec->setTitle(title());
    connect(m_rec.get(), &LiveRecorder::changed, this, &RecordingState::changed);
    // Recorder changes also feed the stop question, so leftPending follows what is still queued.
    connect(m_rec.get(), &LiveRecorder::changed, this, &RecordingState::followPending);
    emit recorderChanged();
    detached(startRecording());
    m_poll.start();
}

QCoro::Task<> RecordingState::startRecording() {
    const QPointer<RecordingState> self(this);
    try {
        co_await Announce::recordingStarted();
        // The screen may have closed, or the recorder been released, while the announcement was
        // awaited.
        if (!self || !m_rec) co_return;
        co_await m_rec->start();
    } catch (const ApiError &e) {
        if (!self) co_return;
        m_error = errText(e);
    } catch (const std::exception &e) {
        if (!self) co_return;
        // Other failures are matched on their message: one naming mic_denied gets the permission
        // text, anything else the general microphone error.
        m_error = QString::fromUtf8(e.what()).contains(QLatin1String("mic_denied")) ? I18n::instance().t(QStringLiteral("err_mic_denied"))
                                                                                : I18n::instance().t(QStringLiteral("err_mic"));
    }
    if (!self) co_return;
    m_starting = false;
    emit changed();
    // The compact bar is entered only when desktop is set, the start had no error and no stop
    // began meanwhile.
    if (desktop && m_error.isEmpty() && !m_stopping) detached(setMini(true));
}

QCoro::Task<> RecordingState::setMini(bool on) {
    const QPointer<RecordingState> self(this);
    try {
        if (on)
            co_await DesktopWindow::i().enterMini();
        else
            co_await DesktopWindow::i().exitMini();
    } catch (...) {
        // The window stays as it is; the view follows the flag below.
    }
    if (!self) co_return;
    // mini is true only if the window really reached it, so a failed switch leaves the view in
    // normal mode.
    m_mini = on && DesktopWindow::i().mini();
    emit changed();
}

void RecordingState::showMini(bool on) { detached(setMini(on)); }

QCoro::Task<> RecordingState::loadSegs() {
    const QPointer<RecordingState> self(this);
    QVariant reply;
    try {
        reply = co_await Api::i().session(id());
    } catch (...) {
        co_return;  // the next tick tries again
    }
    if (!self) co_return;
    QVariantList kept;
    for (const QVariant &s : reply.toMap().value(QStringLiteral("segments")).toList()) {
        const QVariant text = s.toMap().value(QStringLiteral("text"));
        // Only segments whose text is a non-empty string are kept.
        if (text.typeId() == QMetaType::QString && !text.toString().isEmpty()) kept.append(s);
    }
    // Only the count is compared: with 3 shown and 5 returned, 1 of them empty, 4 are kept and
    // segmentsGrew fires; a shrink fires it too.
    const bool grew = kept.size() != m_segs.size();
    m_segs = kept;
    emit segmentsChanged();
    if (grew) emit segmentsGrew();
}

void RecordingState::stop() { detached(stopAndSummarize()); }

QCoro::Task<> RecordingState::stopAndSummarize() {
    if (m_stopping || !m_rec) co_return;
    const QPointer<RecordingState> self(this);
    // The window leaves the compact mode before the stopping state is shown.
    if (m_mini) co_await setMini(false);
    if (!self) co_return;
    m_stopping = true;
    emit changed();
    const bool drained = co_await m_rec->stop();
    if (!self) co_return;
    co_await afterWait(drained);
}

QCoro::Task<> RecordingState::afterWait(bool drained) {
    if (!drained && m_rec->pending() > 0) {
        // Finishing now would leave these out of the transcript: the user decides.
        m_leftPending = m_rec->pending();
        emit changed();
        emit pendingLeft();
        co_return;
    }
    co_await finishNow();
}

void RecordingState::followPending() {
    // The stop question counts what still waits; once nothing does, it has no cause left and
    // the stop ends as a drained one.
    if (m_leftPending <= 0 || m_finished || !m_rec) return;
    const int n = m_rec->pending();
    if (n == m_leftPending) return;
    if (n > 0) {
        m_leftPending = n;
        emit changed();
        return;
    }
    // Finishing first: the question closing answers "keep waiting", which then does nothing.
    detached(finishNow());
    emit changed();
    emit pendingCleared();
}

void RecordingState::keepWaiting() { detached(waitMore()); }

QCoro::Task<> RecordingState::waitMore() {
    if (!m_rec || m_finished) co_return;
    const QPointer<RecordingState> self(this);
    // Clearing leftPending hides the question while the recorder waits again; followPending stays
    // idle until afterWait sets it anew.
    m_leftPending = 0;
    emit changed();
    const bool drained = co_await m_rec->waitForQueue();
    if (!self) co_return;
    co_await afterWait(drained);
}

void RecordingState::finishAnyway() { detached(finishNow()); }

QCoro::Task<> RecordingState::finishNow() {
    if (!m_rec || m_finished) co_return;
    // Set before any await, so a second finish from the question or from followPending returns at
    // once.
    m_finished = true;
    m_leftPending = 0;
    const QPointer<RecordingState> self(this);
    const int duration = co_await m_rec->finishUp();
    if (!self) co_return;
    try {
        co_await Api::i().finish(id(), duration);
    } catch (const std::exception &e) {
        if (self) Toast::i().show(errText(e), true);
    }
    if (!self) co_return;
    // Polling ends here, after the finish call, whether or not that call succeeded.
    m_poll.stop();
    emit finished(id(), title());
}

void RecordingState::resumed() {
    // On return to the foreground, an interrupted recorder is told to recover.
    if (m_rec && m_rec->interrupted()) m_rec->recoverNow();
}

void RecordingState::appLocked() {
    if (m_mini || DesktopWindow::i().mini()) detached(setMini(false));
}
