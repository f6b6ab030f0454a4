#include "app/core/textcap.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace {
bool isMark(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return false;
    }
}
}  // namespace

namespace {
// The start of the text with its runs of marks capped: at most `out` characters of it, read
// from no more than `in` characters of the text; *whole when that was all of the text.
QString capMarksOfStart(const QString &text, qsizetype out, qsizetype in, bool *whole) {
    const qsizetype n = text.size();
    const qsizetype end = std::min(n, in);
    QString kept;
    qsizetype i = 0, run = 0;
    bool copied = false;  // `kept` holds the text so far; until a mark is dropped it is text's own start
    while (i < end) {
        const QChar c = text.at(i);
        int units = 1;
        char32_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            units = 2;
            u = QChar::surrogateToUcs4(c, text.at(i + 1));
        }
        if (i + units > end) break;
        run = isMark(u) ? run + 1 : 0;
        if (run > kMaxMarks) {
            if (!copied) {
                kept = text.left(i);
                copied = true;
            }
        } else {
            if ((copied ? kept.size() : i) + units > out) break;
            if (copied) kept += QStringView(text).mid(i, units);
        }
        i += units;
    }
    *whole = i >= n;
    return copied ? kept : text.left(i);
}
}  // namespace

QString capMarks(const QString &text) {
    bool whole = false;
    return capMarksOfStart(text, text.size(), text.size(), &whole);
}

QString capText(const QString &text, qsizetype max) {
    if (max <= 0) return {};
    const QString ellipsis = QStringLiteral("\u2026");
    const qsizetype keep = max - ellipsis.size();
    // Marks beyond the cap go first, so that a stack of them does not decide where the text is
    // cut; only the start is read (the finder's work, too, grows with the text it is given).
    bool whole = false;
    const QString head = capMarksOfStart(text, max + 32, (max + 32) * (kMaxMarks + 2), &whole);
    if (whole && head.size() <= max) return head;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, head);
    graphemes.setPosition(int(std::min(keep, head.size())));
    qsizetype cut = graphemes.isAtBoundary() ? graphemes.position() : graphemes.toPreviousBoundary();
    if (cut <= 0) cut = std::min(keep, head.size());
    // Not left ending in a blank before the ellipsis.
    while (cut > 0 && head.at(cut - 1).isSpace()) --cut;
    return head.left(cut) + ellipsis;
}

namespace {
constexpr char16_t kFsi = 0x2068, kPdi = 0x2069;

bool isBidiControl(char16_t c) {
    return c == 0x200e || c == 0x200f || c == 0x061c || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Whether the text can change the order of what stands beside it.
bool reorders(const QString &text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x0590) continue;  // Latin, Greek, Cyrillic and the like: never
        if (isBidiControl(c.unicode())) return true;
        switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN: return true;
        default: break;
        }
    }
    return false;
}
}  // namespace

QString isolatedName(const QString &text) {
    if (!reorders(text)) return text;
    QString out;
    out.reserve(text.size() + 4);
    out += QChar(kFsi);
    int open = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == 0x2066 || u == 0x2067 || u == kFsi) {
            ++open;
        } else if (u == kPdi) {
            // A closing mark of its own would end the isolate early.
            if (open == 0) continue;
            --open;
        }
        out += c;
    }
    // Isolates the name left open are closed before its own closing mark.
    for (; open > 0; --open) out += QChar(kPdi);
    out += QChar(kPdi);
    return out;
}

QString shownFileName(const QString &text) {
    QString out = text;
    out.removeIf([](QChar c) { return isBidiControl(c.unicode()); });
    return out;
}

QString TextCap::joinNames(const QVariantList &parts) {
    QStringList kept;
    for (const QVariant &p : parts) {
        const QString t = plain(p).trimmed();
        if (!t.isEmpty()) kept << isolatedName(capText(t, kLine));
    }
    return kept.join(QStringLiteral(" \u00b7 "));
}

TextCap *TextCap::create(QQmlEngine *, QJSEngine *) { return new TextCap; }

QString TextCap::plain(const QVariant &v) {
    if (!v.isValid() || v.isNull()) return {};
    return v.toString();
}
