// The named backend requests: each builds its path and body and runs through Api::call.
#include <QUrl>
#include <cmath>
#include <stdexcept>

#include "app/core/api.h"
#include "app/core/i18n.h"

namespace {
using Access = Api::Access;
using json::Body;

// True for both an invalid variant (a member missing from a reply, or a default argument) and a
// null one (a JSON null). Callers use it to decide whether an optional id goes into a query or a
// body at all.
bool absent(const QVariant &v) { return !v.isValid() || v.isNull(); }

// Ids reach paths only through json::idText, so a text id and a numeric id each keep the form the
// backend sent. The result is not percent-encoded here.
QString id(const QVariant &v) { return json::idText(v); }

// The member of a reply; an invalid variant when the reply has none.
QVariant member(const QVariant &reply, const char *name) { return reply.toMap().value(QLatin1String(name)); }

// Several named query values, in order; an empty value is written as its name alone.
QString queryOf(std::initializer_list<std::pair<const char *, QString>> items) {
    // Names are written as given. Only the values pass through encodeQuery. Example:
    // {{"page","2"},{"who",""},{"sort","due date"}} gives "page=2&who&sort=due+date".
    QStringList out;
    for (const auto &[name, value] : items) {
        if (value.isEmpty())
            out << QLatin1String(name);
        else
            out << QLatin1String(name) + QLatin1Char('=') + Api::encodeQuery(value);
    }
    // An empty list yields an empty string. taskPage and usersPage always pass at least the page
    // members, so their query is never empty.
    return out.join(QLatin1Char('&'));
}

// An id as a JSON body member keeps its form: text stays text, an integer stays an integer.
Body idBody(const QVariant &v) { return json::fromVariant(v); }
}  // namespace

// QUrl::toPercentEncoding leaves letters, digits and "-_.~" alone and encodes everything else, a
// space included, as %20. Only then are the spaces turned into "+". A literal "+" has already
// become %2B, and a literal "%20" in the text has become %2520, so the replace touches encoded
// spaces only. Example: "a b+c" becomes "a%20b%2Bc", then "a+b%2Bc".
QString Api::encodeQuery(const QString &value) {
    QString s = QString::fromLatin1(QUrl::toPercentEncoding(value));
    s.replace(QLatin1String("%20"), QLatin1String("+"));
    return s;
}

// ---- sign-in and account ---------------------------------------------------------------

QCoro::Task<QVariant> Api::authConfig() {
    // Sent with Access::Bare, unlike the sign-in posts below, which use Access::Open. The reply
    // comes back undecoded beyond call's own work.
    co_return co_await call("GET", QStringLiteral("/auth/config"), std::nullopt, Access::Bare);
}

// Signing in finishes only once _session has completed. A failing call throws before _session
// runs, so the stored session is left as it was.
QCoro::Task<> Api::login(QString email, QString password) {
    Body b{{"email", email.toStdString()}, {"password", password.toStdString()}};
    const QVariant reply = co_await call("POST", QStringLiteral("/auth/login"), std::move(b), Access::Open);
    co_await _session(reply);
}

// Only starts registration: the reply is handed back as is and no session is taken.
QCoro::Task<QVariant> Api::registerStart(QString name, QString email, QString password, QString orgName,
                                         QString type) {
    Body b{{"name", name.toStdString()},
           {"email", email.toStdString()},
           {"password", password.toStdString()},
           {"type", type.toStdString()},
           {"orgName", orgName.toStdString()}};
    co_return co_await call("POST", QStringLiteral("/auth/register/start"), std::move(b), Access::Open);
}

