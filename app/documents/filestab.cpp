/*
 * Backs the files tab. FilesTabState fetches documents from the API by scope and trimmed search
 * text and fills FileRows, which keeps each record beside a tile map worked out once by fileTile,
 * then fetches further pages as the view scrolls near its end. Each full load takes a new
 * generation number, and a reply whose generation is stale, or that arrives after the state is
 * destroyed (the shared alive flag), is dropped. Until start() runs, refresh changes only store
 * the counter and FilesIntent requests are not followed. Search edits wait for a single-shot
 * debounce timer, while scope, refresh and intents reload at once.
 */
#include "app/documents/filestab.h"

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/documents/docfmt.h"
#include "app/documents/filesintent.h"
#include "app/meetings/eventfmt.h"

namespace {
// Keeps only the map entries of the list and drops anything else in it, so every row the model
// holds can be read as a record.
QVariantList listOf(const QVariant &v) {
    QVariantList out;
    for (const QVariant &x : v.toList())
        if (x.typeId() == QMetaType::QVariantMap) out.push_back(x);
    return out;
}
}  // namespace

QVariantMap fileTile(const QVariantMap &doc) {
    QVariantMap t;
    const docs::DocIcon icon = docs::docIcon(doc);
    t[QStringLiteral("icon")] = icon.icon;
    t[QStringLiteral("tone")] = icon.color;
    const QString url = textOf(doc.value(QStringLiteral("url")));
    // The thumbnail is set only for an image document with a non-empty URL, which the API makes
    // absolute; every other tile gets an empty string.
    t[QStringLiteral("thumb")] = docs::docKind(doc) == docs::DocKind::image && !url.isEmpty() ? Api::i().absUrl(url) : QString();
    const QVariant size = doc.value(QStringLiteral("size"));
    // Without a date (missing, null or not one) the line is the size alone, with no separator left over.
    QString meta = docs::fmtSize(size.canConvert<double>() ? size.toDouble() : 0.0);
    const QString date = fmtDate(doc.value(QStringLiteral("createdAt")));
    if (!date.isEmpty()) meta += QStringLiteral(" · ") + date;
    t[QStringLiteral("meta")] = meta;
    const QVariant eventId = doc.value(QStringLiteral("eventId"));
    // An event counts only when the value is present, not null and gives non-empty id text, so
    // eventId is never a stray "0"-less blank alongside hasEvent true.
    const bool hasEvent = eventId.isValid() && !eventId.isNull() && !json::idText(eventId).isEmpty();
    t[QStringLiteral("hasEvent")] = hasEvent;
    t[QStringLiteral("eventId")] = hasEvent ? json::idText(eventId) : QString();
    t[QStringLiteral("event")] = textOf(doc.value(QStringLiteral("event")));
    t[QStringLiteral("single")] = isSingleKind(doc.value(QStringLiteral("eventKind")));
    QString chip;
    if (json::flag(doc, QStringLiteral("shared"))) {
        const QString by = textOf(doc.value(QStringLiteral("sharedBy")));
        chip = tx(QStringLiteral("files_shared_by"),
                  {{QStringLiteral("n"), by.isEmpty() ? textOf(doc.value(QStringLiteral("creator"))) : by}});
        const QVariant via = doc.value(QStringLiteral("sharedVia"));
        if (via.isValid() && !via.isNull())
            chip += QStringLiteral(" · ") +
                    tx(textOf(via) == QLatin1String("file") ? QStringLiteral("files_via_file") : QStringLiteral("files_via_event"));
    }
    t[QStringLiteral("chip")] = chip;
    t[QStringLiteral("canShare")] = json::flag(doc, QStringLiteral("canShare"));
    t[QStringLiteral("id")] = json::idText(doc.value(QStringLiteral("id")));
    t[QStringLiteral("name")] = textOf(doc.value(QStringLiteral("name")));
    return t;
}

QVariant FileRows::data(const QModelIndex &index, int role) const {
    // Rows out of range and unknown roles give an invalid QVariant.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_docs.size()) return {};
    if (role == DocRole) return m_docs.at(index.row());
    if (role == TileRole) return m_tiles.at(index.row());
    return {};
}

