#include "app/meetings/sessiondetailstate.h"

#include "app/meetings/eventrecordings.h"
#include "app/meetings/sessionformstate.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/textcap.h"
#include "app/core/json.h"
#include "app/core/toast.h"
#include "app/meetings/eventdetailstate.h"
#include "app/meetings/eventfmt.h"
#include "app/meetings/mediasupport.h"
#include "platform/filedialogs.h"
#include "platform/platform.h"
#include "platform/share.h"

namespace {
const QString kSession = QStringLiteral("session");
const QString kStatus = QStringLiteral("status");
const QString kSegments = QStringLiteral("segments");
const QString kText = QStringLiteral("text");
const QString kIdx = QStringLiteral("idx");
const QString kStartSec = QStringLiteral("startSec");

QVariantMap mapOf(const QVariant &v) { return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap{}; }
QVariantList listOf(const QVariant &v) { return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList{}; }
bool isTrue(const QVariant &v) { return v.typeId() == QMetaType::Bool && v.toBool(); }
// A whole number from a backend value; 0 for anything that is not a number.
qint64 whole(const QVariant &v) {
    switch (v.typeId()) {  // what replies hold, without the generic conversion
    case QMetaType::LongLong: return v.toLongLong();
    case QMetaType::Double: {
        const double d = v.toDouble();
        return std::isfinite(d) ? qint64(d) : 0;
    }
    case QMetaType::QString: return 0;
    default: break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) && v.typeId() != QMetaType::QString ? qint64(d) : 0;
}
// A list entry that is not text is shown in its text form.
QString entryText(const QVariant &v) {
    if (v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList) return json::dump(json::fromVariant(v));
    return textOf(v);
}
bool processing(const QString &s) {
    return s == QLatin1String("QUEUED") || s == QLatin1String("TRANSCRIBING") || s == QLatin1String("SUMMARIZING");
}
ApiError ttsFailure() { return ApiError(0, QStringLiteral("tts_failed")); }
}  // namespace

// ---- transcript rows --------------------------------------------------------------------

QVariant TranscriptModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case IdxRole: return r.idx;
    case StartRole: return r.startSec;
    case TsRole: return fmtTs(double(r.startSec));
    case TextRole: return r.text;
    default: return {};
    }
}

QHash<int, QByteArray> TranscriptModel::roleNames() const {
    return {{IdxRole, "idx"}, {StartRole, "startSec"}, {TsRole, "ts"}, {TextRole, "text"}};
}

