/*
 * Builds the shareable text of a session and decides where its PDF export is written. markdown
 * collects lines into a list and joins them with newlines: the title, a speaker and duration line,
 * the summary's parts when the summary is a map, the action items as checkboxes, then the
 * transcript with timestamps if asked for. safeFileName turns a title into a portable file name,
 * and exportDir creates the owner-only export folder. exportPath combines both, putting each
 * session in a subfolder named from a hash of its id.
 */
#include "app/meetings/sessionexport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include "app/core/api.h"
#include "app/core/fmt.h"
#include "app/core/i18n.h"
#include "app/meetings/sessionfields.h"

using sessionfields::entryText;
using sessionfields::listOf;
using sessionfields::mapOf;

namespace sessionexport {

QString markdown(const QVariantMap &s, const QVariant &summary, const QVariantList &todos,
                 const QList<TranscriptModel::Row> &transcript, bool withTranscript) {
    QStringList out;
    out << QStringLiteral("# ") + textOf(s.value(QStringLiteral("title")));
    const QString speaker = textOf(s.value(QStringLiteral("speaker")));
    const QString dur = fmtTs(sessionfields::duration(s));
    // With no speaker the line is only the duration; otherwise the speaker in italics, a middle
    // dot, then the duration.
    out << (speaker.isEmpty() ? dur : QStringLiteral("*") + speaker + QStringLiteral("* · ") + dur);
    out << QString();
    // A summary that is not a map (null, text, absent) writes no summary sections. The action
    // items are then left out too, since they are written inside this branch.
    if (summary.typeId() == QMetaType::QVariantMap) {
        const QVariantMap sum = summary.toMap();
        // For a map summary the tldr heading and its text are always written, even when the text
        // is empty; the later sections appear only when they have content.
        out << QStringLiteral("## ") + tx(QStringLiteral("tldr")) << textOf(sum.value(QStringLiteral("tldr"))) << QString();
        const QVariantList points = listOf(sum.value(QStringLiteral("points")));
        if (!points.isEmpty()) {
            out << QStringLiteral("## ") + tx(QStringLiteral("key_points"));
            for (const QVariant &p : points) out << QStringLiteral("- ") + entryText(p);
            out << QString();
        }
        for (const QVariant &v : listOf(sum.value(QStringLiteral("sections")))) {
            const QVariantMap sec = mapOf(v);
            const QString t = textOf(sec.value(QStringLiteral("t")));
            // A section with a time mark t reads "### [t] title"; without one it reads "###
            // title".
            out << QStringLiteral("### ") + (t.isEmpty() ? QString() : QStringLiteral("[") + t + QStringLiteral("] ")) +
                       textOf(sec.value(QStringLiteral("title")));
            for (const QVariant &b : listOf(sec.value(QStringLiteral("bullets")))) out << QStringLiteral("- ") + entryText(b);
            out << QString();
        }
        const QString article = textOf(sum.value(QStringLiteral("article")));
        if (!article.isEmpty()) out << QStringLiteral("## ") + tx(QStringLiteral("article")) << article << QString();
        if (!todos.isEmpty()) {
            out << QStringLiteral("## ") + tx(QStringLiteral("todos"));
            for (const QVariant &v : todos) {
                const QVariantMap m = v.toMap();
                // Each item becomes a task-list line: a done item gives "- [x] text", any other
                // gives "- [ ] text".
                out << QStringLiteral("- [") + (m.value(QStringLiteral("done")).toBool() ? QStringLiteral("x") : QStringLiteral(" ")) +
                           QStringLiteral("] ") + m.value(QStringLiteral("text")).toString();
            }
            out << QString();
        }
        const QVariantList quotes = listOf(sum.value(QStringLiteral("quotes")));
        if (!quotes.isEmpty()) {
            out << QStringLiteral("## ") + tx(QStringLiteral("quotes"));
            for (const QVariant &v : quotes) {
                const QVariantMap q = mapOf(v);
                // A quote may be a map {text, t} or a bare entry. A bare entry is shown through
                // entryText and reads its t from an empty map.
                const QString text = q.isEmpty() ? entryText(v) : textOf(q.value(QStringLiteral("text")));
                out << QStringLiteral("> ") + text + QStringLiteral(" — ") + textOf(q.value(QStringLiteral("t")));
            }
            out << QString();
        }
    }
    if (withTranscript) {
        out << QStringLiteral("## ") + tx(QStringLiteral("tab_transcript"));
        // One line per row, "[timestamp] text", taken from the row's start second.
        for (const auto &r : transcript) out << QStringLiteral("[") + fmtTs(double(r.startSec)) + QStringLiteral("] ") + r.text;
    }
    return out.join(QLatin1Char('\n'));
}

// Example: "Q3: plan?." has ':' and '?' replaced by blanks, giving "Q3  plan ."; the loop below
// drops the dot and the blank, which leaves "Q3  plan".
QString safeFileName(const QString &title) {
    QString name;
    name.reserve(title.size());
    for (const QChar c : title) {
        // Path separators, what Windows forbids in names, and control characters.
        const bool bad = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("\\/:*?\"<>|").contains(c);
        name += bad ? QLatin1Char(' ') : c;
    }
    name = name.trimmed();
    // Windows drops trailing dots and blanks, which would make "a." and "a" one file.
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' '))) name.chop(1);
    // Names stay well under the 255-byte limit of common file systems, whole characters only.
    while (name.toUtf8().size() > 150) {
        // Chops one UTF-16 unit, or two when the last is the low half of a surrogate pair, so a
        // character outside the BMP is never split. Trimming after each cut keeps the name from
        // ending on a blank.
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
        name = name.trimmed();
    }
    while (name.endsWith(QLatin1Char('.'))) name.chop(1);
    // A title made only of forbidden characters, blanks or dots ends up empty here.
    if (name.isEmpty()) return QStringLiteral("summary");
    // Device names that Windows reserves whatever the extension.
    static const QRegularExpression reserved(QStringLiteral("^(con|prn|aux|nul|com[0-9]|lpt[0-9])(\\..*)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The match spans the whole name: "con", "Con.txt" and "lpt1" get a leading "_", while
    // "console" is left as it is.
    if (reserved.match(name).hasMatch()) name.prepend(QLatin1Char('_'));
    return name;
}

QString exportDir() {
    // If the platform reports no cache location, a folder under the home directory is used
    // instead.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    const QString dir = QDir(base.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache/Tovimbra") : base)
                            .filePath(QStringLiteral("exports"));
    // mkpath creates missing parents and accepts an existing folder. The permissions are set on
    // every call, so a folder made earlier with wider rights is narrowed as well.
    QDir().mkpath(dir);
    // The exported summaries are the user's own: nobody else on the machine reads them.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir;
}

QString exportPath(const QString &sessionId, const QString &title) {
    // The first 24 hex characters (96 bits) of the id's SHA-256 name the folder, so none of the
    // id's own characters reach the path.
    const QString folder = QString::fromLatin1(
        QCryptographicHash::hash(sessionId.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
    const QString dir = QDir(exportDir()).filePath(folder);
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // One session gets the same path on every export of the same title; sessions with equal titles
    // get different folders.
    return QDir(dir).filePath(safeFileName(title) + QStringLiteral(".pdf"));
}

}  // namespace sessionexport
