/*
 * Drives the session page. It fetches one session, hands the reply to its header, summary,
 * transcript, playback and action-item parts, and derives the view name and the overflow menu from
 * the status. Loading goes load, reload, adopt, and adopt re-arms the single-shot poll only while
 * the session records or processes, so polling otherwise stops by itself. Every action runs as a
 * detached coroutine that keeps a copy of the shared alive flag and checks it after each await,
 * because the page can be destroyed while a request is out. Most actions end with a reload, so the
 * page shows the server's new state.
 */
#include "app/meetings/sessiondetailstate.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSaveFile>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/fmt.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/sessionstatus.h"
#include "app/core/toast.h"
#include "app/meetings/eventdetailstate.h"
#include "app/meetings/mediasupport.h"
#include "app/meetings/sessionexport.h"
#include "app/meetings/sessionfields.h"
#include "app/meetings/sessionformstate.h"
#include "platform/filedialogs.h"
#include "platform/platform.h"
#include "platform/share.h"

using sessionfields::listOf;
using sessionfields::mapOf;
using sessionfields::whole;

SessionDetailState::SessionDetailState(QObject *parent) : QObject(parent) {
    m_poll.setSingleShot(true);
    // Single-shot: each poll is one load, and adopt decides whether another follows.
    connect(&m_poll, &QTimer::timeout, this, &SessionDetailState::load);
}

SessionDetailState::~SessionDetailState() {
    *m_alive = false;
    m_poll.stop();
}

void SessionDetailState::start(QCoro::Task<> task) { detached(std::move(task)); }

void SessionDetailState::setSessionId(const QString &id) {
    if (id == m_id) return;
    m_id = id;
    // The read-aloud and questions parts follow the id at once, without waiting for a load.
    m_readAloud.setSessionId(id);
    m_questions.setSessionId(id);
    emit changed();
}

void SessionDetailState::setStartSec(int s) {
    if (s == m_startSec) return;
    m_startSec = s;
    m_playback.setStartSec(s);
    // The transcript tab opens first when the page was opened at a moment of the recording.
    m_tab = s >= 0 ? 1 : 0;
    emit changed();
    emit tabChanged();
}

void SessionDetailState::setTab(int t) {
    if (t == m_tab) return;
    m_tab = t;
    emit tabChanged();
}

QString SessionDetailState::view() const {
    // Before any page has arrived, an error text tells a failed first load from one still running.
    if (!m_data) return m_err.isEmpty() ? QStringLiteral("loading") : QStringLiteral("error");
    const QString s = m_header.status();
    if (SessionStatus::isNew(s)) return QStringLiteral("new");
    if (SessionStatus::isRecording(s)) return QStringLiteral("recording");
    if (SessionStatus::isDone(s)) return QStringLiteral("done");
    return QStringLiteral("waiting");  // processing, failed and any status this client does not know
}

QVariantList SessionDetailState::buildMenu() const {
    // Viewers and sessions being recorded get no menu at all.
    if (!m_data || m_header.viewer() || SessionStatus::isRecording(m_header.status())) return {};
    auto mi = [](const char *value, const char *icon, const char *label, bool danger = false) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("label"), tx(QString::fromLatin1(label))},
                           {QStringLiteral("danger"), danger}};
    };
    const bool done = SessionStatus::isDone(m_header.status());
    // Example: a done session with a summary gets edit, copy, share, pdf, resum and delete; one
    // not done gets only edit and delete.
    QVariantList out{mi("edit", "edit", "edit_session")};
    if (done) out << mi("copy", "content_copy", "copy");
    if (done && m_summary.present()) out << mi("share", "share", "share_summary") << mi("pdf", "picture_as_pdf", "share_pdf");
    if (done) out << mi("resum", "auto_awesome", "resummarize");
    out << mi("delete", "delete", "delete", true);
    return out;
}

std::pair<qint64, qint64> SessionDetailState::continuation() const {
    // The next chunk index is one past the highest idx, and the elapsed time is the largest
    // endSec: indexes 0 to 4 ending at 312 give {5, 312}, and no segments give {0, 0}.
    qint64 idx = -1, end = 0;
    if (m_data)
        for (const QVariant &v : listOf(m_data->value(QStringLiteral("segments")))) {
            const QVariantMap m = mapOf(v);
            idx = std::max(idx, whole(m.value(QStringLiteral("idx"))));
            end = std::max(end, whole(m.value(QStringLiteral("endSec"))));
        }
    return {idx + 1, end};
}

// ---- loading -------------------------------------------------------------------------------

void SessionDetailState::load() { start(reload()); }

QCoro::Task<> SessionDetailState::reload() {
    auto alive = m_alive;
    // Each load takes a new generation; a reply whose generation is no longer the latest is
    // dropped, whether it is an error or not.
    const quint64 gen = ++m_loadGen;
    QVariant reply;
    try {
        reply = co_await Api::i().session(m_id);
    } catch (const std::exception &e) {
        if (!*alive || gen != m_loadGen) co_return;
        // What is shown stays, and no timer is armed: polling stops until a load succeeds.
        m_poll.stop();
        m_err = errText(e);
        emit changed();
        co_return;
    }
    // A stale reply must neither re-create a released player nor restart polling from an
    // old status: only the newest load applies.
    if (!*alive || gen != m_loadGen) co_return;
    adopt(mapOf(reply));
}

