/*
 * Shows an upload's progress while it goes into a session and clears it when the upload ends or
 * throws. A shared alive flag, cleared in the destructor, stops the coroutine and the callback
 * from touching a destroyed object.
 */
#include "app/meetings/sessionupload.h"

#include "app/core/api.h"
#include "app/meetings/eventrecordings.h"

SessionUpload::~SessionUpload() { *m_alive = false; }

void SessionUpload::show(double fraction) {
    m_fraction = fraction;
    m_label = EventRecordings::uploadLabel(0, 1, fraction);
    emit changed();
}

void SessionUpload::clear() {
    m_label.reset();
    emit changed();
}

QCoro::Task<> SessionUpload::send(QString sessionId, QString path, QString name) {
    // Held by the coroutine frame, so it outlives this object.
    auto alive = m_alive;
    show(0);
    Api::Progress progress = [this, alive](double f) {
        if (*alive) show(f);
    };
    try {
        co_await Api::i().uploadIntoSession(sessionId, path, name, progress);
    } catch (...) {
        if (*alive) clear();
        throw;
    }
    if (*alive) clear();
}
