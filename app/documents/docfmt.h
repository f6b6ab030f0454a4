#pragma once
// How a document is classified, drawn and described: its kind from media type and name, the
// icon and palette colour of the kind, the size text, and the addresses the preview opens.
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantMap>

namespace docs {

enum class DocKind { pdf, image, office, media, other };

DocKind docKind(const QVariantMap &record);
QString kindName(DocKind kind);
// Icon name of the icon font and the palette colour's name in C ("live", "info", ...).
struct DocIcon {
    QString icon;
    QString color;
};
DocIcon docIcon(const QVariantMap &record);
// "1.3 MB" from a mebibyte on (one decimal, halves away from zero), else whole kibibytes
// rounded up ("0 KB" for nothing).
QString fmtSize(double bytes);
// The online office viewer of a document address.
QString officeViewerUrl(const QString &documentUrl);
// Every character but ASCII letters, digits and - _ . ! ~ * ' ( ) percent-encoded as UTF-8.
QString encodeUriComponent(const QString &text);
// The address with the download marker: "&download=1" after a query, "?download=1" where
// there is none, before any fragment.
QString downloadUrl(const QString &address);
// Addresses from other users are opened only when they are web addresses.
bool isWebAddress(const QString &address);

extern const char *const kOfficeViewerBase;

}  // namespace docs

// The same for the views.
class DocFmt : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QString docKind(const QVariantMap &record) const { return docs::kindName(docs::docKind(record)); }
    // {icon, color}
    Q_INVOKABLE QVariantMap docIcon(const QVariantMap &record) const;
    Q_INVOKABLE QString fmtSize(const QVariant &bytes) const { return docs::fmtSize(bytes.toDouble()); }
    // The tile's meta line: size, date and the link marker, joined by " · ".
    Q_INVOKABLE QString meta(const QVariantMap &record) const;
    Q_INVOKABLE QString officeViewerUrl(const QString &u) const { return docs::officeViewerUrl(u); }
    Q_INVOKABLE QString downloadUrl(const QString &u) const { return docs::downloadUrl(u); }
    Q_INVOKABLE bool isWebAddress(const QString &u) const { return docs::isWebAddress(u); }
    // Opens an address in the external browser; anything but http and https is refused.
    Q_INVOKABLE void openExternal(const QString &address) const;
};