void TranscriptModel::setRows(QList<Row> rows) {
    if (rows == m_rows) return;
    // A live transcript grows at its end: new rows are added to the list as it is, so its
    // rows and its scroll position stay.
    const qsizetype old = m_rows.size();
    if (old > 0 && rows.size() > old && std::equal(m_rows.cbegin(), m_rows.cend(), rows.cbegin())) {
        beginInsertRows({}, int(old), int(rows.size() - 1));
        m_rows = std::move(rows);
        endInsertRows();
        return;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// ---- page ---------------------------------------------------------------------------------

SessionDetailState::SessionDetailState(QObject *parent) : QObject(parent) {
    m_poll.setSingleShot(true);
    connect(&m_poll, &QTimer::timeout, this, &SessionDetailState::load);
    sleeper = [](ms d) -> QCoro::Task<> { co_await QCoro::sleepFor(d); };
}

SessionDetailState::~SessionDetailState() {
    *m_alive = false;
    m_poll.stop();
    releasePlayer(m_player);
    releasePlayer(m_ttsPlayer);
}

void SessionDetailState::start(QCoro::Task<> task) { detached(std::move(task)); }

SessionPlayer *SessionDetailState::makePlayer() {
    SessionPlayer *p = sessionPlayerFactory()().release();
    if (p) p->setParent(this);  // dies with the page at the latest
    return p;
}

void SessionDetailState::releasePlayer(QPointer<SessionPlayer> &p) {
    if (!p) return;
    SessionPlayer *gone = p;
    p = nullptr;
    gone->disconnect(this);
    gone->stop();
    // Later, not now: a player may be releasing itself from inside one of its own signals.
    gone->deleteLater();
}

void SessionDetailState::setSessionId(const QString &id) {
    if (id == m_id) return;
    m_id = id;
    emit changed();
}

void SessionDetailState::setOpenTitle(const QString &t) {
    if (t == m_openTitle) return;
    m_openTitle = t;
    emit changed();
}

void SessionDetailState::setStartSec(int s) {
    if (s == m_startSec) return;
    m_startSec = s;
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

QVariantMap SessionDetailState::session() const { return m_data ? mapOf(m_data->value(kSession)) : QVariantMap{}; }
QVariantMap SessionDetailState::summary() const {
    return m_data ? mapOf(m_data->value(QStringLiteral("summary"))) : QVariantMap{};
}
bool SessionDetailState::hasSummary() const {
    return m_data && m_data->value(QStringLiteral("summary")).typeId() == QMetaType::QVariantMap;
}

QString SessionDetailState::title() const {
    const QString t = textOf(session().value(QStringLiteral("title")));
    return t.isEmpty() ? m_openTitle : t;
}

QString SessionDetailState::status() const { return textOf(session().value(kStatus)); }

QString SessionDetailState::view() const {
    if (!m_data) return m_err.isEmpty() ? QStringLiteral("loading") : QStringLiteral("error");
    const QString s = status();
    if (s == QLatin1String("NEW")) return QStringLiteral("new");
    if (s == QLatin1String("RECORDING")) return QStringLiteral("recording");
    if (s == QLatin1String("DONE")) return QStringLiteral("done");
    return QStringLiteral("waiting");  // processing, failed and any status this client does not know
}

QString SessionDetailState::head() const {
    const QVariantMap s = session();
    QStringList parts;
    // A new session has no audio yet: neither an uploaded file nor a recording to name.
    if (status() != QLatin1String("NEW"))
        parts << tx(textOf(s.value(QStringLiteral("source"))) == QLatin1String("LIVE") ? QStringLiteral("src_live")
                                                                                       : QStringLiteral("src_upload"));
    const QString speaker = textOf(s.value(QStringLiteral("speaker")));
    if (!speaker.isEmpty()) parts << isolatedName(speaker);
    if (duration() > 0) parts << fmtTs(duration());
    return parts.join(QStringLiteral(" · "));
}

bool SessionDetailState::viewer() const {
    return m_data && textOf(m_data->value(QStringLiteral("access"))) == QLatin1String("viewer");
}

double SessionDetailState::duration() const {
    bool ok = false;
    const QVariant v = session().value(QStringLiteral("durationSec"));
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) && d > 0 && v.typeId() != QMetaType::QString ? d : 0;
}

bool SessionDetailState::audioExpired() const {
    return m_data && m_data->contains(QStringLiteral("audioExpiredAt")) &&
           !m_data->value(QStringLiteral("audioExpiredAt")).isNull();
}

QVariantList SessionDetailState::todos() const {
    QVariantList out;
    for (const QVariant &t : listOf(summary().value(QStringLiteral("todos")))) {
        const QVariantMap m = mapOf(t);
        out << QVariantMap{{QStringLiteral("text"), m.isEmpty() ? entryText(t) : textOf(m.value(QStringLiteral("text")))},
                           {QStringLiteral("note"), textOf(m.value(QStringLiteral("note")))},
                           {QStringLiteral("done"), isTrue(m.value(QStringLiteral("done")))}};
    }
    return out;
}

int SessionDetailState::partialCount() const {
    const QString e = textOf(session().value(QStringLiteral("error")));
    if (!e.startsWith(QLatin1String("partial_"))) return -1;
    bool ok = false;
    const int n = e.mid(8).toInt(&ok);
    return ok ? n : 0;
}

QVariantList SessionDetailState::buildMenu() const {
    if (!m_data || viewer() || status() == QLatin1String("RECORDING")) return {};
    auto mi = [](const char *value, const char *icon, const char *label, bool danger = false) {
        return QVariantMap{{QStringLiteral("value"), QString::fromLatin1(value)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)},
                           {QStringLiteral("label"), tx(QString::fromLatin1(label))},
                           {QStringLiteral("danger"), danger}};
    };
    const bool done = status() == QLatin1String("DONE");
    QVariantList out{mi("edit", "edit", "edit_session")};
    if (done) out << mi("copy", "content_copy", "copy");
    if (done && hasSummary()) out << mi("share", "share", "share_summary") << mi("pdf", "picture_as_pdf", "share_pdf");
    if (done) out << mi("resum", "auto_awesome", "resummarize");
    out << mi("delete", "delete", "delete", true);
    return out;
}

qint64 SessionDetailState::currentIdx() const { return m_player ? m_currentIdx : -1; }

void SessionDetailState::updateCurrent() {
    // Once per position change, not once per row drawn: each visible row compares its idx
    // with this.
    qint64 cur = -1;
    const qint64 p = qint64(m_pos);
    for (const auto &r : m_transcript.rows())
        if (r.startSec <= p) cur = r.idx;
    m_currentIdx = cur;
}

QList<TranscriptModel::Row> SessionDetailState::segsWithText() const {
    QList<TranscriptModel::Row> rows;
    if (!m_data) return rows;
    const auto segs = m_data->constFind(kSegments);
    if (segs == m_data->cend() || segs->typeId() != QMetaType::QVariantList) return rows;
    // Read in place: a transcript of many thousand segments is walked once, without copies.
    const auto &list = *static_cast<const QVariantList *>(segs->constData());
    rows.reserve(list.size());
    for (const QVariant &v : list) {
        if (v.typeId() != QMetaType::QVariantMap) continue;
        const auto &m = *static_cast<const QVariantMap *>(v.constData());
        // One walk over the record's few members (equality tests the length first), rather
        // than three ordered look-ups per segment.
        const QVariant *text = nullptr, *idx = nullptr, *start = nullptr;
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            if (it.key() == kText) text = &it.value();
            else if (it.key() == kIdx) idx = &it.value();
            else if (it.key() == kStartSec) start = &it.value();
        }
        if (!text) continue;
        QString t = text->typeId() == QMetaType::QString ? text->toString() : textOf(*text);
        if (t.isEmpty()) continue;
        rows.append({idx ? whole(*idx) : 0, start ? whole(*start) : 0, std::move(t)});
    }
    return rows;
}

