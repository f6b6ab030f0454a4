/*
 * Builds the session page's header text from the last page reply that was adopted. adopt() stores
 * the session record, the viewer access and the audio expiry, then signals changed. Each getter
 * works out its value from that stored record every time it is read. Until a page is adopted, or
 * while the record has no title, the title falls back to openTitle.
 */
#include "app/meetings/sessionheader.h"

#include "app/core/api.h"
#include "app/core/fmt.h"
#include "app/core/i18n.h"
#include "app/core/sessionstatus.h"
#include "app/core/textcap.h"
#include "app/meetings/sessionfields.h"

void SessionHeader::setOpenTitle(const QString &t) {
    if (t == m_openTitle) return;
    m_openTitle = t;
    emit changed();
}

QString SessionHeader::title() const {
    const QString t = textOf(m_session.value(QStringLiteral("title")));
    return t.isEmpty() ? m_openTitle : t;
}

QString SessionHeader::status() const { return SessionStatus::of(m_session); }

// Each part is added only when it has content: a new session gets no source word, an empty speaker
// is left out, and a zero length is left out. So the join never starts or ends with a separator.
QString SessionHeader::head() const {
    QStringList parts;
    // A new session has no audio yet: neither an uploaded file nor a recording to name.
    if (!SessionStatus::isNew(status()))
        parts << tx(SessionStatus::isLive(m_session.value(QStringLiteral("source"))) ? QStringLiteral("src_live")
                                                                                    : QStringLiteral("src_upload"));
    const QString speaker = textOf(m_session.value(QStringLiteral("speaker")));
    if (!speaker.isEmpty()) parts << isolatedName(speaker);
    const double duration = sessionfields::duration(m_session);
    if (duration > 0) parts << fmtTs(duration);
    return parts.join(QStringLiteral(" · "));
}

void SessionHeader::adopt(const QVariantMap &page) {
    m_session = sessionfields::mapOf(page.value(QStringLiteral("session")));
    m_viewer = textOf(page.value(QStringLiteral("access"))) == QLatin1String("viewer");
    // A reply whose audioExpiredAt member is present but null counts as not expired.
    m_audioExpired = page.contains(QStringLiteral("audioExpiredAt")) && !page.value(QStringLiteral("audioExpiredAt")).isNull();
    // Every load: the status line's words follow the language of the latest one.
    emit changed();
}
