/*
 * Stateless helpers called from QML: job progress and status badges, segmented-control layout,
 * line heights by script, paragraph splitting, focus-ring decisions, back-key lists and restacking
 * of sibling items. Each function works only from its arguments, except applyUiLang, which starts
 * a language switch and shows a toast if it fails. The segment helpers chain together:
 * segTrackLayout yields widths and offsets, which segThumb and segScrollTarget take back.
 * Throughout, p is a fractional position between item indices. Status text is turned into
 * translation keys by prefixing it.
 */
#include "app/core/kit.h"
#include "app/core/textcap.h"

#include <QJSValue>
#include <QKeySequence>
#include <QQuickItem>
#include <algorithm>
#include <cmath>

#include "app/core/async.h"
#include "app/core/i18n.h"
#include "app/core/sessionstatus.h"
#include "app/core/toast.h"

// Each call builds a fresh Kit, and neither engine argument is used.
Kit *Kit::create(QQmlEngine *, QJSEngine *) { return new Kit; }

bool Kit::jobIndeterminate(const QString &status, double progress) {
    // Matches jobProgressLabel's preparing case, so the bar has no measurable progress while the
    // label shows no percentage.
    return SessionStatus::isQueued(status) || (SessionStatus::isTranscribing(status) && progress < 10);
}

QString Kit::jobProgressLabel(const QString &status, double progress) {
    // Below 10 percent of transcription the job shows as preparing. Otherwise the key is "wait_"
    // plus the raw status, and every non-queued status gets the rounded percentage: 42.6 becomes
    // "· 43%".
    if (SessionStatus::isTranscribing(status) && progress < 10) return tx(QStringLiteral("wait_PREPARING"));
    QString label = tx(QStringLiteral("wait_") + status);
    if (!SessionStatus::isQueued(status))
        label += QStringLiteral(" · ") + QString::number(qint64(std::round(progress))) + QLatin1Char('%');
    return label;
}

QString Kit::statusBadgeTone(const QString &status) {
    // Order matters: done wins first, recording and failed share "live", and any unlisted status,
    // transcribing included, falls through to "info".
    if (SessionStatus::isDone(status)) return QStringLiteral("accent");
    if (SessionStatus::isRecording(status) || SessionStatus::isFailed(status)) return QStringLiteral("live");
    if (SessionStatus::isQueued(status) || SessionStatus::isNew(status)) return QStringLiteral("muted");
    return QStringLiteral("info");
}

QVariantMap Kit::statusBadge(const QString &status) {
    // Keyed by exact status text; a status missing here gets "autorenew".
    static const QHash<QString, QString> icons{
        {QStringLiteral("DONE"), QStringLiteral("check_circle")},
        {QStringLiteral("RECORDING"), QStringLiteral("dot")},
        {QStringLiteral("FAILED"), QStringLiteral("error_outline")},
        {QStringLiteral("QUEUED"), QStringLiteral("schedule")},
        {QStringLiteral("NEW"), QStringLiteral("mic_off")},
    };
    return {{QStringLiteral("tone"), statusBadgeTone(status)},
            {QStringLiteral("icon"), icons.value(status, QStringLiteral("autorenew"))},
            {QStringLiteral("label"), tx(QStringLiteral("st_") + status)}};
}

bool Kit::sameValue(const QVariant &a, const QVariant &b) {
    // An invalid or null value on either side never matches, so an unset selection matches no
    // item.
    if (!a.isValid() || !b.isValid() || a.isNull() || b.isNull()) return false;
    return a == b;
}

int Kit::segIndex(const QVariantList &values, const QVariant &current) {
    for (int i = 0; i < values.size(); ++i)
        if (sameValue(values.at(i), current)) return i;
    // With no match, or an empty list, the first index is reported.
    return 0;
}

