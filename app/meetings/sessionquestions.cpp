/*
 * Sends a trimmed question about the session to the backend and keeps only the newest question's
 * answer or error. A counter of questions in flight drives asking, so asking stays true until
 * every overlapping request has returned.
 */
#include "app/meetings/sessionquestions.h"

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/meetings/sessionfields.h"

SessionQuestions::~SessionQuestions() { *m_alive = false; }

QCoro::QmlTask SessionQuestions::ask(const QString &q) { return detached(askQuestion(q)); }

QCoro::Task<> SessionQuestions::askQuestion(QString q) {
    q = q.trimmed();
    if (q.isEmpty()) co_return;
    auto alive = m_alive;
    const quint64 gen = ++m_gen;
    m_error.clear();
    ++m_asking;
    emit changed();
    QVariant reply;
    QString failure;
    try {
        reply = co_await Api::i().ask(m_id, q);
    } catch (const std::exception &e) {
        failure = errText(e);
    }
    // After destruction nothing is touched, not even the counter.
    if (!*alive) co_return;
    --m_asking;
    // Two questions in flight: only the newer one's reply is shown.
    if (gen == m_gen) {
        if (failure.isEmpty()) m_answer = sessionfields::mapOf(reply);
        else m_error = failure;
    }
    emit changed();
}
