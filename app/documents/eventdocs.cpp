/*
 * Keeps an event's document list and runs uploads, link imports and deletions through Api,
 * exposing list, error and busy text to the view. reload() holds every fetch, and its generation
 * counter lets only the newest reply land. Uploads and imports first build the audience with
 * rec(), show a busy text while they work, report deliveries with told() and finish with a reload.
 * An import refused for missing Google authorisation runs connectGoogle(), which waits for
 * answerConnect() through the connectAnswered signal, then retries once. Each coroutine holds a
 * QPointer and stops touching state once the object is gone.
 */
#include "eventdocs.h"

#include <QScopeGuard>

#include <QCoroSignal>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "docfmt.h"
#include "platform/embeddedsignin.h"
#include "platform/filedialogs.h"
#include "platform/platform.h"

namespace {
// A numeric 0 counts as a present id; only invalid, null or empty-string ids are absent.
bool absentId(const QVariant &id) { return !id.isValid() || id.isNull() || (id.typeId() == QMetaType::QString && id.toString().isEmpty()); }

// Missing, non-numeric, NaN or infinite values count as 0, so a malformed delivered map adds
// nothing.
double count(const QVariantMap &m, const char *key) {
    const QVariant v = m.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0.0;
}
}  // namespace

EventDocsState::EventDocsState(QObject *parent) : QObject(parent) {}
EventDocsState::~EventDocsState() = default;

void EventDocsState::setEventId(const QVariant &id) {
    const QVariant next = absentId(id) ? QVariant() : id;
    if (next == m_eventId) return;
    m_eventId = next;
    // m_generation counts reload() calls, so zero means no load has been asked for yet.
    if (m_generation == 0) {  // nothing asked for yet: the first load comes with the view
        emit changed();
        return;
    }
    // Another event: what is shown (and what its delete buttons act on) was the earlier
    // event's, and a reply still on its way for it is dropped by the load that follows.
    m_docs.reset();
    m_loadError.clear();
    emit changed();
    load();
}

void EventDocsState::setReadOnly(bool r) {
    if (r == m_readOnly) return;
    m_readOnly = r;
    emit changed();
}

void EventDocsState::setAudience(const QString &a) {
    // Only the three known values are accepted; anything else is ignored and the previous audience
    // stays.
    if (a == m_audience || (a != QLatin1String("none") && a != QLatin1String("people") && a != QLatin1String("everyone")))
        return;
    m_audience = a;
    emit changed();
}

void EventDocsState::setEmails(const QString &e) {
    if (e == m_emails) return;
    m_emails = e;
    emit changed();
}

void EventDocsState::setBusy(const QString &text) {
    if (text == m_busy) return;
    m_busy = text;
    emit changed();
}

// For "none" both body and opts stay empty. For "people" the trimmed text goes through as one
// string, not split into addresses.
std::optional<EventDocsState::Audience> EventDocsState::rec() const {
    Audience a;
    if (m_audience == QLatin1String("everyone")) {
        // body is what importDoc() sends and opts what uploadDoc() sends, so both carry the same
        // audience.
        a.body["everyone"] = true;
        a.opts.insert(QStringLiteral("everyone"), true);
    } else if (m_audience == QLatin1String("people")) {
        const QString emails = m_emails.trimmed();
        if (emails.isEmpty()) {
            Toast::i().show(tx(QStringLiteral("aud_need_emails")), true);
            return std::nullopt;
        }
        a.body["emails"] = emails.toStdString();
        a.opts.insert(QStringLiteral("emails"), emails);
    }
    return a;
}

void EventDocsState::told(const QVariant &reply) {
    const QVariantMap d = reply.toMap().value(QStringLiteral("delivered")).toMap();
    // With everyone 2, people 1 and shared absent, n is 3 and the toast says 3. With a sum of 0 or
    // less, no toast is shown.
    const double n = count(d, "everyone") + count(d, "people") + count(d, "shared");
    if (n > 0) Toast::i().show(tx(QStringLiteral("doc_delivered"), {{QStringLiteral("n"), qint64(std::llround(n))}}));
}

void EventDocsState::load() { reload(); }

QCoro::Task<> EventDocsState::reload() {
    QPointer<EventDocsState> self(this);
    // Any later reload, including one from setEventId, bumps the counter and makes this reply
    // stale.
    const quint64 gen = ++m_generation;
    // The id is copied before the await, so the request stays with the event it was made for.
    const QVariant id = m_eventId;
    QVariant items;
    std::exception_ptr error;
    try {
        items = co_await Api::i().docs(id);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || gen != m_generation) co_return;
    if (error) {
        // A failed reload keeps what is shown; only a failed first load says so.
        if (!m_docs) m_loadError = errText(error);
        emit changed();
        co_return;
    }
    QVariantList list = items.toList();
    m_docs = list;
    m_loadError.clear();
    emit changed();
    emit counted(int(list.size()));
}

