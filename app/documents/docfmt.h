#pragma once
#include <QString>
#include <QVariantMap>

// How a document is shown: its kind from media type and name, the tile icon and the size text.
enum class DocKind { pdf, image, office, media, other };

DocKind docKind(const QVariantMap &record);

struct DocIconInfo {
    QString icon;    // icon font name
    QString colour;  // palette colour name of C (live, info, accent, muted)
};
DocIconInfo docIcon(const QVariantMap &record);

// 1.5 MB from a megabyte up (one decimal), else whole kilobytes rounded up (0 KB, 1 KB).
QString fmtSize(double bytes);