QVariantMap Kit::segTrackLayout(const QVariantList &naturals, double available) {
    const int n = int(naturals.size());
    double sum = 0;
    for (const QVariant &w : naturals) sum += w.toDouble();
    double widest = 0;
    for (const QVariant &w : naturals) widest = std::max(widest, w.toDouble());
    // Items that only just do not fit give up some of their padding and keep to one row,
    // rather than scroll with the last one half hidden at the edge.
    const bool fit = n > 0 && sum - kSegSlack * n <= available;
    // Equal shares where the widest item fits in one; otherwise each item keeps its own width
    // plus an equal part of the room left (or less its part of what is missing), so a long
    // label among short ones is never cut.
    const bool equal = fit && widest * n <= available;
    // Negative when the items fit only by shrinking, which takes an equal amount off each one.
    const double spare = fit ? (available - sum) / n : 0;
    QVariantList widths, offsets;
    double at = 0;
    for (const QVariant &w : naturals) {
        const double width = equal ? available / n : w.toDouble() + spare;
        offsets << at;
        widths << width;
        at += width;
    }
    return {{QStringLiteral("fit"), fit},
            {QStringLiteral("widths"), widths},
            {QStringLiteral("offsets"), offsets},
            {QStringLiteral("total"), at}};
}

QVariantMap Kit::segThumb(const QVariantList &offsets, const QVariantList &widths, double p) {
    const int n = int(std::min(offsets.size(), widths.size()));
    if (n == 0) return {{QStringLiteral("x"), 0.0}, {QStringLiteral("width"), 0.0}};
    // Interpolates between the items either side of p. At p = 1.25, lo is 1, hi is 2 and f is
    // 0.25. Past either end, lo and hi clamp to the same item, so the thumb stops there.
    const int lo = std::clamp(int(std::floor(p)), 0, n - 1);
    const int hi = std::clamp(int(std::ceil(p)), 0, n - 1);
    const double f = std::clamp(p - lo, 0.0, 1.0);
    const double x = offsets[lo].toDouble() + (offsets[hi].toDouble() - offsets[lo].toDouble()) * f;
    const double w = widths[lo].toDouble() + (widths[hi].toDouble() - widths[lo].toDouble()) * f;
    return {{QStringLiteral("x"), x}, {QStringLiteral("width"), w}};
}

// Weight 1 at the item itself, falling linearly to 0 one index away: p = 1.25 gives item 1 a
// weight of 0.75.
double Kit::segEmphasis(double p, int i) { return std::clamp(1.0 - std::abs(p - i), 0.0, 1.0); }

int Kit::segScrollIndex(double p, int count) {
    if (count <= 0) return 0;
    return std::clamp(int(std::round(p)), 0, count - 1);
}

double Kit::segScrollTarget(const QVariantList &offsets, const QVariantList &widths, int index, double viewWidth,
                            double maxScroll) {
    // An index outside either list scrolls to the start.
    if (index < 0 || index >= offsets.size() || index >= widths.size()) return 0;
    // Offset that puts the item's centre at the centre of the view, clamped to the scrollable
    // range; a negative maxScroll counts as 0.
    const double centre = offsets[index].toDouble() + widths[index].toDouble() / 2 - viewWidth / 2;
    return std::clamp(centre, 0.0, std::max(0.0, maxScroll));
}

QString Kit::sheetFieldLabel(const QVariantList &items, const QVariant &value) {
    for (const QVariant &item : items) {
        const QVariantMap m = item.toMap();
        if (sameValue(m.value(QStringLiteral("value")), value)) return m.value(QStringLiteral("label")).toString();
    }
    // With no match the first item's label stands in; with no items the result is an empty string.
    return items.isEmpty() ? QString() : items.first().toMap().value(QStringLiteral("label")).toString();
}

QVariantList Kit::uiLangItems() {
    QVariantList items;
    for (const QString &code : I18n::codes())
        items << QVariantMap{{QStringLiteral("value"), code}, {QStringLiteral("label"), tx(QStringLiteral("ui_") + code)}};
    return items;
}

void Kit::applyUiLang(const QString &code) {
    // Only a failure of the switch is reported; success shows nothing here.
    detached(I18n::instance().setLang(code), [](std::exception_ptr) {
        Toast::i().show(tx(QStringLiteral("lang_switch_failed")), true);
    });
}

QString Kit::lineScript(const QString &text) {
    bool cjk = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Any Thai character decides at once, even after CJK ones. CJK is only known once the
        // whole text is scanned, and only BMP ranges are checked.
        if (u >= 0x0E00 && u <= 0x0E7F) return QStringLiteral("thai");
        // Kana, CJK ideographs, Hangul, CJK punctuation and full-width forms.
        if ((u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x9FFF) || (u >= 0xAC00 && u <= 0xD7AF) ||
            (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF))
            cjk = true;
    }
    return cjk ? QStringLiteral("cjk") : QStringLiteral("other");
}