void EventDocsState::upload() {
    // One operation at a time: a non-empty busy text blocks a second upload.
    if (!m_busy.isEmpty() || m_readOnly) return;
    pickAndUpload();
}

QCoro::Task<> EventDocsState::pickAndUpload() {
    QPointer<EventDocsState> self(this);
    QStringList files, unsent;
    try {
        // Without a dialog service there is nothing to pick, so it returns silently.
        auto *dialogs = plat::Platform::i().get<plat::FileDialogs>();
        if (!dialogs) co_return;
        // Only files on this machine can be read and sent; a name that does not lead back to
        // the file (one the system cannot write as text) cannot be opened either.
        for (const plat::PickedFile &f : co_await dialogs->openFiles(tx(QStringLiteral("doc_upload")), true, {QStringLiteral("document"), {}})) {
            if (!f.path.isEmpty() && QFileInfo(f.path).isFile())
                files.append(f.path);
            else
                unsent.append(f.name.isEmpty() ? QFileInfo(f.path).fileName() : f.name);
        }
    } catch (...) {
        co_return;  // no dialog could be shown: nothing to say about it
    }
    if (!self) co_return;
    co_await uploadFiles(std::move(files), std::move(unsent));
}

QCoro::Task<> EventDocsState::uploadFiles(QStringList files, QStringList unsent) {
    QPointer<EventDocsState> self(this);
    // For "people" with no addresses, this ends after the toast, and neither the files nor the
    // unsent list is reported.
    const std::optional<Audience> a = rec();
    if (!a) co_return;
    const QVariant id = m_eventId;
    const QVariantMap opts = a->opts;
    for (const QString &file : files) {
        const QFileInfo info(file);
        const QString name = info.fileName();
        // Checked again before each file, since a file may vanish while earlier ones upload.
        if (!info.isFile()) {
            unsent.append(name);
            continue;
        }
        setBusy(tx(QStringLiteral("uploading_doc"), {{QStringLiteral("n"), name}}));
        QVariant reply;
        std::exception_ptr error;
        try {
            reply = co_await Api::i().uploadDoc(id, file, name, opts);
        } catch (...) {
            error = std::current_exception();
        }
        // Gone mid-way: the file in flight has finished; start no more, touch nothing.
        if (!self) co_return;
        // One failed file is reported by name and the loop goes on to the next.
        if (error)
            Toast::i().show(name + QStringLiteral(": ") + errText(error), true);
        else
            told(reply);
    }
    // Last, so it is the notice that stays.
    if (!unsent.isEmpty())
        Toast::i().show(tx(QStringLiteral("docs_not_sent"), {{QStringLiteral("names"), unsent.join(QStringLiteral(", "))}}), true);
    setBusy({});
    // Busy is cleared before the reload, so a new upload can start while the list refreshes.
    co_await reload();
}

void EventDocsState::importLink(const QString &text) {
    const QString link = text.trimmed();
    if (link.isEmpty()) return;
    static const QRegularExpression web(QStringLiteral("^https?://"), QRegularExpression::CaseInsensitiveOption);
    if (!web.match(link).hasMatch()) {
        emit linkRefused(link, tx(QStringLiteral("err_invalid_url")));
        return;
    }
    importDoc(link);
}

