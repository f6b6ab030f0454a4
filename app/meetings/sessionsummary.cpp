/*
 * Keeps the summary member of a session page's reply, together with a count of left-out parts read
 * from the session's error. It emits changed on the first adopt and afterwards only when the
 * summary or that count differs.
 */
#include "app/meetings/sessionsummary.h"

#include "app/core/fmt.h"
#include "app/meetings/sessionfields.h"

QVariantMap SessionSummary::content() const { return sessionfields::mapOf(m_value); }

namespace {
// "partial_<n>": n parts of the recording could not be summarised.
int partialOf(const QVariantMap &session) {
    const QString e = textOf(session.value(QStringLiteral("error")));
    if (!e.startsWith(QLatin1String("partial_"))) return -1;
    bool ok = false;
    // mid(8) skips the eight characters of "partial_": "partial_3" gives 3, while "partial_x" or a
    // bare "partial_" gives 0.
    const int n = e.mid(8).toInt(&ok);
    return ok ? n : 0;
}
}  // namespace

void SessionSummary::adopt(const QVariantMap &page) {
    const QVariant value = page.value(QStringLiteral("summary"));
    const int partial = partialOf(sessionfields::mapOf(page.value(QStringLiteral("session"))));
    // The first adopt always emits, even when the reply matches the defaults.
    if (m_adopted && value == m_value && partial == m_partial) return;
    m_adopted = true;
    m_value = value;
    m_partial = partial;
    emit changed();
}