// A pending reply means the account is not signed in yet. It returns before _session, with
// signedIn false.
QCoro::Task<Api::RegisterOutcome> Api::registerVerify(QString email, QString code) {
    Body b{{"email", email.toStdString()}, {"code", code.toStdString()}};
    const QVariant reply = co_await call("POST", QStringLiteral("/auth/register/verify"), std::move(b), Access::Open);
    RegisterOutcome out;
    if (json::flag(member(reply, "pending"))) {
        const QVariant org = member(reply, "org");
        // Only a text "org" is kept. A number, a null or a missing member leaves org empty.
        if (org.typeId() == QMetaType::QString) out.org = org.toString();
        out.orgPending = json::flag(member(reply, "orgPending"));
        co_return out;
    }
    // Only a reply without a true "pending" reaches _session. If _session throws, the exception
    // propagates and no outcome is returned.
    co_await _session(reply);
    out.signedIn = true;
    co_return out;
}

// The reply is returned untouched; nothing about the session changes.
QCoro::Task<QVariant> Api::forgotStart(QString email) {
    Body b{{"email", email.toStdString()}};
    co_return co_await call("POST", QStringLiteral("/auth/forgot/start"), std::move(b), Access::Open);
}

// Yields false while the reset still waits on the backend ("pending"). Yields true only after
// _session has taken the new session.
QCoro::Task<bool> Api::forgotVerify(QString email, QString code, QString newPassword) {
    Body b{{"email", email.toStdString()}, {"code", code.toStdString()}, {"newPassword", newPassword.toStdString()}};
    const QVariant reply = co_await call("POST", QStringLiteral("/auth/forgot/verify"), std::move(b), Access::Open);
    if (json::flag(member(reply, "pending"))) co_return false;
    co_await _session(reply);
    co_return true;
}

// A missing or null "token" leaves the session as it was. Either way the caller gets the whole
// reply to decide what comes next.
QCoro::Task<QVariant> Api::socialLogin(QString idToken) {
    Body b{{"idToken", idToken.toStdString()}};
    const QVariant reply = co_await call("POST", QStringLiteral("/auth/firebase"), std::move(b), Access::Open);
    const QVariant token = member(reply, "token");
    if (!absent(token)) co_await _session(reply);
    co_return reply;
}

// Goes out with the default bearer access. The reply's new session replaces the current one
// through _session.
QCoro::Task<> Api::changePassword(QString currentPassword, QString newPassword) {
    Body b{{"currentPassword", currentPassword.toStdString()}, {"newPassword", newPassword.toStdString()}};
    const QVariant reply = co_await call("POST", QStringLiteral("/auth/change-password"), std::move(b));
    co_await _session(reply);
}

QCoro::Task<> Api::updateProfile(QString name) {
    // The token is captured before the request is awaited, so a sign-out or a switch of account
    // during the request can be detected afterwards.
    const std::optional<QString> sentToken = m_token;
    Body b{{"name", name.toStdString()}};
    const QVariant reply = co_await call("PATCH", QStringLiteral("/auth/profile"), std::move(b));
    const QVariant user = member(reply, "user");
    // The check comes before any state changes, so a malformed reply leaves the signed-in user
    // untouched.
    if (user.typeId() != QMetaType::QVariantMap) throw std::runtime_error("profile reply without a user record");
    // Signed out or signed in as someone else meanwhile: the record belongs to nobody now.
    if (m_token != sentToken || !m_token) co_return;
    // The previous record is kept so that a failing _save can put the in-memory user back. The
    // token is kept as is in both setState calls.
    const auto prevUser = m_user;
    setState(m_token, user.toMap());
    try {
        co_await _save();
    } catch (...) {
        setState(m_token, prevUser);
        throw;
    }
}

// logout runs only after the DELETE succeeded. A failed call throws and the session stays signed
// in.
QCoro::Task<> Api::deleteAccount(json::Body body) {
    co_await call("DELETE", QStringLiteral("/auth/account"), std::move(body));
    co_await logout();
}

// ---- events and sessions ---------------------------------------------------------------

QCoro::Task<QVariant> Api::events() { co_return member(co_await get(QStringLiteral("/events")), "items"); }

// Unwrapped to the reply's "event" member; an invalid variant when the reply has none.
QCoro::Task<QVariant> Api::createEvent(json::Body body) {
    co_return member(co_await post(QStringLiteral("/events"), std::move(body)), "event");
}