std::pair<qint64, qint64> SessionDetailState::continuation() const {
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
    if (audio.isEmpty() && m_player) {
        releasePlayer(m_player);
        m_audioUrl.clear();
        m_pos = 0;
        m_playing = false;
        m_playPending = false;
        updateCurrent();
        emit playerChanged();
    }
    const QVariant oldSummary = m_data ? m_data->value(QStringLiteral("summary")) : QVariant();
    const bool wasLoaded = m_data.has_value();
    m_data = page;
    m_err.clear();
    m_transcript.setRows(segsWithText());
    const qint64 current = m_currentIdx;
    updateCurrent();
    if (current != m_currentIdx) emit playerChanged();
    m_poll.stop();
    const QString st = status();
    if (st == QLatin1String("RECORDING")) m_poll.start(kRecordingPollMs);
    else if (processing(st)) m_poll.start(kProcessingPollMs);
    // The parts with their own signals first: a view that the general signal builds reads
    // them once, as they now are.
    if (QVariantList menu = buildMenu(); menu != m_menu) {
        m_menu = std::move(menu);
        emit menuChanged();
    }
    if (!wasLoaded || oldSummary != m_data->value(QStringLiteral("summary"))) {
        emit summaryChanged();
        emit todosChanged();
    }
    emit changed();
    if (!audio.isEmpty() && !m_player) start(initAudio(Api::i().absUrl(audio)));
}

QCoro::Task<> SessionDetailState::initAudio(QString address) {
    auto alive = m_alive;
    QPointer<SessionPlayer> p = makePlayer();
    if (!p) co_return;  // no audio output on this machine: no player bar
    m_player = p;
    m_audioUrl = address;
    m_playerStatus = PlayerStatus::Loading;
    m_loadFrac = -1;
    m_playerError.clear();
    m_playPending = false;
    m_pendingSeekMs = -1;
    connect(p, &SessionPlayer::loadProgress, this, [this](qint64 got, qint64 total) {
        const double f = total > 0 ? std::clamp(double(got) / double(total), 0.0, 1.0) : -1.0;
        // Whole percents only: a long recording arrives in thousands of pieces.
        if (f >= 0 && m_loadFrac >= 0 && std::floor(f * 100) == std::floor(m_loadFrac * 100)) return;
        if (f == m_loadFrac) return;
        m_loadFrac = f;
        emit playerChanged();
    });
    connect(p, &SessionPlayer::positionChanged, this, [this](qint64 ms) {
        m_pos = double(ms) / 1000.0;
        updateCurrent();
        emit playerChanged();
    });
    connect(p, &SessionPlayer::playingChanged, this, [this](bool on) {
        m_playing = on;
        emit playerChanged();
    });
    emit playerChanged();
    const auto current = [&] { return *alive && p && p.data() == m_player.data(); };
    std::optional<QString> failure;
    try {
        co_await p->load(QUrl(address));
    } catch (...) {
        failure = errText(std::current_exception());
    }
    if (!current()) co_return;
    if (failure) {
        // The bar stays and says so; the player simply does not play.
        m_playerStatus = PlayerStatus::Failed;
        m_playerError = *failure;
        m_playPending = false;
        emit playerChanged();
        co_return;
    }
    m_playerStatus = PlayerStatus::Ready;
    // A time mark pressed meanwhile wins over the second the page was opened at.
    const qint64 at = m_pendingSeekMs >= 0 ? m_pendingSeekMs : m_startSec >= 0 ? qint64(m_startSec) * 1000 : -1;
    const bool play = m_playPending;
    m_playPending = false;
    m_pendingSeekMs = -1;
    emit playerChanged();
    if (at >= 0) {
        co_await p->seek(at);
        if (!current()) co_return;
    }
    if (play) p->play();
}