double Kit::lineBox(double pixelSize, const QString &text, double factor) {
    if (pixelSize <= 0) return 0;
    const QString script = lineScript(text);
    // Thai: the shared font's own box (ascent + descent = 1.65 em) keeps stacked marks apart.
    const double base = script == QLatin1String("thai") ? 1.65 : script == QLatin1String("cjk") ? 1.45 : 1.3;
    // The factor can only raise the script's base. Thai at 14 px gives 14 × 1.65 = 23.1, rounded
    // up to 24.
    return std::ceil(pixelSize * std::max(base, factor));
}

QStringList Kit::paragraphs(const QString &text) {
    QStringList out;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        // Lines are trimmed, and blank lines are dropped. Overlong lines are cut at the last space
        // in the upper half of kMaxPiece, otherwise hard at kMaxPiece, and every piece goes
        // through capMarks.
        while (line.size() > kMaxPiece) {
            qsizetype cut = kMaxPiece;
            // Reading index kMaxPiece is in range because the loop only runs while the line is
            // longer than that.
            for (qsizetype i = kMaxPiece; i > kMaxPiece / 2; --i)
                if (line.at(i).isSpace()) {
                    cut = i;
                    break;
                }
            // Only a hard cut can split a surrogate pair, hence the test against kMaxPiece.
            if (cut == kMaxPiece && line.at(cut - 1).isHighSurrogate()) --cut;  // keep a pair whole
            out.append(capMarks(line.left(cut).trimmed().toString()));
            line = line.mid(cut).trimmed();
        }
        if (!line.isEmpty()) out.append(capMarks(line.toString()));
    }
    return out;
}

namespace {
// Searches visible descendants, down to depth levels, for a focus indicator of the item's own: a
// child named focusMark, or a rectangle whose border is at least 2 wide in the accent colour.
// Children named focusRing are skipped so that the ring itself never counts.
bool marksItself(const QQuickItem *item, const QColor &accent, int depth) {
    for (const QQuickItem *child : item->childItems()) {
        if (!child->isVisible() || child->objectName() == QLatin1String("focusRing")) continue;
        if (child->objectName() == QLatin1String("focusMark")) return true;
        if (child->inherits("QQuickRectangle")) {
            if (const QObject *border = child->property("border").value<QObject *>()) {
                if (border->property("width").toReal() >= 2 && border->property("color").value<QColor>() == accent)
                    return true;
            }
        }
        if (depth > 1 && marksItself(child, accent, depth - 1)) return true;
    }
    return false;
}
}  // namespace

bool Kit::needsFocusRing(QQuickItem *item, const QColor &accent) {
    // Text fields are excluded, and otherwise a ring is drawn only under visual focus when no own
    // mark is found within four levels.
    if (!item || !item->property("visualFocus").toBool()) return false;
    if (item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit")) return false;
    return !marksItself(item, accent, 4);
}

QStringList Kit::backKeys(bool withEscape) {
    QList<QKeySequence> keys;
    if (withEscape) keys << QKeySequence(Qt::Key_Escape);
    // Escape is optional, followed by Alt+Left and the platform's Back bindings; empty sequences
    // and duplicates are dropped, keeping first-seen order.
    keys << QKeySequence(Qt::AltModifier | Qt::Key_Left) << QKeySequence::keyBindings(QKeySequence::Back);
    QStringList out;
    for (const QKeySequence &k : keys) {
        const QString text = k.toString(QKeySequence::PortableText);
        if (!k.isEmpty() && !out.contains(text)) out << text;
    }
    return out;
}

bool Kit::stackBefore(QQuickItem *item, QQuickItem *sibling) {
    // Refuses a null, the same item, or items with different parents, reporting false and leaving
    // the stacking order untouched.
    if (!item || !sibling || item == sibling || item->parentItem() != sibling->parentItem()) return false;
    item->stackBefore(sibling);
    return true;
}

bool Kit::stackAfter(QQuickItem *item, QQuickItem *sibling) {
    // Same guard as stackBefore, so only true siblings are reordered.
    if (!item || !sibling || item == sibling || item->parentItem() != sibling->parentItem()) return false;
    item->stackAfter(sibling);
    return true;
}
