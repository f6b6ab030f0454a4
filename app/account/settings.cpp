/*
 * Turns the storage reply and the session's user record into interface text, and holds the state
 * of the settings tab, the app-lock sheet and the account sheets. The helpers at the top accept
 * only real JSON numbers and strings, so a value of the wrong type counts as absent rather than as
 * zero or text. SettingsState starts loading usage on its own and re-emits userChanged on each
 * session change. AppLockSheetState passes AppLock's changes on to the view. Each sheet form saves
 * through Api and emits done on success. Every coroutine that touches its object afterwards first
 * checks the m_alive copy it took.
 */
#include "app/account/settings.h"

#include <QTextBoundaryFinder>
#include <QUrl>
#include <cmath>

#include "app/account/applock.h"
#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/fmt.h"
#include "app/core/handoff.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/toast.h"
#include "app/notifications/push.h"
#include "platform/platform.h"

#ifndef TOVIMBRA_VERSION
// Used only when the build does not define the version, so the label reads "0 (0)".
#define TOVIMBRA_VERSION "0"
#endif
#ifndef TOVIMBRA_BUILD
#define TOVIMBRA_BUILD "0"
#endif

namespace {
// 2^30 and 2^20 bytes.
constexpr double kGiB = 1073741824.0;
constexpr double kMiB = 1048576.0;

// A JSON number (not text, not a flag), if the value is one.
std::optional<double> number(const QVariant &v) {
    // Bool and QString are not in the list, so true or "12" yields no number.
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const double d = v.toDouble();
        // NaN and infinities count as no number.
        if (std::isfinite(d)) return d;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Any value that is not a string becomes an empty string.
QString text(const QVariant &v) { return v.typeId() == QMetaType::QString ? v.toString() : QString(); }
}  // namespace

QString storageSize(double bytes) {
    // Binary units carry the "GB"/"MB" labels: 1.5 × 2^30 bytes gives fmtDecimal1(1.5) + " GB",
    // 5,242,880 bytes gives "5 MB", and 0 gives "0 MB".
    if (bytes >= kGiB) return fmtDecimal1(bytes / kGiB) + QStringLiteral(" GB");
    return QString::number(std::round(bytes / kMiB), 'f', 0) + QStringLiteral(" MB");
}

QString plainNumber(const QVariant &v) {
    const auto d = number(v);
    if (!d) return {};
    // A whole value below 9e15 in size, which is under 2^53 and so exact in a double, prints
    // without a fraction (120.0 gives "120"). Any other value gets 15 significant digits (2.5
    // gives "2.5").
    if (*d == std::trunc(*d) && std::fabs(*d) < 9.0e15) return QString::number(qint64(*d));
    return QString::number(*d, 'g', 15);
}

QString userInitial(const QString &name) {
    if (name.isEmpty()) return QStringLiteral("?");
    // The first grapheme cluster keeps a surrogate pair or a letter with its combining marks
    // together. If no boundary is found, the first code unit is used.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

QString autoLockLabel(int minutes) {
    if (minutes == 0) return tx(QStringLiteral("app_lock_auto_now"));
    return tx(QStringLiteral("app_lock_auto_min"), {{QStringLiteral("n"), QString::number(minutes)}});
}

QString aboutPageUrl(const QString &base, const QString &lang, const QString &page) {
    QString origin = base;
    while (origin.endsWith(QLatin1Char('/'))) origin.chop(1);
    const QString langPart = lang == QLatin1String("th") ? QString() : QStringLiteral("/") + lang;
    return origin + langPart + QStringLiteral("/") + page;
}

UsageView usageView(const QVariantMap &usage, const QString &lang) {
    UsageView v;
    const double used = number(usage.value(QStringLiteral("used"))).value_or(0);
    const auto quota = number(usage.value(QStringLiteral("quota")));
    // The bar is set only when the quota is a number. A quota of zero or less divides by 1, so any
    // usage above zero fills the bar. With 9.5 GiB used of 10, the bar is 0.95 and v.red is true.
    if (quota) v.bar = std::clamp(used / (*quota > 0 ? *quota : 1.0), 0.0, 1.0);
    v.red = v.bar > 0.9;
    // The plan name for the current language wins over the plain "plan" text.
    const QString planName = text(usage.value(QStringLiteral("planName")).toMap().value(lang));
    v.plan = !planName.isEmpty() ? planName : text(usage.value(QStringLiteral("plan")));
    const QString custom = tx(QStringLiteral("plan_custom"));
    v.used = tx(QStringLiteral("storage_used"),
                {{QStringLiteral("u"), storageSize(used)}, {QStringLiteral("q"), quota ? storageSize(*quota) : custom}});
    const QVariant sttUsed = usage.value(QStringLiteral("sttUsedMinutes"));
    const QVariant stt = usage.value(QStringLiteral("sttMinutes"));
    v.stt = tx(QStringLiteral("stt_usage_label"),
               {{QStringLiteral("u"), number(sttUsed) ? plainNumber(sttUsed) : QStringLiteral("0")},
                {QStringLiteral("q"), number(stt) ? plainNumber(stt) : custom}});
    const QVariant days = usage.value(QStringLiteral("audioRetentionDays"));
    // Only a positive number of days produces the retention notice.
    if (number(days).value_or(0) > 0)
        v.retention = tx(QStringLiteral("audio_retention_notice"), {{QStringLiteral("d"), plainNumber(days)}});
    return v;
}

// ---- the tab -----------------------------------------------------------------------------

SettingsState::SettingsState(QObject *parent) : QObject(parent) {
    // The user's name, e-mail and team entry are read from the session, so a new session tells the
    // view to read them again.
    connect(&Api::i(), &Api::sessionChanged, this, &SettingsState::userChanged);
}

SettingsState::~SettingsState() { *m_alive = false; }

QString SettingsState::userName() const { return text(Api::i().userMap().value(QStringLiteral("name"))); }
QString SettingsState::userEmail() const { return text(Api::i().userMap().value(QStringLiteral("email"))); }

bool SettingsState::showTeam() const {
    const QVariantMap u = Api::i().userMap();
    // The team entry needs both an organisation object and the OWNER role.
    return u.value(QStringLiteral("org")).typeId() == QMetaType::QVariantMap &&
           u.value(QStringLiteral("role")).toString() == QLatin1String("OWNER");
}

void SettingsState::load() {
    // Push.status() yields nothing on the desktop: the notifications entry is phone-only.
    detached(loadUsage());
    m_version = QStringLiteral(TOVIMBRA_VERSION " (" TOVIMBRA_BUILD ")");
    emit changed();
}

QCoro::Task<> SettingsState::loadUsage() {
    const auto alive = m_alive;
    QVariant reply;
    try {
        reply = co_await Api::i().get(QStringLiteral("/m/storage"));
    } catch (...) {
        // Any failure leaves the earlier usage and view unchanged.
        co_return;  // no card
    }
    // A reply that is not an object is ignored the same way.
    if (!*alive || reply.typeId() != QMetaType::QVariantMap) co_return;
    m_usage = reply.toMap();
    m_view = usageView(*m_usage, I18n::instance().lang());
    emit changed();
}

void SettingsState::openPage(const QString &page) {
    openInBrowser(QUrl(aboutPageUrl(Api::i().base(), I18n::instance().lang(), page)));
}

QCoro::Task<> SettingsState::logout() {
    const auto alive = m_alive;
    try {
        co_await Push::i().unregister();
    } catch (...) {
        // nothing to withdraw, or it cannot be: signing out goes on
    }
    try {
        // A failed sign-out stops here: the lock is kept and the screen stays.
        co_await Api::i().logout();
    } catch (...) {
        // The token is still stored, so the user is still signed in, here and at the next start.
        Toast::i().show(tx(QStringLiteral("err_signout_store")), true);
        co_return;
    }
    try {
        // Failing to clear the lock does not stop the move to the sign-in screen.
        co_await AppLock::i().clear();
    } catch (...) {
    }
    // Only the navigation depends on the tab still existing.
    if (*alive) Navigator::i().resetTo(QStringLiteral("LoginScreen"));
}

void SettingsState::accountDeleted() {
    // The token is still present after the deletion.
    if (Api::i().token()) {
        // Deleted by the backend, but the token could not be removed from this computer: still
        // signed in here, with the lock kept, until a sign-out removes it.
        Toast::i().show(tx(QStringLiteral("account_deleted_still_signed_in")), true);
        return;
    }
    Toast::i().show(tx(QStringLiteral("account_deleted")));
    Navigator::i().resetTo(QStringLiteral("LoginScreen"));
}

// ---- the app-lock sheet -------------------------------------------------------------------

AppLockSheetState::AppLockSheetState(QObject *parent) : QObject(parent) {
    // Every change of the lock is re-emitted, so each switch and label is read again from AppLock.
    connect(&AppLock::i(), &AppLock::changed, this, &AppLockSheetState::changed);
}

int AppLockSheetState::lockDelay() { return AppLock::i().autoMinutes(); }

void AppLockSheetState::start() { detached(ask()); }

QCoro::Task<> AppLockSheetState::ask() {
    const auto alive = m_alive;
    bool ok = false;
    try {
        // An exception counts as no biometrics.
        ok = co_await AppLock::i().bioAvailable();
    } catch (...) {
        ok = false;
    }
    if (!*alive) co_return;
    m_bio = ok;
    emit changed();
}

QCoro::Task<> AppLockSheetState::switchBio(bool on) {
    const auto alive = m_alive;
    try {
        co_await AppLock::i().setBio(on);
    } catch (...) {
    }
    // The switch shows whatever the lock now holds.
    if (*alive) emit changed();
}

QCoro::Task<> AppLockSheetState::setDelay(int minutes) {
    try {
        // Failures are ignored. This coroutine touches no member of its object, so it needs no
        // alive check.
        co_await AppLock::i().setAutolock(minutes);
    } catch (...) {
    }
}

QVariantList AppLockSheetState::delayItems() const {
    QVariantList out;
    // The only choices offered: 0 (at once), 1, 5 and 15 minutes.
    for (int n : {0, 1, 5, 15}) out << QVariantMap{{QStringLiteral("value"), n}, {QStringLiteral("label"), autoLockLabel(n)}};
    return out;
}

// ---- the sheets ---------------------------------------------------------------------------

ProfileForm::ProfileForm(QObject *parent) : SheetForm(parent) {
    const QVariantMap u = Api::i().userMap();
    m_name = text(u.value(QStringLiteral("name")));
    m_email = text(u.value(QStringLiteral("email")));
}

QCoro::Task<> ProfileForm::save() {
    const QString name = m_name.trimmed();
    // A name that is empty after trimming is not sent, and nothing is shown.
    if (name.isEmpty()) co_return;
    const auto alive = m_alive;
    try {
        co_await Api::i().updateProfile(name);
    } catch (const std::exception &e) {
        if (*alive) Toast::i().show(errText(e), true);
        co_return;
    }
    if (*alive) emit done();
}

QCoro::Task<> PasswordForm::save() {
    // The length is checked before the match. The current password is checked only by the backend.
    if (m_next.size() < 8) {
        setError(tx(QStringLiteral("err_password_too_short")));
        co_return;
    }
    if (m_next != m_confirm) {
        setError(tx(QStringLiteral("err_password_mismatch")));
        co_return;
    }
    setError({});
    const auto alive = m_alive;
    try {
        co_await Api::i().changePassword(m_current, m_next);
    } catch (const std::exception &e) {
        if (*alive) setError(errText(e));
        co_return;
    }
    if (*alive) emit done();
}

DeleteAccountForm::DeleteAccountForm(QObject *parent) : SheetForm(parent) {
    const QVariantMap u = Api::i().userMap();
    const QVariant hp = u.value(QStringLiteral("hasPassword"));
    // Only an explicit false means the account has no password.
    m_hasPassword = !(hp.typeId() == QMetaType::Bool && !hp.toBool());
    m_email = text(u.value(QStringLiteral("email")));
}

QCoro::Task<> DeleteAccountForm::save() {
    if (m_input.trimmed().isEmpty()) co_return;
    json::Body body = json::Body::object();
    if (m_hasPassword)
        body["password"] = m_input.toStdString();
    else
        body["confirm"] = m_input.trimmed().toStdString();
    const auto alive = m_alive;
    try {
        co_await deleteAccountAndLock(std::move(body));
    } catch (const ApiError &e) {
        if (*alive) setError(errText(e));
        co_return;
    } catch (...) {
        // The backend deleted the account; only the sign-out on this computer failed, which
        // the tab reports (asking again would only fail on the account that is gone).
    }
    if (*alive) emit done();
}

QCoro::Task<> deleteAccountAndLock(json::Body body) {
    // An exception from the deletion reaches the caller; only a failure to clear the lock is
    // absorbed below.
    co_await Api::i().deleteAccount(std::move(body));
    try {
        co_await AppLock::i().clear();
    } catch (...) {
        // the account is gone; a lock that could not be cleared is cleared at the next start
    }
}
