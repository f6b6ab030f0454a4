#include "app/core/textcap.h"

#include <QTextBoundaryFinder>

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

QString capMarks(const QString &text) {
    // Most texts have no long run: look before copying.
    qsizetype i = 0, run = 0;
    const qsizetype n = text.size();
    auto at = [&](qsizetype k, int *units) {
        const QChar c = text.at(k);
        if (c.isHighSurrogate() && k + 1 < n && text.at(k + 1).isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(c, text.at(k + 1));
        }
        *units = 1;
        return char32_t(c.unicode());
    };
    for (; i < n;) {
        int units = 1;
        const char32_t c = at(i, &units);
        run = isMark(c) ? run + 1 : 0;
        if (run > kMaxMarks) break;
        i += units;
    }
    if (i >= n) return text;
    QString out = text.left(i);
    out.reserve(n);
    for (; i < n;) {
        int units = 1;
        const char32_t c = at(i, &units);
        run = isMark(c) ? run + 1 : 0;
        if (run <= kMaxMarks) out += QStringView(text).mid(i, units);
        i += units;
    }
    return out;
}

QString capText(const QString &text, qsizetype max) {
    if (max <= 0) return {};
    if (text.size() <= max) return capMarks(text);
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
    return capMarks(head.left(cut)) + ellipsis;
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