QString SessionDetailState::playerStatus() const {
    if (!m_player) return {};
    switch (m_playerStatus) {
    case PlayerStatus::Loading: return QStringLiteral("loading");
    case PlayerStatus::Ready: return QStringLiteral("ready");
    case PlayerStatus::Failed: return QStringLiteral("failed");
    }
    return {};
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
        load();
        co_return;
    }
    if (!*alive) co_return;
    // The page reloads when it is shown again (the recording screen closed or replaced).
    emit openRecording(mapOf(started), 0, 0, false);
}

void SessionDetailState::continueHere() {
    if (!m_data || noticeMissingMedia()) return;
    const auto [idx, elapsed] = continuation();
    emit openRecording(session(), idx, elapsed, true);
}

QCoro::Task<> SessionDetailState::finishNow() {
    auto alive = m_alive;
    const qint64 end = continuation().second;
    try {
        co_await Api::i().finish(m_id, double(end));
    } catch (const std::exception &e) {
        if (!*alive) co_return;
        Toast::i().show(errText(e), true);
    }
    if (!*alive) co_return;
    co_await reload();
}

QCoro::Task<> SessionDetailState::uploadHere() {
    auto alive = m_alive;
    auto *dialogs = plat::Platform::i().get<plat::FileDialogs>();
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
    const plat::PickedFile *file = accepted.isEmpty() ? nullptr : &accepted.first();
    if (!file) {
        Toast::i().show(tx(QStringLiteral("err_file_type")), true);
        co_return;
    }
    if (file->path.isEmpty()) co_return;
    const QString path = file->path, name = file->name;
    const auto label = [](double f) { return EventRecordings::uploadLabel(0, 1, f); };
    m_upFrac = 0;
    m_upLabel = label(0);
    emit changed();
    Api::Progress progress = [this, alive, label](double f) {
        if (!*alive) return;
        m_upFrac = f;
        m_upLabel = label(f);
        emit changed();
    };
    try {
        co_await Api::i().uploadIntoSession(m_id, path, name, progress);
        if (*alive) Toast::i().show(tx(QStringLiteral("upload_done")));
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(tx(QStringLiteral("err_upload_failed")) + QStringLiteral(" · ") + errText(e), true);
    }
    if (!*alive) co_return;
    m_upLabel.reset();
    emit changed();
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
    emit deleted();
}

// ---- summary: action items, tasks, questions ---------------------------------------------

void SessionDetailState::tick(int index, bool done) { start(setTodo(index, done)); }

QCoro::Task<> SessionDetailState::setTodo(int index, bool done) {
    if (!m_data || viewer()) co_return;
    QVariantMap page = *m_data;
    QVariantMap sum = mapOf(page.value(QStringLiteral("summary")));
    QVariantList list = listOf(sum.value(QStringLiteral("todos")));
    if (index < 0 || index >= list.size()) co_return;
    // Shown at once; a failure is reported but not turned back.
    QVariantMap item = mapOf(list[index]);
    item[QStringLiteral("done")] = done;
    list[index] = item;
    sum[QStringLiteral("todos")] = list;
    page[QStringLiteral("summary")] = sum;
    m_data = page;
    emit todosChanged();
    m_todoQueue[index].append(done);
    if (m_todoSending.value(index)) co_return;  // the running sender takes it next
    co_await drainTodos(index);
}

