/*
 * Answers questions about a session's status or source word by exact, case-sensitive comparison
 * with the backend's words; isProcessing and isActive combine the single checks, and SUMMARIZING
 * is recognised only through isProcessing.
 */
#include "app/core/sessionstatus.h"

#include "app/core/fmt.h"

namespace {
// The key of a session record's status field.
const QString kStatus = QStringLiteral("status");
}

SessionStatus *SessionStatus::create(QQmlEngine *, QJSEngine *) { return new SessionStatus; }

bool SessionStatus::isNew(const QString &status) { return status == QLatin1String("NEW"); }
bool SessionStatus::isRecording(const QString &status) { return status == QLatin1String("RECORDING"); }
bool SessionStatus::isQueued(const QString &status) { return status == QLatin1String("QUEUED"); }
bool SessionStatus::isTranscribing(const QString &status) { return status == QLatin1String("TRANSCRIBING"); }
bool SessionStatus::isProcessing(const QString &status) {
    return isQueued(status) || isTranscribing(status) || status == QLatin1String("SUMMARIZING");
}
bool SessionStatus::isDone(const QString &status) { return status == QLatin1String("DONE"); }
bool SessionStatus::isFailed(const QString &status) { return status == QLatin1String("FAILED"); }
bool SessionStatus::isActive(const QString &status) { return isRecording(status) || isProcessing(status); }
bool SessionStatus::isLive(const QVariant &source) { return textOf(source) == QLatin1String("LIVE"); }

QString SessionStatus::of(const QVariant &session) {
    // Anything but a map, such as a null or a list, gives an empty status; the map is read in
    // place rather than converted.
    if (session.typeId() != QMetaType::QVariantMap) return {};
    return textOf(static_cast<const QVariantMap *>(session.constData())->value(kStatus));
}
