/*
 * Keeps the owners' member list. Each control change adjusts the page number and calls reload,
 * which starts load. load stamps its request with a new generation number and applies the reply
 * only while that number is still the newest and the object still lives. Approval and removal post
 * to the backend, show a notice and then await a fresh load. AddUserForm sends the trimmed fields
 * and turns the backend's bare failure for a known e-mail into its own message.
 */
#include "app/account/team.h"

#include <cmath>

#include "app/account/settings.h"
#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"

namespace {
// Only the exact code "th" selects Thai; any other code, the empty one included, gets English.
bool thai(const QString &lang) { return lang == QLatin1String("th"); }

// An integer field of the page reply, or nothing when it is not a whole number.
std::optional<int> whole(const QVariant &v) {
    // Text and booleans would convert to numbers, so they are refused first: a page given as "2"
    // or as true makes the reply malformed.
    if (v.typeId() == QMetaType::QString || v.typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    const double d = v.toDouble(&ok);
    // NaN, infinities and fractions are refused: 3.0 gives 3, 2.5 gives nothing.
    if (!ok || !std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
    return int(d);
}
}  // namespace

QString teamJoinedLabel(const QString &lang) {
    return thai(lang) ? QStringLiteral("วันที่สมัคร") : QStringLiteral("Joined");
}
QString teamDirectionTip(const QString &lang) {
    return thai(lang) ? QStringLiteral("เรียงขึ้น/ลง") : QStringLiteral("Sort direction");
}
QString teamPageSizeLabel(int size, const QString &lang) {
    return QString::number(size) + QStringLiteral(" / ") + (thai(lang) ? QStringLiteral("หน้า") : QStringLiteral("page"));
}
QString teamRange(int page, int pageSize, int total) {
    // Page 3, size 10 and total 25 give from 21 and to 30 clamped to 25, so "21–25 / 25"; a total
    // of 0 gives "0–0 / 0". The products are taken in 64 bits so they cannot overflow int.
    const qint64 from = total == 0 ? 0 : qint64(page - 1) * pageSize + 1;
    const qint64 to = std::clamp<qint64>(qint64(page) * pageSize, 0, total);
    return QString::number(from) + QStringLiteral("–") + QString::number(to) + QStringLiteral(" / ") +
           QString::number(total);
}

TeamState::TeamState(QObject *parent) : QObject(parent) {
    // Read once here, so a later change of the signed-in user does not reach selfId.
    m_selfId = json::idText(Api::i().userMap().value(QStringLiteral("id")));
}

TeamState::~TeamState() { *m_alive = false; }

QString TeamState::title() const {
    if (!m_items) return tx(QStringLiteral("team"));
    return tx(QStringLiteral("users_n"), {{QStringLiteral("n"), QString::number(m_total)}});
}

void TeamState::reload() { detached(load()); }

QCoro::Task<> TeamState::load() {
    // The flag and the generation are taken before the first suspension. Two quick changes give
    // generations 1 and 2, and reply 1 arriving after request 2 started is dropped.
    const auto alive = m_alive;
    const int mine = ++m_generation;
    m_loading = true;
    m_error.clear();
    emit changed();
    QVariant reply;
    std::exception_ptr failure;
    try {
        reply = co_await Api::i().usersPage(m_direction, m_page, m_pageSize, m_sort);
    } catch (...) {
        failure = std::current_exception();
    }
    // A dropped reply leaves m_loading to the newer request, which clears it.
    if (!*alive || mine != m_generation) co_return;  // a newer request owns the screen
    if (!failure) {
        const QVariantMap m = reply.toMap();
        const QVariant items = m.value(QStringLiteral("items"));
        const auto page = whole(m.value(QStringLiteral("page")));
        const auto pages = whole(m.value(QStringLiteral("totalPages")));
        const auto total = whole(m.value(QStringLiteral("total")));
        // A missing list or any non-integer counter makes the whole reply a failure, and the
        // previous page stays shown. The page the reply names replaces the one requested.
        if (items.typeId() != QMetaType::QVariantList || !page || !pages || !total) {
            failure = std::make_exception_ptr(ApiError(200, QStringLiteral("request_failed")));
        } else {
            m_items = items.toList();
            m_page = *page;
            m_totalPages = *pages;
            m_total = *total;
        }
    }
    if (failure) m_error = errText(failure);
    m_loading = false;
    emit changed();
}

void TeamState::setSort(const QString &key) {
    m_sort = key;
    // Each of these three setters returns to page 1, because the old page number may not exist
    // under the new order or size; setting the same value again still reloads.
    m_page = 1;
    reload();
}

void TeamState::flipDirection() {
    m_direction = m_direction == QLatin1String("asc") ? QStringLiteral("desc") : QStringLiteral("asc");
    m_page = 1;
    reload();
}

void TeamState::setPageSize(int size) {
    m_pageSize = size;
    m_page = 1;
    reload();
}

void TeamState::prev() {
    if (m_page <= 1) return;
    --m_page;
    reload();
}

void TeamState::next() {
    // m_totalPages starts at 1, so next does nothing until a page has loaded.
    if (m_page >= m_totalPages) return;
    ++m_page;
    reload();
}

QCoro::Task<> TeamState::approve(QVariant id) {
    const auto alive = m_alive;
    try {
        // Only std::exception is caught here. The awaited load at the end means the returned task
        // finishes after the page has been refreshed.
        co_await Api::i().post(QStringLiteral("/org/members/") + json::idText(id) + QStringLiteral("/approve"),
                               json::Body::object());
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);  // a closed screen says nothing
        co_return;
    }
    if (!*alive) co_return;
    Toast::i().show(tx(QStringLiteral("admin_approved")));
    co_await load();
}

QCoro::Task<> TeamState::removeMember(QVariant id) {
    const auto alive = m_alive;
    QVariant reply;
    try {
        reply = co_await Api::i().deleteUser(id);
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);  // a closed screen says nothing
        co_return;
    }
    if (!*alive) co_return;
    const QVariant disabled = reply.toMap().value(QStringLiteral("disabled"));
    // Only a real boolean true counts as disabled: a missing field or the text "true" shows the
    // deleted notice.
    const bool off = disabled.typeId() == QMetaType::Bool && disabled.toBool();
    Toast::i().show(tx(off ? QStringLiteral("user_disabled") : QStringLiteral("deleted")));
    co_await load();
}