QCoro::Task<QVariant> Api::updateEvent(QVariant eventId, json::Body body) {
    co_return member(co_await put(QStringLiteral("/events/") + id(eventId), std::move(body)), "event");
}

QCoro::Task<QVariant> Api::deleteEvent(QVariant eventId) {
    co_return co_await del(QStringLiteral("/events/") + id(eventId));
}

// The whole reply is returned, unlike events(), which unwraps "items".
QCoro::Task<QVariant> Api::sessions(QVariant eventId) {
    co_return co_await get(QStringLiteral("/events/") + id(eventId) + QStringLiteral("/sessions"));
}

// The same path as createSession, but the body is sent as given, with no draft flag.
QCoro::Task<QVariant> Api::startLive(QVariant eventId, json::Body body) {
    const QString path = QStringLiteral("/events/") + id(eventId) + QStringLiteral("/sessions");
    co_return member(co_await post(path, std::move(body)), "session");
}

QCoro::Task<QVariant> Api::createSession(QVariant eventId, json::Body body) {
    // A non-object body (null, an array, a scalar) is dropped for an empty object, so that the
    // draft member can be set on it.
    if (!body.is_object()) body = Body::object();
    body["draft"] = true;  // replaces a caller's draft in place, else appended last
    const QString path = QStringLiteral("/events/") + id(eventId) + QStringLiteral("/sessions");
    co_return member(co_await post(path, std::move(body)), "session");
}

QCoro::Task<QVariant> Api::summarizeEvent(QVariant eventId) {
    co_return co_await post(QStringLiteral("/events/") + id(eventId) + QStringLiteral("/summarize"));
}

QCoro::Task<QVariant> Api::parseEventText(QString text) {
    Body b{{"text", text.toStdString()}};
    co_return co_await post(QStringLiteral("/events/parse"), std::move(b));
}

// Yields the whole reply; startSession below unwraps its "session" member instead.
QCoro::Task<QVariant> Api::session(QVariant sessionId) {
    co_return co_await get(QStringLiteral("/sessions/") + id(sessionId));
}

