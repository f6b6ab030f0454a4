/*
 * Keeps the share sheet's list in step with the backend collection at m_path. reload reads the
 * list and keeps its map entries. addTask posts the trimmed addresses, shows a toast and reloads
 * on success. removeTask deletes one entry and reloads. Each coroutine copies the shared alive
 * flag before its first await, and the destructor clears that flag. Work that resumes after the
 * sheet is gone therefore stops before touching members. Static helpers build the entry lines and
 * the collection paths.
 */
#include "app/documents/share.h"

#include <QUrl>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/textcap.h"
#include "app/core/toast.h"

namespace {
QString textField(const QVariantMap &m, const char *key) {
    const QVariant v = m.value(QLatin1String(key));
    // A missing key yields an invalid QVariant, which is null too, so both read as an empty
    // string.
    return v.isNull() ? QString() : v.toString();
}
}  // namespace

ShareSheetState::ShareSheetState(QObject *parent) : QObject(parent) {}
// Only the flag is cleared; pending coroutines hold their own copy of the pointer, so they can
// still read it safely.
ShareSheetState::~ShareSheetState() { *m_alive = false; }

void ShareSheetState::setPath(const QString &path) {
    // An unchanged path sends no signal.
    if (path == m_path) return;
    m_path = path;
    emit pathChanged();
}

void ShareSheetState::load() { detached(reload()); }

QCoro::Task<> ShareSheetState::reload() {
    auto alive = m_alive;
    QVariantList items;
    try {
        const QVariant reply = co_await Api::i().get(m_path);
        // Entries that are not maps are dropped; a reply without an items list gives an empty
        // list.
        for (const QVariant &v : reply.toMap().value(QStringLiteral("items")).toList())
            if (v.typeId() == QMetaType::QVariantMap) items.push_back(v);
    } catch (const std::exception &) {
        items.clear();  // shown as nobody yet, without a message
    }
    // loaded turns true even after a failure, so the sheet shows an empty list rather than a
    // spinner.
    if (!*alive) co_return;
    m_items = items;
    m_loaded = true;
    emit itemsChanged();
}

QCoro::Task<> ShareSheetState::addTask(QString text) {
    const QString emails = text.trimmed();
    // Enter and the button both land here: one add at a time.
    if (emails.isEmpty() || m_adding) co_return;
    auto alive = m_alive;
    // Set before the request, so a second call during it returns at the guard above.
    m_adding = true;
    emit addingChanged();
    QVariant reply;
    std::optional<QString> failure;
    try {
        json::Body body{{"emails", emails.toStdString()}};
        reply = co_await Api::i().post(m_path, std::move(body));
    } catch (const ApiError &e) {
        // The backend's invalid_email code gets its own translated text; any other API error uses
        // the generic error text.
        failure = e.code == QLatin1String("invalid_email") ? tx(QStringLiteral("err_invalid_email")) : errText(e);
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    // If the sheet is gone, m_adding is not reset, because the object no longer exists.
    if (!*alive) co_return;  // the sheet has closed: its field is gone
    m_adding = false;
    emit addingChanged();
    if (failure) {
        Toast::i().show(*failure, true);  // the typed text stays to be corrected
        co_return;
    }
    emit added();
    // The count comes from the reply's added field; a reply without it shows 0.
    Toast::i().show(tx(QStringLiteral("share_added"), {{QStringLiteral("n"), reply.toMap().value(QStringLiteral("added")).toLongLong()}}));
    co_await reload();
}

void ShareSheetState::remove(const QVariant &entryId) { detached(removeTask(entryId)); }

QCoro::Task<> ShareSheetState::removeTask(QVariant entryId) {
    auto alive = m_alive;
    try {
        // The id is one path segment, whatever it holds.
        const QString target = m_path + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(json::idText(entryId)));
        co_await Api::i().del(target);
    } catch (const std::exception &e) {
        // A failure is shown only while the sheet is open, and the list is not reloaded.
        if (*alive) Toast::i().show(errText(e), true);
        co_return;
    }
    if (!*alive) co_return;
    co_await reload();
}

QString ShareSheetState::entryTitle(const QVariantMap &entry) {
    const QString name = textField(entry, "name");
    // An entry without a name is titled by its email.
    return name.isEmpty() ? textField(entry, "email") : name;
}

QString ShareSheetState::entrySubtitle(const QVariantMap &entry) {
    const QString email = textField(entry, "email");
    // Example: a joined entry shows just the email; any other shows the email, a dot, then the
    // invited text.
    return json::flag(entry, QStringLiteral("joined")) ? email : email + QStringLiteral(" · ") + tx(QStringLiteral("share_invited"));
}

namespace {
QString segment(const QVariant &id) { return QString::fromLatin1(QUrl::toPercentEncoding(json::idText(id))); }
}  // namespace

QString ShareSheetState::eventPath(const QVariant &eventId) {
    return QStringLiteral("/events/") + segment(eventId) + QStringLiteral("/members");
}

QString ShareSheetState::filePath(const QVariant &docId) {
    return QStringLiteral("/docs/") + segment(docId) + QStringLiteral("/shares");
}