void TeamState::added() {
    Toast::i().show(tx(QStringLiteral("user_added")));
    reload();
}

QVariantList TeamState::sortItems() const {
    const QString lang = I18n::instance().lang();
    return {QVariantMap{{"value", "name"}, {"label", tx(QStringLiteral("name"))}},
            QVariantMap{{"value", "email"}, {"label", tx(QStringLiteral("email"))}},
            QVariantMap{{"value", "role"}, {"label", tx(QStringLiteral("role"))}},
            QVariantMap{{"value", "status"}, {"label", tx(QStringLiteral("admin_status"))}},
            QVariantMap{{"value", "createdAt"}, {"label", teamJoinedLabel(lang)}}};
}

QVariantList TeamState::pageSizeItems() const {
    QVariantList out;
    for (int n : {10, 25, 50, 100})
        out << QVariantMap{{"value", n}, {"label", teamPageSizeLabel(n, I18n::instance().lang())}};
    return out;
}

QString TeamState::directionTip() const { return teamDirectionTip(I18n::instance().lang()); }

QString TeamState::initialOf(const QString &name) const { return userInitial(name); }

QCoro::Task<> AddUserForm::save() {
    m_error.clear();
    emit changed();
    // Name and e-mail are trimmed; the password and the role go as they are.
    json::Body b{{"name", m_name.trimmed().toStdString()},
                 {"email", m_email.trimmed().toStdString()},
                 {"password", m_password.toStdString()},
                 {"role", m_role.toStdString()}};
    const auto alive = m_alive;
    try {
        co_await Api::i().createUser(std::move(b));
    } catch (const ApiError &e) {
        if (!*alive) co_return;
        // The backend answers an e-mail that already has an account with its bare failure
        // (500, "request_failed"); any other failure, and a reply that names no code, says
        // what it is.
        const bool duplicate = e.status == 500 && e.named && e.code == QLatin1String("request_failed");
        m_error = duplicate ? tx(QStringLiteral("err_duplicate")) : errText(e);
        emit changed();
        co_return;
    } catch (...) {
        co_return;  // no message; the button is usable again
    }
    if (*alive) emit done();
}
