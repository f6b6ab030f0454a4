#include "docpreview.h"

#include <QFile>
#include <QPointer>
#include <atomic>

#include "app/core/api.h"
#include "app/core/json.h"
#include "docfmt.h"
#include "platform/platform.h"
#include "app/core/plainget.h"
#ifndef TOVIMBRA_SYSTEM_VIEWERS
#include "pdfcheck.h"
#endif

namespace {
#ifdef TOVIMBRA_SYSTEM_VIEWERS
bool g_systemViewers = true;
#else
bool g_systemViewers = false;
#endif

// The copies handed to the default program: in a folder of our own (mode 0700) that lasts
// as long as the program, since the other program may read the file, or hold it open, long
// after the page has closed. Names are ours, never the document's.
QString outsideCopyPath() {
    static std::unique_ptr<QTemporaryDir> folder;
    static std::atomic<int> counter{0};
    if (!folder) folder = std::make_unique<QTemporaryDir>();
    if (!folder->isValid()) return {};
    return folder->filePath(QStringLiteral("preview-%1.pdf").arg(++counter));
}

// The default program is told it gets a PDF: a body that is not one is not handed on.
bool looksLikePdf(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(5) == "%PDF-";
}
}  // namespace

bool DocPreviewState::systemViewers() { return g_systemViewers; }
void DocPreviewState::setSystemViewers(bool on) {
#ifndef TOVIMBRA_SYSTEM_VIEWERS
    g_systemViewers = on;
#else
    Q_UNUSED(on);  // there is no PDF view to switch back to
#endif
}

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
    // Read before the await: the copy outside is checked even when the page has gone by then.
    const bool system = m_system;
    m_fetching = true;
    m_failed = false;
    m_openedOutside = m_openFailed = false;
    emit changed();
    // A folder of our own (mode 0700), gone with the page; the file's name is ours too, never
    // the document's.
    std::unique_ptr<QTemporaryDir> dir;
    QString path;
    if (m_system) {
        path = outsideCopyPath();
    } else {
        dir = std::make_unique<QTemporaryDir>();
        if (dir->isValid()) path = dir->filePath(QStringLiteral("preview.pdf"));
    }
    bool ok = !path.isEmpty();
    if (ok) {
        auto file = std::make_unique<QFile>(path);
        ok = file->open(QIODevice::WriteOnly | QIODevice::Truncate);
        if (ok) {
            file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            try {
                const PlainReply r = co_await plainGet(QUrl(m_url), kPdfTimeout, kMaxPdfBytes, file.get());
                ok = r.status == 200;
            } catch (...) {
                ok = false;
            }
            if (ok) ok = file->flush();
            file->close();
        }
    }
    if (system) {
        if (ok) ok = looksLikePdf(path);
        if (!ok && !path.isEmpty()) QFile::remove(path);
    }
    if (!self) co_return;
#ifndef TOVIMBRA_SYSTEM_VIEWERS
    if (ok && !m_system) {
        const docs::PdfCheck check = co_await docs::checkPdf(path);
        if (!self) co_return;
        ok = check.ok;
        m_pages = check.pages;
        m_pageSizes.clear();
        for (const QSizeF &size : check.sizes) m_pageSizes << QVariant(size);
    }
#endif
    m_fetching = false;
    if (ok) {
        m_dir = std::move(dir);
        m_local = QUrl::fromLocalFile(path);
    } else {
        m_failed = true;
    }
    emit changed();
    if (ok && m_system) co_await openOutside();
}

QCoro::Task<> DocPreviewState::openOutside() {
    QPointer<DocPreviewState> self(this);
    bool opened = false;
    // The file's own address and nothing else: never a backend address.
    if (auto *opener = plat::Platform::i().get<plat::UrlOpener>()) {
        try {
            opened = co_await opener->open(m_local);
        } catch (...) {
            opened = false;
        }
    }
    if (!self) co_return;
    m_openedOutside = opened;
    m_openFailed = !opened;
    emit changed();
}

void DocPreviewState::openAgain() {
    if (!m_system || m_fetching || secure() || m_local.isEmpty()) return;
    if (QFile::exists(m_local.toLocalFile()))
        openOutside();
    else
        fetchPdf();
}