QCoro::Task<> SessionDetailState::drainTodos(int index) {
    auto alive = m_alive;
    const QString id = m_id;
    m_todoSending[index] = true;
    while (*alive && !m_todoQueue.value(index).isEmpty()) {
        const bool v = m_todoQueue[index].takeFirst();
        try {
            co_await Api::i().toggleTodo(id, index, v);
        } catch (const std::exception &e) {
            if (*alive) Toast::i().show(errText(e), true);
        }
    }
    if (*alive) m_todoSending[index] = false;
}

QCoro::Task<> SessionDetailState::makeTasks() {
    auto alive = m_alive;
    const QString eventId = textOf(session().value(QStringLiteral("eventId")));
    const QVariantList items = todos();
    QStringList existing;
    try {
        const QVariant tasks = co_await Api::i().tasks(eventId);
        for (const QVariant &t : listOf(tasks)) existing << EventDetailState::norm(textOf(mapOf(t).value(QStringLiteral("text"))));
    } catch (...) {
        existing.clear();  // the sheet opens without known texts
    }
    if (!*alive) co_return;
    QVariantList suggested;
    for (const QVariant &v : items) {
        const QVariantMap m = v.toMap();
        suggested << QVariantMap{{QStringLiteral("text"), m.value(QStringLiteral("text"))},
                                 {QStringLiteral("note"), m.value(QStringLiteral("note"))}};
    }
    emit openCreateTasks(eventId, suggested, m_id, existing);
}

QCoro::Task<> SessionDetailState::askQuestion(QString q) {
    q = q.trimmed();
    if (q.isEmpty()) co_return;
    auto alive = m_alive;
    const quint64 gen = ++m_askGen;
    m_askError.clear();
    ++m_asking;
    emit askChanged();
    QVariant reply;
    QString failure;
    try {
        reply = co_await Api::i().ask(m_id, q);
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    if (!*alive) co_return;
    --m_asking;
    // Two questions in flight: only the newer one's reply is shown.
    if (gen == m_askGen) {
        if (failure.isEmpty()) m_answer = mapOf(reply);
        else m_askError = failure;
    }
    emit askChanged();
}

// ---- players ------------------------------------------------------------------------------

void SessionDetailState::playPause() {
    if (!m_player) return;
    if (m_playerStatus == PlayerStatus::Loading) {
        m_playPending = !m_playPending;
        emit playerChanged();
        return;
    }
    if (m_playerStatus != PlayerStatus::Ready) return;
    if (m_playing) m_player->pause();
    else m_player->play();
}

void SessionDetailState::pauseRecording() {
    if (m_player) m_player->pause();
    if (!m_playPending) return;
    m_playPending = false;
    emit playerChanged();
}

void SessionDetailState::seekTo(double sec) {
    if (!m_player || m_playerStatus != PlayerStatus::Ready || !std::isfinite(sec)) return;
    start(m_player->seek(qint64(std::round(sec * 1000.0))));
}

QCoro::Task<> SessionDetailState::jumpTo(double sec) {
    auto alive = m_alive;
    setTab(1);
    QPointer<SessionPlayer> p = m_player;
    if (!p || !std::isfinite(sec)) co_return;
    const qint64 ms = qint64(std::round(sec * 1000.0));
    if (m_playerStatus == PlayerStatus::Loading) {
        m_pendingSeekMs = ms;
        m_playPending = true;
        emit playerChanged();
        co_return;
    }
    if (m_playerStatus != PlayerStatus::Ready) co_return;
    co_await p->seek(ms);
    if (!*alive || !p) co_return;
    p->play();
}

QCoro::Task<> SessionDetailState::listen() {
    auto alive = m_alive;
    if (m_tts == QLatin1String("ready") && m_ttsPlayer) {
        if (m_ttsPlaying) {
            m_ttsPlayer->pause();
        } else {
            pauseRecording();
            m_ttsPlayer->play();
        }
        co_return;
    }
    if (m_tts == QLatin1String("preparing")) co_return;
    // The backend is not asked for audio that could not be played here.
    if (noticeMissingMedia()) co_return;
    m_tts = QStringLiteral("preparing");
    emit playerChanged();
    const QString id = m_id;
    std::exception_ptr failure;
    try {
        QVariantMap r = mapOf(co_await Api::i().ttsStart(id));
        for (int i = 0; i < kTtsChecks; ++i) {
            const QString st = textOf(r.value(kStatus));
            if (st == QLatin1String("ready")) break;
            if (st == QLatin1String("failed")) throw ttsFailure();
            if (st == QLatin1String("none") && i > 3) throw ttsFailure();
            co_await sleeper(kTtsGap);
            if (!*alive) co_return;  // the page has gone: no message, no player
            r = mapOf(co_await Api::i().ttsState(id));
            if (!*alive) co_return;
        }
        const QString url = textOf(r.value(QStringLiteral("url")));
        if (textOf(r.value(kStatus)) != QLatin1String("ready") || url.isEmpty()) throw ttsFailure();
        // A new read-aloud player takes the place of an earlier one, which is released.
        releasePlayer(m_ttsPlayer);
        m_ttsPlaying = false;
        QPointer<SessionPlayer> p = makePlayer();
        if (!p) throw ApiError(0, QStringLiteral("player_failed"));
        m_ttsPlayer = p;
        connect(p, &SessionPlayer::playingChanged, this, [this](bool on) {
            if (on == m_ttsPlaying) return;
            m_ttsPlaying = on;
            emit playerChanged();
        });
        connect(p, &SessionPlayer::completed, this, [this, p] {
            if (!p) return;
            p->pause();
            start(p->seek(0));
        });
        co_await p->load(QUrl(Api::i().absUrl(url)));
        if (!*alive || !p) co_return;
        m_tts = QStringLiteral("ready");
        emit playerChanged();
        pauseRecording();
        p->play();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !*alive) co_return;
    m_tts.clear();
    emit playerChanged();
    QString text;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiError &e) {
        text = e.code == QLatin1String("tts_failed") ? tx(QStringLiteral("tts_failed")) : errText(e);
    } catch (const std::exception &e) {
        text = errText(e);
    }
    Toast::i().show(text, true);
}