QHash<int, QByteArray> FileRows::roleNames() const { return {{DocRole, "doc"}, {TileRole, "tile"}}; }

void FileRows::reset(const QVariantList &docs) {
    beginResetModel();
    m_docs = docs;
    m_tiles.clear();
    // Tiles are rebuilt in the same order, so m_tiles[i] always describes m_docs[i]; data()
    // indexes both by the row checked against m_docs alone.
    for (const QVariant &d : docs) m_tiles.push_back(fileTile(d.toMap()));
    endResetModel();
}

void FileRows::append(const QVariantList &docs) {
    // An empty page would give beginInsertRows a last row below its first. With 50 rows and 50 new
    // ones, rows 50 to 99 are inserted.
    if (docs.isEmpty()) return;
    beginInsertRows({}, int(m_docs.size()), int(m_docs.size() + docs.size() - 1));
    for (const QVariant &d : docs) {
        m_docs.push_back(d);
        m_tiles.push_back(fileTile(d.toMap()));
    }
    endInsertRows();
}

FilesTabState::FilesTabState(QObject *parent) : QObject(parent) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kSearchDelayMs);
    // A finished pause runs a full load without keep, so the old results are cleared first.
    connect(&m_debounce, &QTimer::timeout, this, [this] { load(false); });
}

// Coroutines still waiting hold their own copy of this flag and see false when they resume, so
// they touch no member of the destroyed state.
FilesTabState::~FilesTabState() { *m_alive = false; }

void FilesTabState::start() {
    if (m_started) return;
    m_started = true;
    // A request made before the tab listened (a notification opened at start) is taken now,
    // so the first load already uses it.
    if (FilesIntent::i().pending()) takeIntent();
    load(false);
    loadEvents();
    connect(&FilesIntent::i(), &FilesIntent::changed, this, [this] {
        // takeIntent clears the intent, which signals again; with nothing pending that second
        // signal does nothing.
        if (!FilesIntent::i().pending()) return;
        takeIntent();
        load(false);
    });
}

void FilesTabState::takeIntent() {
    // Read before clear(), which empties both values.
    const QString q = FilesIntent::i().q();
    const QString scope = FilesIntent::i().scope();
    FilesIntent::i().clear();
    if (scope != m_scope) {
        m_scope = scope;
        emit scopeChanged();
    }
    if (q != m_q) {
        m_q = q;
        emit qChanged();
    }
    // A typed search still waiting would start a second load over the requested one.
    m_debounce.stop();
    emit queryWritten(m_q);
}

void FilesTabState::setRefresh(int value) {
    if (value == m_refresh) return;
    m_refresh = value;
    emit refreshChanged();
    // Before start() the new value is only stored; start() then does the first load itself.
    if (!m_started) return;
    load(false);
    loadEvents();
}

void FilesTabState::setScope(const QString &scope) {
    if (scope == m_scope) return;
    m_scope = scope;
    emit scopeChanged();
    load(false);
}

void FilesTabState::search(const QString &text) {
    if (text != m_q) {
        m_q = text;
        emit qChanged();
    }
    // Each edit restarts the timer: edits at 0, 100 and 200 ms give one load at 500 ms.
    m_debounce.start(kSearchDelayMs);
}

void FilesTabState::load(bool keep) { detached(fullLoad(keep)); }
void FilesTabState::loadEvents() { detached(fetchEvents()); }

void FilesTabState::setError(const QString &error) {
    if (error == m_error) return;
    m_error = error;
    emit errorChanged();
}

QCoro::Task<> FilesTabState::fullLoad(bool keep) {
    auto alive = m_alive;
    // The generation is taken before the await, so any later full load makes this reply stale.
    const int g = ++m_generation;
    // With keep, the current rows stay visible until the reply replaces them.
    if (!keep && m_loaded) {
        m_loaded = false;
        m_rows.reset({});
        emit itemsChanged();
    }
    QVariant reply;
    try {
        reply = co_await Api::i().files(m_scope, m_q.trimmed(), 0);
    } catch (const std::exception &e) {
        // The error belongs to the current load only; the rows stay as they were.
        if (*alive && m_generation == g) setError(errText(e));
        co_return;
    }
    if (!*alive || m_generation != g) co_return;
    const QVariantMap map = reply.toMap();
    m_rows.reset(listOf(map.value(QStringLiteral("items"))));
    // A missing total reads as 0, which stops loadMore from asking for further pages.
    m_total = int(map.value(QStringLiteral("total")).toDouble());
    m_loaded = true;
    setError({});
    emit itemsChanged();
    emit pageApplied();
}

