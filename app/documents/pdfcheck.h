#pragma once
// PDFs away from the interface thread. The check opens a file once before a view gets it: a
// broken or hostile file (a page tree that refers to itself, a page count of a million) costs
// a worker thread, never the window, and is refused within a time limit. The reader then
// draws the checked document's pages and finds their links in a thread of its own, each
// page within a time limit and a pixel budget, so that a page of a million drawing
// operations or a million points across fails on its own and leaves the window answering.
// The interface thread never calls the PDF library: the library does one call at a time
// for the whole program, and one that waits for it waits as long as the slowest page.
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <chrono>
#include <functional>
#include <memory>

namespace docs {

struct PdfLimits {
    int maxPages = 2000;
    std::chrono::milliseconds timeLimit{8000};
};

struct PdfCheck {
    bool ok = false;
    int pages = 0;
    // Each page's size in points, in page order.
    QList<QSizeF> sizes;
};

// ok with the page count and sizes when the file opens, has 1 to maxPages pages and every
// page has a size; not ok otherwise, or when the check has not finished within timeLimit
// (the worker then finishes on its own and its answer is dropped). Reads no page's content.
QCoro::Task<PdfCheck> checkPdf(QString path, PdfLimits limits = {});

// A link on a page: where it lies in points from the page's top left corner, and either the
// address it names or the page (from 0) it leads to.
struct PdfLink {
    QRectF rect;
    QUrl url;
    int page = -1;
};

struct PdfPageResult {
    bool ok = false;
    QImage image;
    QList<PdfLink> links;
};

// The image size for a page to be drawn at `wanted` pixels: the same shape, at most
// kMaxPagePixels in all and kMaxPageSide on either side, at least one pixel each way.
constexpr qint64 kMaxPagePixels = 8ll * 1024 * 1024;
constexpr int kMaxPageSide = 8192;
QSize boundedPageSize(QSizeF wanted);

struct PdfQueue;

}  // namespace docs

// One checked document's pages, drawn in a thread of its own, one page at a time. Each page
// asked for gets timeLimit once the pages asked before it are done (drawn, failed or no
// longer wanted): a page whose work takes longer, or that waits longer behind one that does,
// fails. The library cannot be stopped inside a page, so the thread finishes it unseen and
// goes on with the pages still wanted. A page whose own work failed fails again at once.
class PdfReader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int timeLimit READ timeLimit WRITE setTimeLimit NOTIFY timeLimitChanged)

public:
    using Done = std::function<void(const docs::PdfPageResult &)>;

    explicit PdfReader(QObject *parent = nullptr);
    ~PdfReader() override;

    // The limit readers start with; tests shorten it.
    static int defaultTimeLimit();
    static void setDefaultTimeLimit(int ms);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    int timeLimit() const { return m_timeLimit; }
    void setTimeLimit(int ms);

    // Asks for the page drawn into an image of about that size (bounded by boundedPageSize).
    // `done` runs on this thread once, unless the ticket is cancelled first or the receiver
    // is gone; never inside this call.
    quint64 request(int page, QSize pixels, QObject *receiver, Done done);
    void cancel(quint64 ticket);

signals:
    void sourceChanged();
    void timeLimitChanged();

private:
    struct Pending {
        int page = 0;
        QPointer<QObject> receiver;
        Done done;
        bool begun = false;
    };
    void close();
    void started(quint64 ticket);
    // ours: the page's own work ended so (a failure then sticks to the page).
    void finished(quint64 ticket, const docs::PdfPageResult &result, bool ours);
    void drop(quint64 ticket);
    void arm();
    void expired();

    QUrl m_source;
    int m_timeLimit;
    std::shared_ptr<docs::PdfQueue> m_queue;
    QHash<quint64, Pending> m_pending;
    QList<quint64> m_order;
    QSet<int> m_failed;
    quint64 m_next = 0;
    quint64 m_timed = 0;
    QTimer m_clock;
};

// One page of a PdfReader's document, drawn to fill the item; asks again when its size in
// pixels changes. links: the page's links as {x, y, width, height} in points, url, page.
class PdfPaper : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PdfReader *reader READ reader WRITE setReader NOTIFY readerChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(QVariantList links READ links NOTIFY linksChanged)
    // The size of the image drawn, in pixels (empty before the first).
    Q_PROPERTY(QSize imageSize READ imageSize NOTIFY statusChanged)

public:
    enum Status { Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit PdfPaper(QQuickItem *parent = nullptr);
    ~PdfPaper() override;

    PdfReader *reader() const { return m_reader; }
    void setReader(PdfReader *reader);
    int page() const { return m_page; }
    void setPage(int page);
    Status status() const { return m_status; }
    QVariantList links() const { return m_links; }
    QSize imageSize() const { return m_image.size(); }

signals:
    void readerChanged();
    void pageChanged();
    void statusChanged();
    void linksChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void restart();
    void ask();
    QSize wanted() const;

    QPointer<PdfReader> m_reader;
    int m_page = 0;
    Status m_status = Loading;
    QVariantList m_links;
    bool m_haveLinks = false;
    QImage m_image;
    bool m_newImage = false;
    quint64 m_ticket = 0;
    QSize m_asked;
    QTimer m_ask;
};