// ---- export and sharing -------------------------------------------------------------------

QString SessionDetailState::markdown(bool withTranscript) const {
    const QVariantMap s = session();
    QStringList out;
    out << QStringLiteral("# ") + textOf(s.value(QStringLiteral("title")));
    const QString speaker = textOf(s.value(QStringLiteral("speaker")));
    const QString dur = fmtTs(duration());
    out << (speaker.isEmpty() ? dur : QStringLiteral("*") + speaker + QStringLiteral("* · ") + dur);
    out << QString();
    if (hasSummary()) {
        const QVariantMap sum = summary();
        out << QStringLiteral("## ") + tx(QStringLiteral("tldr")) << textOf(sum.value(QStringLiteral("tldr"))) << QString();
        const QVariantList points = listOf(sum.value(QStringLiteral("points")));
        if (!points.isEmpty()) {
            out << QStringLiteral("## ") + tx(QStringLiteral("key_points"));
            for (const QVariant &p : points) out << QStringLiteral("- ") + entryText(p);
            out << QString();
        }
        for (const QVariant &v : listOf(sum.value(QStringLiteral("sections")))) {
            const QVariantMap sec = mapOf(v);
            const QString t = textOf(sec.value(QStringLiteral("t")));
            out << QStringLiteral("### ") + (t.isEmpty() ? QString() : QStringLiteral("[") + t + QStringLiteral("] ")) +
                       textOf(sec.value(QStringLiteral("title")));
            for (const QVariant &b : listOf(sec.value(QStringLiteral("bullets")))) out << QStringLiteral("- ") + entryText(b);
            out << QString();
        }
        const QString article = textOf(sum.value(QStringLiteral("article")));
        if (!article.isEmpty()) out << QStringLiteral("## ") + tx(QStringLiteral("article")) << article << QString();
        const QVariantList items = todos();
        if (!items.isEmpty()) {
            out << QStringLiteral("## ") + tx(QStringLiteral("todos"));
            for (const QVariant &v : items) {
                const QVariantMap m = v.toMap();
                out << QStringLiteral("- [") + (m.value(QStringLiteral("done")).toBool() ? QStringLiteral("x") : QStringLiteral(" ")) +
                           QStringLiteral("] ") + m.value(QStringLiteral("text")).toString();
            }
            out << QString();
        }
        const QVariantList quotes = listOf(sum.value(QStringLiteral("quotes")));
        if (!quotes.isEmpty()) {
            out << QStringLiteral("## ") + tx(QStringLiteral("quotes"));
            for (const QVariant &v : quotes) {
                const QVariantMap q = mapOf(v);
                const QString text = q.isEmpty() ? entryText(v) : textOf(q.value(QStringLiteral("text")));
                out << QStringLiteral("> ") + text + QStringLiteral(" — ") + textOf(q.value(QStringLiteral("t")));
            }
            out << QString();
        }
    }
    if (withTranscript) {
        out << QStringLiteral("## ") + tx(QStringLiteral("tab_transcript"));
        for (const auto &r : m_transcript.rows())
            out << QStringLiteral("[") + fmtTs(double(r.startSec)) + QStringLiteral("] ") + r.text;
    }
    return out.join(QLatin1Char('\n'));
}