void FilesTabState::nearEnd(double offset, double maxExtent) {
    // With maxExtent 2000, an offset of 1750 (above 1700) asks for more; 1600 does not.
    if (offset > maxExtent - kNearEnd) detached(loadMore());
}

QCoro::Task<> FilesTabState::loadMore() {
    // A page is asked for only after a full load, one at a time, and while fewer rows than the
    // total are held; its offset is the current count.
    if (!m_loaded || m_loadingMore || count() >= m_total) co_return;
    auto alive = m_alive;
    // Read without incrementing: a full load started meanwhile makes this page stale, and the
    // loading flag is still cleared.
    const int g = m_generation;
    m_loadingMore = true;
    emit loadingMoreChanged();
    QVariantList page;
    bool ok = false;
    try {
        const QVariant reply = co_await Api::i().files(m_scope, m_q.trimmed(), count());
        page = listOf(reply.toMap().value(QStringLiteral("items")));
        ok = true;
    } catch (const std::exception &) {
        // The next scroll asks again.
    }
    if (!*alive) co_return;
    // The rows go in while the page still counts as loading: the view's reaction to the
    // flag (its footer shrinks) runs the near-end test, which must see the new count.
    const bool apply = ok && m_generation == g;
    if (apply) {
        m_rows.append(page);
        emit itemsChanged();
    }
    m_loadingMore = false;
    emit loadingMoreChanged();
    // An empty page would ask for itself again at once: only a page that grew the list
    // earns another look at the end.
    if (apply && !page.isEmpty()) emit pageApplied();
}

QCoro::Task<> FilesTabState::fetchEvents() {
    auto alive = m_alive;
    QVariant reply;
    try {
        reply = co_await Api::i().events();
    } catch (const std::exception &) {
        co_return;  // the destinations already known stay
    }
    if (!*alive) co_return;
    m_events = listOf(reply);
    emit eventsChanged();
}

QString FilesTabState::emptyTitle() const {
    // Search text, once trimmed, wins over the scope; "all" and "mine" share the same keys.
    if (!m_q.trimmed().isEmpty()) return QStringLiteral("files_no_match");
    return m_scope == QLatin1String("shared") ? QStringLiteral("files_none_shared") : QStringLiteral("files_none");
}

QString FilesTabState::emptyText() const {
    if (!m_q.trimmed().isEmpty()) return {};
    return m_scope == QLatin1String("shared") ? QStringLiteral("files_none_shared_text") : QStringLiteral("files_none_text");
}

QVariantList FilesTabState::destinations() const {
    QVariantList out;
    // The empty value stands for no event and always comes first.
    out.push_back(QVariantMap{{QStringLiteral("value"), QString()}, {QStringLiteral("label"), tx(QStringLiteral("files_dest_none"))}});
    for (const QVariant &v : m_events) {
        const QVariantMap e = v.toMap();
        // Events the user may only view take no new files.
        if (textOf(e.value(QStringLiteral("access"))) == QLatin1String("viewer")) continue;
        out.push_back(QVariantMap{{QStringLiteral("value"), json::idText(e.value(QStringLiteral("id")))},
                                  {QStringLiteral("label"), textOf(e.value(QStringLiteral("name")))}});
    }
    return out;
}

QString FilesTabState::destinationLabel(const QString &eventId) const {
    // Rebuilds the list on each call; an empty id, or one not among the destinations (such as a
    // view-only event), gets the no-event label.
    if (!eventId.isEmpty())
        for (const QVariant &d : destinations()) {
            const QVariantMap m = d.toMap();
            if (m.value(QStringLiteral("value")).toString() == eventId) return m.value(QStringLiteral("label")).toString();
        }
    return tx(QStringLiteral("files_dest_none"));
}
