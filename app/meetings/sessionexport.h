#pragma once
// The session page's exports: its plain-text form (copied and shared) and where its PDF goes.
#include <QList>
#include <QString>
#include <QVariant>

#include "app/meetings/transcriptmodel.h"

namespace sessionexport {
// The plain-text form of a session (headings translated): the session record, the summary (a
// map, or anything else for none), the action items as {text, done} and the transcript rows.
QString markdown(const QVariantMap &session, const QVariant &summary, const QVariantList &todos,
                 const QList<TranscriptModel::Row> &transcript, bool withTranscript);
// A session title as a file name that is safe on every desktop ("summary" when nothing is left).
QString safeFileName(const QString &title);
// The per-user folder (0700) the PDF exports go to.
QString exportDir();
// The PDF export of one session: a folder of its own under exportDir (named by a hash of the
// id, so no two sessions share it whatever their titles), holding the title's name.
QString exportPath(const QString &sessionId, const QString &title);
}  // namespace sessionexport
