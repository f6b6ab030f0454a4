/*
 * Drives the protected document view. open() turns the platform's capture protection on once, then
 * fetches the page-information JSON whose address is in the record's view map. The outcome lands
 * in the pages, unsupported and unavailable fields, followed by one changed signal. The destructor
 * turns the protection off only when open() turned it on.
 */
#include "securedoc.h"

#include <QPointer>
#include <cmath>

#include "app/core/api.h"
#include "app/core/json.h"
#include "platform/securewindow.h"
#include "app/core/plainget.h"

SecureDocState::SecureDocState(QObject *parent) : QObject(parent) {}

SecureDocState::~SecureDocState() {
    if (m_opened) plat::SecureWindow::set(false);
}

int SecureDocState::pageCount(const QVariant &pages) {
    bool ok = false;
    const double d = pages.toDouble(&ok);
    // Examples: 3.7 gives 3, 9000 gives kMaxPages (5000), and a non-number, NaN, infinity, zero or
    // a negative gives 0.
    if (!ok || !std::isfinite(d) || d <= 0) return 0;
    return int(std::min(std::trunc(d), double(kMaxPages)));
}

void SecureDocState::open() {
    if (m_opened) return;
    m_opened = true;
    plat::SecureWindow::set(true);
    load();
}

QString SecureDocState::pageUrl(int i) const {
    QString page = m_record.value(QStringLiteral("view")).toMap().value(QStringLiteral("page")).toString();
    // The template's {n} is 1-based: i = 0 asks for page 1.
    page.replace(QStringLiteral("{n}"), QString::number(i + 1));
    return Api::i().absUrl(page);
}

QCoro::Task<> SecureDocState::load() {
    // The object may be destroyed while the request is pending; the guarded pointer lets the code
    // after the await detect that.
    QPointer<SecureDocState> self(this);
    const QVariant view = m_record.value(QStringLiteral("view"));
    const QString info = view.toMap().value(QStringLiteral("info")).toString();
    // No view, or one without its information address: nothing to ask.
    if (view.typeId() != QMetaType::QVariantMap || info.isEmpty()) {
        m_unavailable = true;
        emit changed();
        co_return;
    }
    QVariant decoded;
    bool ok = false;
    try {
        const PlainReply r = co_await plainGet(QUrl(Api::i().absUrl(info)), kInfoTimeout, kMaxInfoBytes);
        // Any status other than 200 leaves ok false, so the view is marked unavailable.
        if (r.status == 200) {
            decoded = json::decodeStrict(r.body);
            ok = decoded.typeId() == QMetaType::QVariantMap;
        }
    } catch (...) {
        ok = false;
    }
    if (!self) co_return;
    if (!ok) {
        m_unavailable = true;
    } else {
        const QVariantMap m = decoded.toMap();
        // Anything json::flag does not report as true counts as unsupported.
        m_unsupported = !json::flag(m, QStringLiteral("supported"));
        // From here pages is never -1 again: a reply without a usable count gives 0.
        m_pages = pageCount(m.value(QStringLiteral("pages")));
    }
    emit changed();
}
