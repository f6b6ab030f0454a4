/*
 * Fetches people suggestions for the address being typed in a field. Each text change, or the
 * field gaining focus, goes through typed(), which bumps m_round and restarts a single-shot timer.
 * When the timer fires in a focused field, ask() sends the last token to Api. It keeps the reply
 * only if its round is still the newest and the object still lives, then drops addresses already
 * typed. setSuggestions() resets the arrow-key row, and pick() builds the field text for a chosen
 * row.
 */
#include "app/documents/emailsuggest.h"

#include <algorithm>

#include "app/core/api.h"
#include "app/core/async.h"

EmailSuggest::EmailSuggest(QObject *parent) : QObject(parent) {
    m_debounce.setSingleShot(true);
    // The round is read when the timer fires, not when it was started, so a fire always asks for
    // the newest round.
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        // Losing the focus keeps what is shown; only a focused field asks.
        if (!m_focused) return;
        detached(ask(m_round));
    });
}

// Pending ask() coroutines hold a copy of this shared flag; clearing it makes them drop their
// reply instead of touching a destroyed object.
EmailSuggest::~EmailSuggest() { *m_alive = false; }

void EmailSuggest::setText(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    emit textChanged();
    typed();
}

void EmailSuggest::setFocused(bool focused) {
    if (focused == m_focused) return;
    m_focused = focused;
    emit focusedChanged();
    if (focused) typed();
}

void EmailSuggest::setCurrent(int row) {
    // The upper bound is the shown count minus one, so with no suggestions every row becomes -1.
    // With five shown, 7 becomes 4 and -3 becomes -1.
    row = std::clamp(row, -1, int(suggestions().size()) - 1);
    if (row == m_current) return;
    m_current = row;
    emit currentChanged();
}

void EmailSuggest::typed() {
    m_debounce.stop();
    // Any ask() already in flight now carries an older round, and its reply is dropped.
    ++m_round;
    // While a token is being typed, wait for a pause; an empty one (empty field, after a
    // separator or a pick) asks at once.
    m_debounce.setInterval(lastToken(m_text).isEmpty() ? 0 : kTypingDelayMs);
    m_debounce.start();
}

bool EmailSuggest::step(int delta) {
    const int n = int(suggestions().size());
    // With no rows, nothing moves.
    if (n == 0) return false;
    setCurrent(m_current + delta);
    return true;
}

QString EmailSuggest::pick(int row) const {
    const QVariantList shown = suggestions();
    if (row < 0 || row >= shown.size()) return {};
    return pickText(m_text, shown.at(row).toMap().value(QStringLiteral("email")).toString());
}

QCoro::Task<> EmailSuggest::ask(int round) {
    auto alive = m_alive;
    QVariant reply;
    bool ok = true;
    try {
        // m_text is read when the request starts, after the pause, not when the round began.
        reply = co_await Api::i().suggestUsers(lastToken(m_text).trimmed());
    } catch (const std::exception &) {
        ok = false;
    }
    if (!*alive || round != m_round) co_return;  // an older round's answer
    if (!ok) {
        // A failed request clears the list rather than leaving stale rows.
        setSuggestions({});
        co_return;
    }
    const QStringList typedNow = typedAddresses(m_text);
    QVariantList kept;
    for (const QVariant &v : reply.toList()) {
        const QVariantMap s = v.toMap();
        const QString email = s.value(QStringLiteral("email")).toString();
        if (email.isEmpty() || typedNow.contains(email.toLower())) continue;
        kept.push_back(s);
    }
    setSuggestions(kept);
}

void EmailSuggest::setSuggestions(QVariantList list) {
    m_suggestions = std::move(list);
    // The old row index pointed into the old list, so the selection starts over.
    m_current = -1;
    emit suggestionsChanged();
    emit currentChanged();
}

const QRegularExpression &EmailSuggest::separator() {
    static const QRegularExpression sep(QStringLiteral("[\\s,;]+"));
    return sep;
}

QString EmailSuggest::lastToken(const QString &text) {
    const QStringList parts = text.split(separator());
    return parts.isEmpty() ? QString() : parts.last();
}

QStringList EmailSuggest::typedAddresses(const QString &text) {
    QStringList out;
    for (const QString &t : text.split(separator(), Qt::SkipEmptyParts)) out.push_back(t.toLower());
    return out;
}

QString EmailSuggest::pickText(const QString &text, const QString &email) {
    const qsizetype i = std::max({text.lastIndexOf(QLatin1Char(',')), text.lastIndexOf(QLatin1Char(';')),
                                  text.lastIndexOf(QLatin1Char(' '))});
    return text.left(i + 1) + email + QStringLiteral(", ");
}
