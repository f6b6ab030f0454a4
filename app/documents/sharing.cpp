/*
 * Both functions open the same ShareSheet dialog over the window of from through Dialogs::open,
 * and return what it returns. Each passes the list path, a translated title and a hint. They
 * differ in how the path is built, in their text keys, and in that the file name passes through
 * shownFileName before it enters the title.
 */
#include "app/documents/sharing.h"

#include "app/core/dialogs.h"
#include "app/core/i18n.h"
#include "app/core/textcap.h"
#include "app/documents/share.h"

QObject *Sharing::showShareSheet(QQuickItem *from, const QVariant &eventId, const QString &eventName) {
    // The event name goes into the title as given.
    return Dialogs::open(from, QStringLiteral("ShareSheet"),
                         {{QStringLiteral("path"), ShareSheetState::eventPath(eventId)},
                          {QStringLiteral("title"), tx(QStringLiteral("share_title"), {{QStringLiteral("e"), eventName}})},
                          {QStringLiteral("hint"), tx(QStringLiteral("share_hint"))}});
}

QObject *Sharing::showFileShareSheet(QQuickItem *from, const QVariant &docId, const QString &fileName) {
    // The file name is passed through shownFileName, as in the document view's title, before it
    // fills the f placeholder.
    return Dialogs::open(from, QStringLiteral("ShareSheet"),
                         {{QStringLiteral("path"), ShareSheetState::filePath(docId)},
                          {QStringLiteral("title"), tx(QStringLiteral("file_share_title"), {{QStringLiteral("f"), shownFileName(fileName)}})},
                          {QStringLiteral("hint"), tx(QStringLiteral("file_share_hint"))}});
}
