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
// its marks, a surrogate pair whole), with an ellipsis where it was cut.
QString capText(const QString &text, qsizetype max);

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

private:
    using QObject::QObject;
    static QString plain(const QVariant &v);
};
