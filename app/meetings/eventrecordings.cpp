#include "app/meetings/eventrecordings.h"

#include <QPointer>

#include "app/core/api.h"
#include "app/core/async.h"
#include "app/core/json.h"
#include "app/core/toast.h"

void EventRecordings::record(const QVariantMap &form) { detached(startLive(form)); }

QCoro::Task<> EventRecordings::startLive(QVariantMap form) {
    if (m_busy) co_return;
    m_busy = true;
    emit changed();
    const QPointer<EventRecordings> self(this);
    json::Body body = json::Body::object();
    if (form.isEmpty()) {
        body["language"] = "th";
        body["style"] = "exec";
    } else {
        for (const char *k : {"title", "speaker", "language", "style"})
            if (form.contains(QLatin1String(k))) body[k] = form.value(QLatin1String(k)).toString().toStdString();
    }
    QVariant session;
    try {
        session = co_await Api::i().startLive(m_eventId, std::move(body));
    } catch (const std::exception &e) {
        if (self) Toast::i().show(errText(e), true);
    }
    if (!self) co_return;
    m_busy = false;
    emit changed();
    if (session.typeId() == QMetaType::QVariantMap) emit recordingReady(session.toMap());
}
