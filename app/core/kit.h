#pragma once
#include <QColor>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

class QQuickItem;

// The rules behind the interface kit's controls, in one place where tests reach them; the
// QML components only bind to these.
class Kit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static Kit *create(QQmlEngine *, QJSEngine *);

    // Processing progress of a session.
    Q_INVOKABLE static QString jobProgressLabel(const QString &status, double progress);
    Q_INVOKABLE static bool jobIndeterminate(const QString &status, double progress);

    // Status chip of a session: {tone: accent|live|muted|info, icon, label}. Icons are names
    // of the icon font, except "dot" (a filled round dot).
    Q_INVOKABLE static QVariantMap statusBadge(const QString &status);
    // The palette pair of a tone: strong role and soft role names of C.
    Q_INVOKABLE static QString statusBadgeTone(const QString &status);

    // Segmented controls. The selected segment: the first whose value equals current,
    // else the first.
    Q_INVOKABLE static int segIndex(const QVariantList &values, const QVariant &current);
    // Widths of the track's items for their natural widths in the available width:
    // {fit, widths, offsets, total}. Fit mode shares the width equally.
    Q_INVOKABLE static QVariantMap segTrackLayout(const QVariantList &naturals, double available);
    // The part of an item's padding (28 of its natural width) it can give up with its label
    // still whole.
    static constexpr double kSegSlack = 16;
    // The thumb at position p (fractional while moving): {x, width}.
    Q_INVOKABLE static QVariantMap segThumb(const QVariantList &offsets, const QVariantList &widths, double p);
    // How strongly item i is emphasised at position p, 0 to 1.
    Q_INVOKABLE static double segEmphasis(double p, int i);
    // The item a scrolling track brings to its middle, and where it scrolls to.
    Q_INVOKABLE static int segScrollIndex(double p, int count);
    Q_INVOKABLE static double segScrollTarget(const QVariantList &offsets, const QVariantList &widths, int index,
                                              double viewWidth, double maxScroll);

    // Pickers. Whether a row's value is the current one (loose, as QML values arrive).
    Q_INVOKABLE static bool sameValue(const QVariant &a, const QVariant &b);
    // The label a sheet field shows: the first item matching the value, else the first item.
    Q_INVOKABLE static QString sheetFieldLabel(const QVariantList &items, const QVariant &value);
    // The five interface languages, labelled in the current language.
    Q_INVOKABLE static QVariantList uiLangItems();
    // Switches the interface language; a table that cannot be loaded changes nothing and
    // is reported with an error notice.
    Q_INVOKABLE static void applyUiLang(const QString &code);

    // The one line-height rule of every text: the height of a line box in pixels for a text at
    // a pixel size. Thai gets the room its marks above and below need, CJK its usual box, other
    // scripts a tight one, so the tall Thai box of the shared font never loosens Latin text.
    // `factor` is a wanted multiple of the size (1.5 for body copy), kept where it is larger.
    Q_INVOKABLE static double lineBox(double pixelSize, const QString &text, double factor = 0);
    // The script class lineBox uses: "thai", "cjk" or "other".
    Q_INVOKABLE static QString lineScript(const QString &text);

    // A long plain text as the pieces a lazy list shows: its lines without the empty ones, a
    // line longer than kMaxPiece cut at the last blank before that length (or at it), runs of
    // combining marks capped (capMarks).
    static constexpr int kMaxPiece = 2000;
    Q_INVOKABLE static QStringList paragraphs(const QString &text);

    // Whether the item the keyboard is on needs the kit's focus ring: a control with focus from
    // the keyboard that draws no mark of its own (the style marks a focused tool button or
    // drop-down with a faint tint only). Text fields have their own accent frame; a control
    // marks itself with a shown item named "focusMark" or a shown frame of 2 px or more in
    // the accent colour among its first few levels of children.
    Q_INVOKABLE static bool needsFocusRing(QQuickItem *item, const QColor &accent);

    // The keys that go back (close a sheet, leave a pushed screen): Alt+Left and the platform's
    // own Back keys, with Escape first when asked, each once. A shortcut that holds one
    // sequence twice (Alt+Left is Back on X11 and Windows) is ambiguous and never fires.
    Q_INVOKABLE static QStringList backKeys(bool withEscape);

    // Moves `item` just before (or after) its sibling among their parent's children: the order
    // Tab walks them in. False when they are not siblings.
    Q_INVOKABLE static bool stackBefore(QQuickItem *item, QQuickItem *sibling);
    Q_INVOKABLE static bool stackAfter(QQuickItem *item, QQuickItem *sibling);

private:
    using QObject::QObject;
};
