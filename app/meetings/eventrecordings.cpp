/*
 * Runs the event page's session-adding actions as coroutines, each refused while busy() and marked
 * by a Running guard that sets and clears the running name. Each action either builds a fixed body
 * for single-recording events or asks the session form, whose picked files form() strips out of
 * the result. startLive then starts a live session and emits recordingReady; createDraft creates a
 * session, asks for a reload and emits sessionCreated; uploadFiles sends the files one by one with
 * chunked uploads while updating the progress text and fraction. After every await a QPointer
 * check decides whether this object may still be touched.
 */
#include "app/meetings/eventrecordings.h"

#include <cmath>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/eventfmt.h"
#include "app/meetings/mediasupport.h"
#include "app/meetings/sessionformstate.h"

namespace {
// A single-recording event asks nothing before it records: the user most likely speaks the
// language the interface is in (each interface language is also an audio language).
std::string speechLanguage() {
    const QString lang = I18n::instance().lang();
    // An empty interface language falls back to "th".
    return lang.isEmpty() ? std::string("th") : lang.toStdString();
}

QString textAt(const json::Body &b, const char *key) {
    const auto it = b.find(key);
    // Empty when the key is absent or its value is not a string.
    return it != b.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// The form's picked files, taken out of the result.
QList<plat::PickedFile> takeFiles(json::Body &form) {
    QList<plat::PickedFile> files;
    const auto it = form.find("files");
    // No files member: the result stays untouched and the list empty.
    if (it == form.end()) return files;
    if (it->is_array())
        for (const auto &f : *it)
            if (f.is_object()) files.append({textAt(f, "name"), textAt(f, "path")});
    // The member is removed even when it isn't an array, so it never reaches a request body.
    form.erase("files");
    return files;
}

QString failureText(const QString &reason) {
    return tx(QStringLiteral("err_upload_failed")) + QStringLiteral(" · ") + reason;
}
}  // namespace

// Marks one action as running for as long as it lives, on every way out.
struct EventRecordings::Running {
    QPointer<EventRecordings> owner;
    Running(EventRecordings *o, const char *what) : owner(o) {
        // A non-empty running makes busy() true, which each action checks before it starts.
        o->m_running = QString::fromLatin1(what);
        emit o->changed();
    }
    ~Running() {
        // If the object died while the action was suspended, there is nothing to clear.
        if (!owner) return;
        owner->m_running.clear();
        emit owner->changed();
    }
};

void EventRecordings::record() { detached(startLive()); }
void EventRecordings::upload() { detached(uploadFiles()); }
void EventRecordings::newSession() { detached(createDraft()); }

QString EventRecordings::uploadTitle(const QString &formTitle, const QString &fileName, int i, int n) {
    if (formTitle.isEmpty()) {
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        // Without a form title the file name loses its last extension: "talk.final.m4a" gives
        // "talk.final"; a name with no dot or ending in one, as "notes.", is kept whole.
        return dot >= 0 && dot < fileName.size() - 1 ? fileName.left(dot) : fileName;
    }
    // Several files get 1-based numbers: "Board" with three files gives "Board (1)" to "Board
    // (3)"; a single file keeps the title as it is.
    if (n > 1) return formTitle + QStringLiteral(" (") + QString::number(i + 1) + QLatin1Char(')');
    return formTitle;
}

QString EventRecordings::uploadLabel(int i, int n, double fraction) {
    return tx(QStringLiteral("uploading"), {{QStringLiteral("i"), i + 1},
                                            {QStringLiteral("n"), n},
                                            {QStringLiteral("p"), qint64(std::round(fraction * 100))}});
}

QCoro::Task<std::optional<json::Body>> EventRecordings::form(bool live, bool create, QList<plat::PickedFile> *files) {
    std::optional<json::Body> result;
    // When set, the test hook replaces the sheet entirely; the create flag reaches the sheet as an
    // option.
    if (askForm) {
        result = co_await askForm(live, create);
    } else {
        QVariantMap opts;
        opts.insert(QStringLiteral("create"), create);
        result = co_await SessionForms::ask(m_page, live, opts);
    }
    if (result) {
        QList<plat::PickedFile> picked = takeFiles(*result);
        // Files are taken out even when the caller passes no list, so they never reach a request.
        if (files) *files = picked;
    }
    co_return result;
}

QCoro::Task<> EventRecordings::startLive() {
    // A press during another action is dropped without notice.
    if (busy()) co_return;
    // Said before the form and the session: a session made now would never get its audio.
    if (noticeMissingMedia()) co_return;
    const QPointer<EventRecordings> self(this);
    // Declared after the media check, so a missing-media notice never marks the page busy.
    Running running(this, "record");
    // Copied so that a later change of eventId doesn't alter this request.
    const QString eventId = m_eventId;
    json::Body body = json::Body::object();
    // Single-recording events skip the form and send language and style directly.
    if (m_meeting) {
        body["language"] = speechLanguage();
        body["style"] = "exec";
    } else {
        std::optional<json::Body> result = co_await form(true, false);
        // A closed form, or the object gone meanwhile, ends the action without a request.
        if (!result || !self) co_return;
        body = std::move(*result);
    }
    QVariant session;
    try {
        session = co_await Api::i().startLive(eventId, std::move(body));
    } catch (const std::exception &e) {
        // session stays invalid after a failure, so nothing is emitted below.
        if (self) Toast::i().show(errText(e), true);
    }
    if (!self) co_return;
    // Only a map reply counts as a session; anything else ends quietly.
    if (session.typeId() == QMetaType::QVariantMap) emit recordingReady(session.toMap());
}

QCoro::Task<> EventRecordings::createDraft() {
    if (busy()) co_return;
    const QPointer<EventRecordings> self(this);
    Running running(this, "new");
    const QString eventId = m_eventId;
    std::optional<json::Body> result = co_await form(false, true);
    if (!result || !self) co_return;
    QVariant session;
    try {
        session = co_await Api::i().createSession(eventId, std::move(*result));
    } catch (const std::exception &e) {
        if (self) Toast::i().show(errText(e), true);
        co_return;
    }
    if (!self) co_return;
    const QVariantMap s = session.toMap();
    // The list reloads even when the reply has no id; the session page opens only for a non-empty
    // one.
    emit reloadRequested();
    const QString id = textOf(s.value(QStringLiteral("id")));
    if (!id.isEmpty()) emit sessionCreated(id, textOf(s.value(QStringLiteral("title"))));
}

QCoro::Task<std::optional<plat::PickedFile>> EventRecordings::pickAudio() {
    const QPointer<EventRecordings> self(this);
    const std::optional<QList<plat::PickedFile>> chosen =
        co_await SessionFormState::chooseFiles(tx(QStringLiteral("upload_audio")));
    if (!self) co_return std::nullopt;
    // A missing result shows a generic error; an empty choice ends silently; a non-empty choice
    // with no accepted recording file shows a file-type error.
    if (!chosen) {
        Toast::i().show(tx(QStringLiteral("err_generic")), true);
        co_return std::nullopt;
    }
    const QList<plat::PickedFile> accepted = SessionFormState::recordingFiles(*chosen);
    if (accepted.isEmpty()) {
        if (!chosen->isEmpty()) Toast::i().show(tx(QStringLiteral("err_file_type")), true);
        co_return std::nullopt;
    }
    // Only the first accepted file is used.
    co_return std::optional<plat::PickedFile>(accepted.first());
}

QCoro::Task<> EventRecordings::uploadFiles() {
    if (busy()) co_return;
    const QPointer<EventRecordings> self(this);
    Running running(this, "upload");
    const QString eventId = m_eventId;
    json::Body formBody = json::Body::object();
    QList<plat::PickedFile> files;
    if (m_meeting) {
        std::optional<plat::PickedFile> file = co_await pickAudio();
        if (!file || !self) co_return;
        // An empty title makes uploadTitle name the session after the file.
        formBody["title"] = "";
        formBody["language"] = speechLanguage();
        formBody["style"] = "exec";
        files.append(*file);
    } else {
        std::optional<json::Body> result = co_await form(false, false, &files);
        if (!result || !self) co_return;
        formBody = std::move(*result);
    }

    const int n = int(files.size());
    const QString formTitle = textAt(formBody, "title");
    bool allDone = true;
    bool lastFailed = false;
    QString lastFailure;
    // The files go one after another; a failed one does not stop the rest. Once the page is
    // gone the uploads go on, but nothing here touches it.
    for (int i = 0; i < n; ++i) {
        const plat::PickedFile file = files.at(i);
        // A file without a path counts as not done but shows no toast.
        if (file.path.isEmpty()) {
            allDone = false;
            continue;
        }
        // Each file gets its own copy of the form body.
        json::Body fields = formBody;
        // The title is replaced only when numbering or a name from the file is needed.
        if (n > 1 || formTitle.isEmpty()) fields["title"] = uploadTitle(formTitle, file.name, i, n).toStdString();
        if (self) {
            m_uploadFraction = 0;
            m_uploadText = uploadLabel(i, n, 0);
            emit changed();
        }
        // The callback holds the QPointer, so progress arriving after the object is gone is
        // dropped.
        Api::Progress progress = [self, i, n](double p) {
            if (!self) return;
            self->m_uploadFraction = p;
            self->m_uploadText = uploadLabel(i, n, p);
            emit self->changed();
        };
        QString failure;
        try {
            co_await Api::i().uploadChunked(eventId, file.path, file.name, std::move(fields), progress);
        } catch (const std::exception &e) {
            failure = failureText(errText(e));
        } catch (...) {
            // Exceptions outside std::exception still count as failures, with the generic text.
            failure = failureText(tx(QStringLiteral("err_generic")));
        }
        // lastFailed ends up describing only the final file, which decides below whether the last
        // failure is shown again.
        lastFailed = !failure.isEmpty();
        if (lastFailed) {
            allDone = false;
            lastFailure = failure;
            if (self) Toast::i().show(failure, true);
        }
    }
    if (!self) co_return;
    m_uploadText.clear();
    m_uploadFraction = 0;
    emit changed();
    // "Done" only when every file arrived. Otherwise the last failure is what stays on
    // screen: shown again when later files went through after it.
    if (allDone) Toast::i().show(tx(QStringLiteral("upload_done")));
    else if (!lastFailed && !lastFailure.isEmpty()) Toast::i().show(lastFailure, true);
    // Reload is asked even when some or all uploads failed.
    emit reloadRequested();
}
