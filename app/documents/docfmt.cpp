#include "app/documents/docfmt.h"

#include <QRegularExpression>
#include <cmath>

namespace {
QString textField(const QVariantMap &r, const char *key) {
    const QVariant v = r.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}
}  // namespace

DocKind docKind(const QVariantMap &record) {
    const QString m = textField(record, "mime");
    const QString n = textField(record, "name").toLower();
    static const QRegularExpression office(QStringLiteral("officedocument|msword|ms-excel|ms-powerpoint"));
    static const QRegularExpression officeName(QStringLiteral("\\.(docx?|xlsx?|pptx?)$"));
    if (m == QLatin1String("application/pdf") || n.endsWith(QLatin1String(".pdf"))) return DocKind::pdf;
    if (m.startsWith(QLatin1String("image/"))) return DocKind::image;
    if ((!m.isEmpty() && office.match(m).hasMatch()) || (!n.isEmpty() && officeName.match(n).hasMatch()))
        return DocKind::office;
    if (m.startsWith(QLatin1String("video/")) || m.startsWith(QLatin1String("audio/"))) return DocKind::media;
    return DocKind::other;
}

DocIconInfo docIcon(const QVariantMap &record) {
    switch (docKind(record)) {
    case DocKind::pdf: return {QStringLiteral("picture_as_pdf"), QStringLiteral("live")};
    case DocKind::image: return {QStringLiteral("image"), QStringLiteral("info")};
    case DocKind::office: {
        static const QRegularExpression sheet(QStringLiteral("\\.xlsx?$"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression slides(QStringLiteral("\\.pptx?$"), QRegularExpression::CaseInsensitiveOption);
        const QString n = textField(record, "name");
        if (sheet.match(n).hasMatch()) return {QStringLiteral("table_chart"), QStringLiteral("info")};
        if (slides.match(n).hasMatch()) return {QStringLiteral("slideshow"), QStringLiteral("info")};
        return {QStringLiteral("description"), QStringLiteral("info")};
    }
    case DocKind::media: return {QStringLiteral("play_circle"), QStringLiteral("accent")};
    case DocKind::other: break;
    }
    return {QStringLiteral("draft"), QStringLiteral("muted")};
}

QString fmtSize(double bytes) {
    if (bytes >= 1048576.0) return QString::number(std::round(bytes / 1048576.0 * 10.0) / 10.0, 'f', 1) + QStringLiteral(" MB");
    return QString::number(qint64(std::ceil(bytes / 1024.0))) + QStringLiteral(" KB");
}
