#include "app/core/textcap.h"

#include <QTextBoundaryFinder>

QString capText(const QString &text, qsizetype max) {
    if (max <= 0) return {};
    if (text.size() <= max) return text;
    const QString ellipsis = QStringLiteral("\u2026");
    const qsizetype keep = max - ellipsis.size();
    // Only the start is looked at: the finder's work grows with the text it is given.
    const QString head = text.left(keep + 32);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(int(keep));
    qsizetype cut = graphemes.isAtBoundary() ? keep : graphemes.toPreviousBoundary();
    if (cut <= 0) cut = keep;
    // Not left ending in a blank before the ellipsis.
    while (cut > 0 && head.at(cut - 1).isSpace()) --cut;
    return head.left(cut) + ellipsis;
}

TextCap *TextCap::create(QQmlEngine *, QJSEngine *) { return new TextCap; }

QString TextCap::plain(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return {};
    return v.toString();
}
