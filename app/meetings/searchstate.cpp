/*
 * Debounces a search field. Each text change restarts a single-shot timer. Its timeout runs the
 * trimmed query through run, which fetches hits and publishes them only if the field still holds
 * that query.
 */
#include "app/meetings/searchstate.h"

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/json.h"
#include "app/core/toast.h"

SearchState::SearchState(QObject *parent) : QObject(parent) {
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kDelayMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { detached(run(m_pending)); });
}

// Searches still waiting on the server share this flag and stop touching the object once it is
// false.
SearchState::~SearchState() { *m_alive = false; }

void SearchState::setText(const QString &text) {
    if (text == m_text) return;
    m_text = text;
    emit textChanged();
    m_pending = text.trimmed();
    m_debounce.start(kDelayMs);
}

void SearchState::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    emit busyChanged();
}

QCoro::Task<> SearchState::run(QString q) {
    // Short queries clear results locally: "  a " trims to "a", one character, so no request is
    // made.
    if (q.size() < kMinLength) {
        if (m_hasResults || !m_results.isEmpty()) {
            m_hasResults = false;
            m_results.clear();
            emit resultsChanged();
        }
        co_return;
    }
    auto alive = m_alive;
    setBusy(true);
    QVariant reply;
    bool ok = true;
    try {
        reply = co_await Api::i().search(q);
    } catch (const std::exception &e) {
        ok = false;
        if (*alive) Toast::i().show(errText(e), true);  // the previous results stay
    }
    if (!*alive) co_return;
    // One flag for all searches: any that ends clears it.
    setBusy(false);
    // Example: a reply for "ab" that arrives after the field became "abc" is dropped; the later
    // timer searches "abc".
    if (!ok || m_text.trimmed() != q) co_return;  // the field has moved on
    QVariantList hits;
    for (const QVariant &v : reply.toList())
        if (v.typeId() == QMetaType::QVariantMap) hits.push_back(v);
    m_results = hits;
    m_hasResults = true;
    emit resultsChanged();
}

QVariantMap SearchState::sessionProps(const QVariantMap &hit) {
    QVariantMap props{{QStringLiteral("sessionId"), json::idText(hit.value(QStringLiteral("sessionId")))},
                      {QStringLiteral("title"), hit.value(QStringLiteral("title")).toString()}};
    const QVariant start = hit.value(QStringLiteral("startSec"));
    // startSec is added only for a non-null value convertible to double, truncated to whole
    // seconds.
    if (start.isValid() && !start.isNull() && start.canConvert<double>())
        props[QStringLiteral("startSec")] = qint64(start.toDouble());
    return props;
}