void SessionDetailState::adopt(const QVariantMap &page) {
    const QString audio = textOf(page.value(QStringLiteral("audioUrl")));
    // Playback is released before the page changes when the reply carries no audio.
    if (audio.isEmpty()) m_playback.release();
    m_data = page;
    m_err.clear();
    m_transcript.setRows(TranscriptModel::fromSegments(page.value(QStringLiteral("segments"))));
    m_playback.rowsChanged();
    // The parts with their own signals first: a view that the page's general signal builds
    // reads them once, as they now are.
    m_header.adopt(page);
    m_summary.adopt(page);
    m_playback.setDuration(sessionfields::duration(m_header.session()));
    // The poll is stopped and re-armed from the new status, so its interval always matches the
    // latest reply; other statuses end polling.
    m_poll.stop();
    const QString st = m_header.status();
    if (SessionStatus::isRecording(st)) m_poll.start(kRecordingPollMs);
    else if (SessionStatus::isProcessing(st)) m_poll.start(kProcessingPollMs);
    // menuChanged fires only when the computed list differs, which keeps repeated polls quiet.
    if (QVariantList menu = buildMenu(); menu != m_menu) {
        m_menu = std::move(menu);
        emit menuChanged();
    }
    m_actionItems.adopt(m_id, m_summary.content().value(QStringLiteral("todos")), m_header.viewer());
    emit changed();
    // The player is set up last, after changed, with the audio path made absolute by the API.
    if (!audio.isEmpty()) m_playback.setUp(Api::i().absUrl(audio));
}

// ---- actions ------------------------------------------------------------------------------

QCoro::Task<> SessionDetailState::recordHere() {
    // Before the session is started: it would wait for audio that never comes.
    if (noticeMissingMedia()) co_return;
    auto alive = m_alive;
    QVariant started;
    try {
        started = co_await Api::i().startSession(m_id);
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        Toast::i().show(errText(e), true);
        // A failed start reloads, so the page shows the status the server now has.
        load();
        co_return;
    }
    if (!*alive) co_return;
    // The page reloads when it is shown again (the recording screen closed or replaced).
    emit openRecording(mapOf(started), 0, 0, false);
}

void SessionDetailState::continueHere() {
    // Continuing passes the next chunk index and the elapsed seconds from continuation, with true
    // as the last argument; recordHere passes 0, 0 and false.
    if (!m_data || noticeMissingMedia()) return;
    const auto [idx, elapsed] = continuation();
    emit openRecording(m_header.session(), idx, elapsed, true);
}

QCoro::Task<> SessionDetailState::finishNow() {
    auto alive = m_alive;
    // The finish duration is the largest endSec of the loaded segments.
    const qint64 end = continuation().second;
    try {
        co_await Api::i().finish(m_id, double(end));
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        Toast::i().show(errText(e), true);
    }
    // The reload also runs after a failed finish, once the error is shown.
    if (!*alive) co_return;
    co_await reload();
}

QCoro::Task<> SessionDetailState::uploadHere() {
    auto alive = m_alive;
    auto *dialogs = plat::Platform::i().get<plat::FileDialogs>();
    // Without a file-dialog service, the action silently does nothing.
    if (!dialogs) co_return;
    QList<plat::PickedFile> chosen;
    try {
        const QString dialogTitle = tx(QStringLiteral("upload_audio"));
        chosen = co_await dialogs->openFiles(dialogTitle, true, SessionFormState::recordingChoice());
    } catch (...) {
        co_return;  // no dialog: nothing to say
    }
    if (!*alive || chosen.isEmpty()) co_return;
    const QList<plat::PickedFile> accepted = SessionFormState::recordingFiles(chosen);
    // Only the first accepted file is uploaded; a pick with none accepted gets the file-type
    // error.
    const plat::PickedFile *file = accepted.isEmpty() ? nullptr : &accepted.first();
    if (!file) {
        Toast::i().show(tx(QStringLiteral("err_file_type")), true);
        co_return;
    }
    // A file without a path is dropped without notice.
    if (file->path.isEmpty()) co_return;
    const QString path = file->path, name = file->name;
    try {
        co_await m_upload.send(m_id, path, name);
        if (*alive) Toast::i().show(tx(QStringLiteral("upload_done")));
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(tx(QStringLiteral("err_upload_failed")) + QStringLiteral(" · ") + errText(e), true);
    }
    if (!*alive) co_return;
    // As with finishing, the page reloads whether the upload succeeded or failed.
    co_await reload();
}

void SessionDetailState::edit(const QJSValue &result) {
    // The form's member order is kept: request bodies go out in the order they were written.
    if (result.isObject()) start(saveEdit(json::fromJs(result)));
}