QCoro::Task<QVariant> Api::startSession(QVariant sessionId) {
    co_return member(co_await post(QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/start")),
                     "session");
}

QCoro::Task<QVariant> Api::finish(QVariant sessionId, double durationSec) {
    // Rounds half away from zero: 12.5 becomes 13 and 12.4 becomes 12. NaN and the infinities are
    // sent as 0.
    const qint64 whole = std::isfinite(durationSec) ? qint64(std::llround(durationSec)) : 0;
    Body b{{"durationSec", whole}};
    co_return co_await post(QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/finish"), std::move(b));
}

QCoro::Task<QVariant> Api::updateSession(QVariant sessionId, json::Body body) {
    co_return member(co_await put(QStringLiteral("/sessions/") + id(sessionId), std::move(body)), "session");
}

QCoro::Task<QVariant> Api::deleteSession(QVariant sessionId) {
    co_return co_await del(QStringLiteral("/sessions/") + id(sessionId));
}

QCoro::Task<QVariant> Api::toggleTodo(QVariant sessionId, int index, bool done) {
    // The index goes into the path in decimal, exactly as passed.
    const QString path = QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/todos/") + QString::number(index);
    Body b{{"done", done}};
    co_return co_await patch(path, std::move(b));
}

QCoro::Task<QVariant> Api::resummarize(QVariant sessionId, std::optional<QString> style) {
    Body b = Body::object();
    // No style is sent as an explicit JSON null, not as a missing member.
    if (style)
        b["style"] = style->toStdString();
    else
        b["style"] = nullptr;
    co_return co_await post(QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/resummarize"),
                            std::move(b));
}

QCoro::Task<QVariant> Api::ask(QVariant sessionId, QString q) {
    Body b{{"q", q.toStdString()}};
    co_return co_await post(QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/ask"), std::move(b));
}

QCoro::Task<QVariant> Api::ttsState(QVariant sessionId) {
    co_return co_await get(QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/tts"));
}

QCoro::Task<QVariant> Api::ttsStart(QVariant sessionId) {
    co_return co_await post(QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/tts"));
}

QCoro::Task<QByteArray> Api::sessionPdf(QVariant sessionId) {
    // The current interface language from I18n is appended to the query as is. bytes yields the
    // raw reply rather than decoded JSON.
    co_return co_await bytes(QStringLiteral("/sessions/") + id(sessionId) + QStringLiteral("/pdf?lang=") +
                             I18n::instance().lang());
}

// ---- tasks -----------------------------------------------------------------------------

QCoro::Task<QVariant> Api::tasks(QVariant eventId) {
    QString path = QStringLiteral("/m/tasks");
    // Without an event id the path has no query, and the request asks for the tasks of every
    // event.
    if (!absent(eventId)) path += QStringLiteral("?eventId=") + id(eventId);
    co_return member(co_await get(path), "items");
}

QCoro::Task<QVariant> Api::taskPage(QString direction, QVariant eventId, int page, int pageSize, QString sort,
                                    QString status, QString who) {
    // The order of the members is fixed. An empty filter such as who="" is written as the bare
    // name "who".
    QString query = queryOf({{"page", QString::number(page)},
                             {"pageSize", QString::number(pageSize)},
                             {"who", who},
                             {"status", status},
                             {"sort", sort},
                             {"direction", direction}});
    // The event id is appended last and goes through queryOf, so it is percent-encoded like the
    // other values.
    if (!absent(eventId)) query += QLatin1Char('&') + queryOf({{"eventId", id(eventId)}});
    co_return co_await get(QStringLiteral("/m/tasks?") + query);
}

QCoro::Task<QVariant> Api::taskCatalog(QVariant eventId) {
    // Unlike tasks(), the eventId member is always written, even for an absent id.
    const QString path = QStringLiteral("/m/tasks/catalog?") + queryOf({{"eventId", id(eventId)}});
    co_return co_await get(path);
}

QCoro::Task<QVariant> Api::taskMembers() { co_return co_await get(QStringLiteral("/m/task-members")); }

QCoro::Task<qint64> Api::createTasks(QVariant eventId, QString source, json::Body items, QVariant sessionId) {
    // Both ids keep their JSON form through idBody, so a text id stays text and an integer stays
    // an integer.
    Body b{{"eventId", idBody(eventId)},
           {"sessionId", idBody(sessionId)},
           {"source", source.toStdString()},
           {"items", std::move(items)}};
    const QVariant created = member(co_await post(QStringLiteral("/m/tasks"), std::move(b)), "created");
    bool ok = false;
    const double n = created.toDouble(&ok);
    if (!ok || created.typeId() == QMetaType::QString || created.typeId() == QMetaType::Bool ||
        n != std::floor(n))
        throw std::runtime_error("task reply without a whole-number count");
    co_return qint64(n);
}

QCoro::Task<QVariant> Api::updateTask(QVariant taskId, json::Body body) {
    co_return member(co_await patch(QStringLiteral("/m/tasks/") + id(taskId), std::move(body)), "task");
}

QCoro::Task<QVariant> Api::deleteTask(QVariant taskId) { co_return co_await del(QStringLiteral("/m/tasks/") + id(taskId)); }

// ---- home, notifications, search and users ---------------------------------------------

QCoro::Task<QVariant> Api::home() { co_return co_await get(QStringLiteral("/m/home")); }

QCoro::Task<QVariant> Api::notifications() { co_return co_await get(QStringLiteral("/notifications?limit=40")); }

QCoro::Task<qint64> Api::unreadCount() {
    // Infinite and NaN counts are refused along with text and booleans. A finite number is cut
    // toward zero: 4.9 gives 4 and -0.5 gives 0.
    const QVariant unread = member(co_await get(QStringLiteral("/notifications/unread-count")), "unread");
    bool ok = false;
    const double n = unread.toDouble(&ok);
    if (!ok || !std::isfinite(n) || unread.typeId() == QMetaType::QString || unread.typeId() == QMetaType::Bool)
        throw std::runtime_error("unread count reply without a number");
    co_return qint64(std::trunc(n));  // a fraction is cut off
}

QCoro::Task<QVariant> Api::readNotifs(bool all, json::Body ids) {
    // Exactly one of "all" and "ids" is sent. With all false and no ids, the default empty array
    // goes out.
    Body b = Body::object();
    if (all)
        b["all"] = true;
    else
        b["ids"] = std::move(ids);
    co_return co_await post(QStringLiteral("/notifications/read"), std::move(b));
}

QCoro::Task<QVariant> Api::deleteNotif(QVariant notifId) {
    co_return co_await del(QStringLiteral("/notifications/") + id(notifId));
}

// Only the "items" member is returned; the search text is encoded with encodeQuery.
QCoro::Task<QVariant> Api::search(QString q) {
    co_return member(co_await get(QStringLiteral("/search?q=") + encodeQuery(q)), "items");
}

QCoro::Task<QVariant> Api::suggestUsers(QString q) {
    co_return member(co_await get(QStringLiteral("/users/suggest?q=") + encodeQuery(q)), "items");
}

QCoro::Task<QVariant> Api::usersPage(QString direction, int page, int pageSize, QString sort) {
    const QString query = queryOf({{"page", QString::number(page)},
                                   {"pageSize", QString::number(pageSize)},
                                   {"sort", sort},
                                   {"direction", direction}});
    co_return co_await get(QStringLiteral("/users?") + query);
}

QCoro::Task<QVariant> Api::createUser(json::Body body) { co_return co_await post(QStringLiteral("/users"), std::move(body)); }

QCoro::Task<QVariant> Api::deleteUser(QVariant userId) { co_return co_await del(QStringLiteral("/users/") + id(userId)); }

// ---- documents -------------------------------------------------------------------------

QCoro::Task<QVariant> Api::docs(QVariant eventId) {
    // Without an event, only documents not tied to one are listed ("standalone=1"). With an event,
    // the path is replaced as a whole rather than extended.
    QString path = QStringLiteral("/docs?standalone=1");
    if (!absent(eventId)) path = QStringLiteral("/docs?eventId=") + id(eventId);
    co_return member(co_await get(path), "items");
}

QCoro::Task<QVariant> Api::files(QString scope, QString q, qint64 offset) {
    // The scope goes in unencoded, while the search text is encoded. Each page is fixed at 50
    // entries, starting at offset.
    const QString path = QStringLiteral("/docs/files?scope=") + scope + QStringLiteral("&q=") + encodeQuery(q) +
                         QStringLiteral("&offset=") + QString::number(offset) + QStringLiteral("&limit=50");
    co_return co_await get(path);
}

QCoro::Task<QVariant> Api::importDoc(QVariant eventId, QString url, json::Body extra) {
    Body b = Body::object();
    // The member is left out entirely when the id is absent, rather than being sent as null.
    if (!absent(eventId)) b["eventId"] = idBody(eventId);
    b["url"] = url.toStdString();
    // The extra members are copied after eventId and url, so an extra member of the same name
    // overwrites them. An extra that is not an object is ignored.
    if (extra.is_object())
        for (auto it = extra.begin(); it != extra.end(); ++it) b[it.key()] = it.value();
    // The time-out is 240000 ms, four minutes instead of the one-minute default, still subject to
    // any cap set with setTimeoutCap.
    co_return co_await call("POST", QStringLiteral("/docs/import"), std::move(b), Access::Bearer, ms(240000));
}

QCoro::Task<QVariant> Api::deleteDoc(QVariant docId) { co_return co_await del(QStringLiteral("/docs/") + id(docId)); }

QCoro::Task<QString> Api::googleConnectUrl() {
    // The request body is always {"app": 1}.
    Body b{{"app", 1}};
    const QVariant url = member(co_await post(QStringLiteral("/google/connect"), std::move(b)), "url");
    // Only a text "url" is accepted. A missing, null or numeric member throws rather than yielding
    // an empty address.
    if (url.typeId() != QMetaType::QString) throw std::runtime_error("connect reply without an address");
    co_return url.toString();
}
