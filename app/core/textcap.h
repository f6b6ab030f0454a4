#pragma once
// Backend text as the interface lays it out. A label shapes its whole text, however little of
// it shows, and an accessible name crosses the bus whole: a title of 50 MB froze the window
// for minutes. Rows, labels, accessible names and tooltips show a bounded start of the text;
// the record keeps the whole text for the screens that show it in full.
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

// The text cut to at most `max` characters at a character boundary (a base letter stays with
// its marks, a surrogate pair whole), with an ellipsis where it was cut, and its runs of
// combining marks capped (capMarks).
QString capText(const QString &text, qsizetype max);

// At most kMaxMarks combining marks on one base character. No script stacks more (Thai puts
// three on a consonant, Vietnamese two), and a run of thousands paints far above and below
// its line, over the rest of the window.
constexpr int kMaxMarks = 8;
QString capMarks(const QString &text);

// Backend names among other text. A name that holds right-to-left letters or bidirectional
// controls is isolated (FSI ... PDI, its own isolates balanced), so it cannot reorder the text
// around it; any other text comes back as it is. Cut a text before isolating it: a cut could
// lose the closing mark.
QString isolatedName(const QString &text);
// A file or document name as shown: bidirectional controls (marks, embeddings, overrides,
// isolates) taken out, as file managers do, so the extension the user reads is the real one.
QString shownFileName(const QString &text);

class TextCap : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // A row, a label or an accessible name: more than any row shows, even when it wraps.
    static constexpr qsizetype kLine = 1000;
    // A tooltip, the place a cut name is read in full in a list.
    static constexpr qsizetype kTip = 2000;

    static TextCap *create(QQmlEngine *, QJSEngine *);
    // Any value (undefined and null as the empty text).
    Q_INVOKABLE static QString line(const QVariant &text) { return capText(plain(text), kLine); }
    Q_INVOKABLE static QString tip(const QVariant &text) { return capText(plain(text), kTip); }
    // A file or document name in a row, a title or a dialog, and as a tooltip.
    Q_INVOKABLE static QString fileName(const QVariant &text) { return capText(shownFileName(plain(text)), kLine); }
    Q_INVOKABLE static QString fileTip(const QVariant &text) { return capText(shownFileName(plain(text)), kTip); }
    // Names joined into one line ("Ann · ann@example.com"): each isolated, empty ones left out.
    Q_INVOKABLE static QString joinNames(const QVariantList &parts);

private:
    using QObject::QObject;
    static QString plain(const QVariant &v);
};
