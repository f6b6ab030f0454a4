#include "docpreview.h"

#include <QFile>
#include <QPointer>

#include "app/core/api.h"
#include "app/core/json.h"
#include "docfmt.h"
#include "pdfcheck.h"
#include "plainget.h"

DocPreviewState::DocPreviewState(QObject *parent) : QObject(parent) {}
DocPreviewState::~DocPreviewState() = default;

void DocPreviewState::setRecord(const QVariantMap &r) {
    if (r == m_record) return;
    m_record = r;
    const QVariant u = r.value(QStringLiteral("url"));
    m_url = u.isValid() && !u.isNull() && !u.toString().isEmpty() ? Api::i().absUrl(u.toString()) : QString();
    emit changed();
}

bool DocPreviewState::secure() const {
    const QVariant u = m_record.value(QStringLiteral("url"));
    return json::flag(m_record, QStringLiteral("viewOnly")) || !u.isValid() || u.isNull() || u.toString().isEmpty();
}

QString DocPreviewState::kind() const { return docs::kindName(docs::docKind(m_record)); }

QString DocPreviewState::sourceUrl() const {
    const QString s = m_record.value(QStringLiteral("sourceUrl")).toString();
    return docs::isWebAddress(s) ? s : QString();
}

QString DocPreviewState::officeUrl() const { return m_url.isEmpty() ? QString() : docs::officeViewerUrl(m_url); }
QString DocPreviewState::downloadUrl() const { return m_url.isEmpty() ? QString() : docs::downloadUrl(m_url); }

void DocPreviewState::openExternal(const QString &address) const { DocFmt().openExternal(address); }

void DocPreviewState::followLink(const QUrl &link) {
    // Shown as it will be opened, encoded: no look-alike or hidden characters.
    const QString address = link.toString(QUrl::FullyEncoded);
    if (docs::isWebAddress(address)) emit confirmLink(address);
}

void DocPreviewState::linkConfirmed(const QString &address, bool yes) const {
    if (yes) openExternal(address);
}

void DocPreviewState::start() {
    if (m_started || secure() || docs::docKind(m_record) != docs::DocKind::pdf) return;
    m_started = true;
    fetchPdf();
}

QCoro::Task<> DocPreviewState::fetchPdf() {
    QPointer<DocPreviewState> self(this);
    m_fetching = true;
    m_failed = false;
    emit changed();
    // A folder of our own (mode 0700), gone with the page; the file's name is ours too, never
    // the document's.
    auto dir = std::make_unique<QTemporaryDir>();
    bool ok = dir->isValid();
    QString path;
    if (ok) {
        path = dir->filePath(QStringLiteral("preview.pdf"));
        auto file = std::make_unique<QFile>(path);
        ok = file->open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (ok) {
            file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            try {
                const docs::PlainReply r = co_await docs::plainGet(QUrl(m_url), kPdfTimeout, kMaxPdfBytes, file.get());
                ok = r.status == 200;
            } catch (...) {
                ok = false;
            }
            if (ok) ok = file->flush();
            file->close();
        }
    }
    if (!self) co_return;
    if (ok) {
        const docs::PdfCheck check = co_await docs::checkPdf(path);
        if (!self) co_return;
        ok = check.ok;
        m_pages = check.pages;
    }
    m_fetching = false;
    if (ok) {
        m_dir = std::move(dir);
        m_local = QUrl::fromLocalFile(path);
    } else {
        m_failed = true;
    }
    emit changed();
}