QCoro::Task<> SessionDetailState::saveEdit(json::Body result) {
    auto alive = m_alive;
    try {
        co_await Api::i().updateSession(m_id, std::move(result));
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
        co_return;
    }
    if (!*alive) co_return;
    // The reload is started detached, so the saved notice shows without waiting for it.
    load();
    Toast::i().show(tx(QStringLiteral("saved")));
}

QCoro::Task<> SessionDetailState::removeSession() {
    auto alive = m_alive;
    try {
        co_await Api::i().deleteSession(m_id);
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
        co_return;
    }
    if (!*alive) co_return;
    Toast::i().show(tx(QStringLiteral("deleted")));
    // The page reports the deletion; no reload follows.
    emit deleted();
}

// ---- tasks, export and sharing --------------------------------------------------------

QCoro::Task<> SessionDetailState::makeTasks() {
    auto alive = m_alive;
    const QString eventId = textOf(m_header.session().value(QStringLiteral("eventId")));
    const QVariantList items = m_actionItems.list();
    QStringList existing;
    try {
        const QVariant tasks = co_await Api::i().tasks(eventId);
        // Existing task texts pass through EventDetailState::norm before they reach the sheet.
        for (const QVariant &t : listOf(tasks)) existing << EventDetailState::norm(textOf(mapOf(t).value(QStringLiteral("text"))));
    } catch (...) {
        existing.clear();  // the sheet opens without known texts
    }
    if (!*alive) co_return;
    QVariantList suggested;
    for (const QVariant &v : items) {
        const QVariantMap m = v.toMap();
        // Only the text and note of each action item are offered.
        suggested << QVariantMap{{QStringLiteral("text"), m.value(QStringLiteral("text"))},
                                 {QStringLiteral("note"), m.value(QStringLiteral("note"))}};
    }
    emit openCreateTasks(eventId, suggested, m_id, existing);
}

void SessionDetailState::jump(double sec) {
    // Tab 1 is the transcript, selected before the player seeks.
    setTab(1);
    start(m_playback.jumpTo(sec));
}

QString SessionDetailState::markdown(bool withTranscript) const {
    return sessionexport::markdown(m_header.session(), m_summary.value(), m_actionItems.list(), m_transcript.rows(),
                                   withTranscript);
}

void SessionDetailState::copy() {
    if (!m_data) return;
    // Copy includes the transcript; share() sends the markdown without it.
    if (QClipboard *clip = QGuiApplication::clipboard()) clip->setText(markdown(true));
    Toast::i().show(tx(QStringLiteral("copied")));
}

QCoro::Task<> SessionDetailState::share(QRect origin) {
    auto alive = m_alive;
    auto *sheet = plat::Platform::i().get<plat::ShareSheet>();
    try {
        // A missing share sheet is thrown into the same catch, so it shows as an error notice like
        // any failed share.
        if (!sheet) throw ApiError(0, QStringLiteral("share_unavailable"));
        const plat::Shared done = co_await sheet->shareText(markdown(false), m_header.title(), origin);
        if (*alive && done.copied) Toast::i().show(tx(QStringLiteral("summary_copied")));
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
    }
}

QCoro::Task<> SessionDetailState::sharePdf(QRect origin) {
    auto alive = m_alive;
    const QString subject = m_header.title();
    const QString id = m_id, name = textOf(m_header.session().value(QStringLiteral("title")));
    try {
        const QByteArray pdf = co_await Api::i().sessionPdf(id);
        if (!*alive) co_return;
        const QString path = sessionexport::exportPath(id, name);
        QSaveFile out(path);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
        // write or a failed commit leaves no partial PDF and becomes a file_write error.
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
            throw ApiError(0, QStringLiteral("file_write"));
        auto *sheet = plat::Platform::i().get<plat::ShareSheet>();
        if (!sheet) throw ApiError(0, QStringLiteral("share_unavailable"));
        QStringList files;
        files << path;
        const QString mime = QStringLiteral("application/pdf");
        const plat::Shared done = co_await sheet->shareFiles(files, mime, subject, origin, tx(QStringLiteral("save")));
        // The saved notice names the first place the sheet reports, in native separators; with
        // none reported, nothing is shown.
        if (*alive && !done.places.isEmpty())
            Toast::i().show(tx(QStringLiteral("pdf_saved"), {{QStringLiteral("path"), QDir::toNativeSeparators(done.places.first())}}));
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
    }
}

// Handed to QML buttons that wait on them: these tasks report their own failures.
QCoro::QmlTask SessionDetailState::resummarize(const QString &style) {
    std::optional<QString> s;
    // An empty style is sent as no style at all.
    if (!style.isEmpty()) s = style;
    return detached(resum(s));
}

QCoro::QmlTask SessionDetailState::finish() { return detached(finishNow()); }

QCoro::Task<> SessionDetailState::resum(std::optional<QString> style) {
    auto alive = m_alive;
    try {
        co_await Api::i().resummarize(m_id, style);
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
        co_return;
    }
    if (!*alive) co_return;
    // Only the start of the summary is confirmed here; the page reloads to pick up the new status.
    Toast::i().show(tx(QStringLiteral("resummarize_started")));
    load();
}