QCoro::Task<> EventDocsState::importDoc(QString link, bool retried) {
    QPointer<EventDocsState> self(this);
    const std::optional<Audience> a = rec();
    if (!a) co_return;
    setBusy(tx(QStringLiteral("doc_importing")));
    const QVariant id = m_eventId;
    QVariant reply;
    std::exception_ptr error;
    bool needsDrive = false;
    try {
        reply = co_await Api::i().importDoc(id, link, a->body);
    } catch (const ApiError &e) {
        error = std::current_exception();
        // Only an ApiError with this code leads to the Google connection; every other failure is
        // refused.
        needsDrive = e.code == QLatin1String("google_auth_required");
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    if (!error) {
        Toast::i().show(tx(QStringLiteral("doc_imported")));
        told(reply);
    } else if (needsDrive && !retried) {
        setBusy({});
        const bool connected = co_await connectGoogle();
        if (!self) co_return;
        // The retry does its own busy text and reload, so this call returns at once. A declined or
        // failed connection falls through to the reload without linkRefused.
        if (connected) {
            co_await importDoc(link, true);
            co_return;
        }
    } else {
        emit linkRefused(link, errText(error));
    }
    setBusy({});
    co_await reload();
}

void EventDocsState::answerConnect(bool connect) {
    // Only while asking, and only the first answer counts.
    if (!m_asking || m_answer) return;
    m_answer = connect;
    emit connectAnswered(connect);
}

void EventDocsState::cancelConnect() {
    if (!m_browserWaiting) return;
    if (auto *web = plat::Platform::i().get<plat::EmbeddedWebSignIn>()) web->cancelWaiting();
}

QCoro::Task<bool> EventDocsState::connectGoogle() {
    QPointer<EventDocsState> self(this);
    // The state is set before connectAsked is emitted, because the view may answer inside that
    // emit.
    m_asking = true;
    m_answer.reset();
    emit connectAsked();
    // The view may answer at once, before there is anything to resume.
    if (!m_answer) co_await qCoro(this, &EventDocsState::connectAnswered);
    if (!self) co_return false;
    // A missing answer counts as a refusal.
    const bool answer = m_answer.value_or(false);
    m_asking = false;
    if (!answer) co_return false;
    QString google;
    try {
        const QString address = co_await Api::i().googleConnectUrl();
        if (!docs::isWebAddress(address)) throw std::runtime_error("authorisation address is not a web address");
        auto *web = plat::Platform::i().get<plat::EmbeddedWebSignIn>();
        if (!web) throw std::runtime_error("no embedded web sign-in");
        // In the system browser the page is out of sight: the panel says that it waits, and
        // offers to stop waiting.
        const bool inBrowser = !web->showsThePage();
        if (inBrowser) {
            m_browserWaiting = true;
            setBusy(tx(QStringLiteral("browser_wait_title")));
        }
        // The guard clears the wait flag and busy text on every way out of the try block,
        // including exceptions, unless the object is gone.
        const auto stopWaiting = qScopeGuard([&] {
            if (!inBrowser || !self) return;
            m_browserWaiting = false;
            setBusy({});
        });
        const QUrl callback = co_await web->authenticate(QUrl(address), QStringLiteral("quennet"));
        // The callback's google item decides the outcome: "connected" succeeds, "scope" gets its
        // own toast, and anything else fails.
        google = QUrlQuery(callback).queryItemValue(QStringLiteral("google"), QUrl::FullyDecoded);
    } catch (const std::exception &e) {
        // An error whose text contains CANCELED ends silently, as when waiting was cancelled.
        if (self && !QString::fromUtf8(e.what()).contains(QLatin1String("CANCELED")))
            Toast::i().show(tx(QStringLiteral("google_failed")), true);
        co_return false;
    } catch (...) {
        if (self) Toast::i().show(tx(QStringLiteral("google_failed")), true);
        co_return false;
    }
    // With the object gone, no toast is shown, but the result still goes back to the caller.
    if (!self) co_return google == QLatin1String("connected");
    if (google == QLatin1String("connected")) {
        Toast::i().show(tx(QStringLiteral("google_connected")));
        co_return true;
    }
    Toast::i().show(tx(google == QLatin1String("scope") ? QStringLiteral("google_scope") : QStringLiteral("google_failed")), true);
    co_return false;
}

void EventDocsState::remove(const QVariantMap &record) {
    // Nothing is deleted while read-only or before the list has loaded.
    if (m_readOnly || !m_docs) return;
    // Only a document of the list shown: a confirmation answered after the panel moved to
    // another event deletes nothing.
    const QVariant id = record.value(QStringLiteral("id"));
    if (absentId(id)) return;
    // Ids are compared as strings, so 5 and "5" match.
    const bool listed = std::any_of(m_docs->cbegin(), m_docs->cend(), [&](const QVariant &d) {
        return d.toMap().value(QStringLiteral("id")).toString() == id.toString();
    });
    if (listed) deleteDoc(record);
}

QCoro::Task<> EventDocsState::deleteDoc(QVariantMap record) {
    QPointer<EventDocsState> self(this);
    try {
        co_await Api::i().deleteDoc(record.value(QStringLiteral("id")));
    } catch (...) {
        if (self) Toast::i().show(errText(std::current_exception()), true);
        co_return;
    }
    if (!self) co_return;
    Toast::i().show(tx(QStringLiteral("deleted")));
    // The list is reloaded only after a successful delete; a failure keeps it as shown.
    co_await reload();
}