QString SessionDetailState::safeFileName(const QString &title) {
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        // Path separators, what Windows forbids in names, and control characters.
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("\\/:*?\"<>|").contains(c);
        name += bad ? QLatin1Char(' ') : c;
    }
    name = name.trimmed();
    // Windows drops trailing dots and blanks, which would make "a." and "a" one file.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
    // Names stay well under the 255-byte limit of common file systems, whole characters only.
    while (name.toUtf8().size() > 150) {
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        name = name.trimmed();
    }
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    if (name.isEmpty()) return QStringLiteral("summary");
    // Device names that Windows reserves whatever the extension.
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    if (reserved.match(name).hasMatch()) name.prepend(QLatin1Char('_'));
    return name;
}

QString SessionDetailState::exportDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString dir = QDir(base.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/Tovimbra") : base)
                            .filePath(QStringLiteral("exports"));
    QDir().mkpath(dir);
    // The exported summaries are the user's own: nobody else on the machine reads them.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString SessionDetailState::exportPath(const QString &sessionId, const QString &title) {
    const QString folder = QString::fromLatin1(
        QCryptographicHash::hash(sessionId.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    const QString dir = QDir(exportDir()).filePath(folder);
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QDir(dir).filePath(safeFileName(title) + QStringLiteral(".pdf"));
}

void SessionDetailState::copy() {
    if (!m_data) return;
    if (QClipboard *clip = QGuiApplication::clipboard()) clip->setText(markdown(true));
    Toast::i().show(tx(QStringLiteral("copied")));
}

QCoro::Task<> SessionDetailState::share(QRect origin) {
    auto alive = m_alive;
    auto *sheet = plat::Platform::i().get<plat::ShareSheet>();
    try {
        if (!sheet) throw ApiError(0, QStringLiteral("share_unavailable"));
        const plat::Shared done = co_await sheet->shareText(markdown(false), title(), origin);
        if (*alive && done.copied) Toast::i().show(tx(QStringLiteral("summary_copied")));
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
    }
}

QCoro::Task<> SessionDetailState::sharePdf(QRect origin) {
    auto alive = m_alive;
    const QString subject = title();
    const QString id = m_id, name = textOf(session().value(QStringLiteral("title")));
    try {
        const QByteArray pdf = co_await Api::i().sessionPdf(id);
        if (!*alive) co_return;
        const QString path = exportPath(id, name);
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size() || !out.commit())
            throw ApiError(0, QStringLiteral("file_write"));
        auto *sheet = plat::Platform::i().get<plat::ShareSheet>();
        if (!sheet) throw ApiError(0, QStringLiteral("share_unavailable"));
        QStringList files;
        files << path;
        const QString mime = QStringLiteral("application/pdf");
        const plat::Shared done = co_await sheet->shareFiles(files, mime, subject, origin, tx(QStringLiteral("save")));
        if (*alive && !done.places.isEmpty())
            Toast::i().show(tx(QStringLiteral("pdf_saved"), {{QStringLiteral("path"), QDir::toNativeSeparators(done.places.first())}}));
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
    }
}

// Handed to QML buttons that wait on them: these tasks report their own failures.
QCoro::QmlTask SessionDetailState::resummarize(const QString &style) {
    std::optional<QString> s;
    if (!style.isEmpty()) s = style;
    return detached(resum(s));
}

QCoro::QmlTask SessionDetailState::finish() { return detached(finishNow()); }
QCoro::QmlTask SessionDetailState::ask(const QString &q) { return detached(askQuestion(q)); }

QCoro::Task<> SessionDetailState::resum(std::optional<QString> style) {
    auto alive = m_alive;
    try {
        co_await Api::i().resummarize(m_id, style);
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
        co_return;
    }
    if (!*alive) co_return;
    Toast::i().show(tx(QStringLiteral("resummarize_started")));
    load();
}
