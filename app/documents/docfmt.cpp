/*
 * Classifies a document record by media type and name, and derives from that kind its icon and
 * kind name. Also builds the meta line of size, date and source, the viewer and download
 * addresses, and the check before a web address is opened. DocFmt's QML-facing methods call these
 * plain functions.
 */
#include "docfmt.h"

#include <QRegularExpression>
#include <QUrl>
#include <cmath>

#include "app/core/handoff.h"
#include "app/core/i18n.h"
#include "app/core/fmt.h"
#include "platform/platform.h"

namespace docs {

// The viewer's host is a setting of this build; only the path and the query follow from it.
const char *const kOfficeViewerBase = "https://view.officeapps.live.com";

DocKind docKind(const QVariantMap &record) {
    const QVariant mv = record.value(QStringLiteral("mime"));
    const QVariant nv = record.value(QStringLiteral("name"));
    // A value that is not a string counts as absent.
    const QString m = mv.typeId() == QMetaType::QString ? mv.toString() : QString();
    const QString n = nv.typeId() == QMetaType::QString ? nv.toString().toLower() : QString();
    static const QRegularExpression officeMime(QStringLiteral("officedocument|msword|ms-excel|ms-powerpoint"));
    static const QRegularExpression officeName(QStringLiteral("\\.(docx?|xlsx?|pptx?)$"));
    // Checks run in order: a PDF type or a .pdf name first, so a .pdf name wins even over an
    // image/ type; an image/ type then wins over an office name.
    if (m == QLatin1String("application/pdf")) return DocKind::pdf;
    if (n.endsWith(QLatin1String(".pdf"))) return DocKind::pdf;
    if (m.startsWith(QLatin1String("image/"))) return DocKind::image;
    if (officeMime.match(m).hasMatch()) return DocKind::office;
    if (officeName.match(n).hasMatch()) return DocKind::office;
    if (m.startsWith(QLatin1String("video/")) || m.startsWith(QLatin1String("audio/"))) return DocKind::media;
    return DocKind::other;
}

QString kindName(DocKind kind) {
    switch (kind) {
    case DocKind::pdf: return QStringLiteral("pdf");
    case DocKind::image: return QStringLiteral("image");
    case DocKind::office: return QStringLiteral("office");
    case DocKind::media: return QStringLiteral("media");
    // Falls through to the shared return, which also covers any value outside the enum.
    case DocKind::other: break;
    }
    return QStringLiteral("other");
}

DocIcon docIcon(const QVariantMap &record) {
    // Any value is turned into text here, and the name is not lowercased, so the patterns below
    // ignore case.
    const QString n = record.value(QStringLiteral("name")).toString();
    switch (docKind(record)) {
    case DocKind::pdf: return {QStringLiteral("picture_as_pdf"), QStringLiteral("live")};
    case DocKind::image: return {QStringLiteral("image"), QStringLiteral("info")};
    case DocKind::office: {
        static const QRegularExpression sheet(QStringLiteral("\\.xlsx?$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression slides(QStringLiteral("\\.pptx?$"), QRegularExpression::CaseInsensitiveOption);
        if (sheet.match(n).hasMatch()) return {QStringLiteral("table_chart"), QStringLiteral("info")};
        if (slides.match(n).hasMatch()) return {QStringLiteral("slideshow"), QStringLiteral("info")};
        // An office file known only by its media type, or a .doc name, gets the plain document
        // icon.
        return {QStringLiteral("description"), QStringLiteral("info")};
    }
    case DocKind::media: return {QStringLiteral("play_circle"), QStringLiteral("accent")};
    case DocKind::other: break;
    }
    return {QStringLiteral("insert_drive_file"), QStringLiteral("muted")};
}

QString fmtSize(double b) {
    if (!std::isfinite(b)) b = 0;
    if (b >= 1048576.0) {
        // std::round takes halves away from zero; printf's own rounding would not.
        const double tenths = std::round(b / 1048576.0 * 10.0);
        return fmtDecimal1(tenths / 10.0) + QStringLiteral(" MB");
    }
    // 1500 bytes give 1.46 KiB, rounded up to 2 KB; NaN shows as 0 KB.
    return QString::number(qint64(std::ceil(b / 1024.0))) + QStringLiteral(" KB");
}

QString encodeUriComponent(const QString &text) {
    // Keeps letters, digits, - . _ ~ and ! * ' ( ) unencoded, as JavaScript's encodeURIComponent
    // does, so the whole address travels as one query value.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral("!~*'()")));
}

QString officeViewerUrl(const QString &documentUrl) {
    return QString::fromLatin1(kOfficeViewerBase) + QStringLiteral("/op/embed.aspx?src=") + encodeUriComponent(documentUrl);
}

QString downloadUrl(const QString &address) {
    // The fragment stays last: name.pdf#page=2 becomes name.pdf?download=1#page=2; an existing
    // query gets &download=1.
    const qsizetype hash = address.indexOf(QLatin1Char('#'));
    const QString head = hash < 0 ? address : address.left(hash);
    const QString tail = hash < 0 ? QString() : address.mid(hash);
    return head + (head.contains(QLatin1Char('?')) ? QStringLiteral("&download=1") : QStringLiteral("?download=1")) + tail;
}

bool isWebAddress(const QString &address) {
    const QUrl u(address.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !u.host().isEmpty();
}

}  // namespace docs

QVariantMap DocFmt::docIcon(const QVariantMap &record) const {
    const docs::DocIcon i = docs::docIcon(record);
    return {{QStringLiteral("icon"), i.icon}, {QStringLiteral("color"), i.color}};
}

QString DocFmt::meta(const QVariantMap &record) const {
    // A document whose size the backend does not give (view-only ones) shows none, not "0 KB".
    QStringList parts;
    const double size = record.value(QStringLiteral("size")).toDouble();
    // A missing or non-numeric size reads as 0 and is dropped.
    if (size > 0) parts.append(docs::fmtSize(size));
    const QString date = fmtDate(record.value(QStringLiteral("createdAt")));
    if (!date.isEmpty()) parts.append(date);
    if (record.value(QStringLiteral("source")).toString() == QLatin1String("url")) parts.append(tx(QStringLiteral("doc_via_link")));
    return parts.join(QStringLiteral(" · "));
}

void DocFmt::openExternal(const QString &address) const {
    // Only an http or https address with a host opens, in its trimmed form.
    if (!docs::isWebAddress(address)) return;
    openInBrowser(QUrl(address.trimmed()));
}
