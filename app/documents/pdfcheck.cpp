#include "pdfcheck.h"

#include <QAbstractListModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPdfLink>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QThread>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

#include <QCoroSignal>

// Qt PDF 6.4 keeps its link model out of its public headers, though the library exports it;
// declared here only as far as it is used. The reserve holds the members this declaration
// leaves out (the model is made on the stack, so its size is ours to give).
QT_BEGIN_NAMESPACE
class QPdfLinkModel : public QAbstractListModel {
public:
    explicit QPdfLinkModel(QObject *parent = nullptr);
    ~QPdfLinkModel() override;
    void setDocument(QPdfDocument *document);
    int page() const;
    void setPage(int page);
    int rowCount(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    alignas(8) char reserve[64];
};
QT_END_NAMESPACE

namespace docs {

namespace {

PdfCheck inspect(const QString &path, const PdfLimits &limits) {
    QElapsedTimer clock;
    clock.start();
    QPdfDocument doc;
    if (doc.load(path) != QPdfDocument::Error::None || doc.status() != QPdfDocument::Status::Ready) return {};
    const int pages = doc.pageCount();
    if (pages < 1 || pages > limits.maxPages) return {};
    // A page the tree names but cannot give is a broken tree; each look-up walks the tree, so
    // the clock is read between pages.
    PdfCheck out{true, pages, {}};
    out.sizes.reserve(pages);
    for (int i = 0; i < pages; ++i) {
        const QSizeF size = doc.pagePointSize(i);
        if (!(size.width() > 0 && size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height())) return {};
        out.sizes << size;
        if (clock.elapsed() > limits.timeLimit.count()) return {};
    }
    return out;
}

// Carries the worker's answer back to the interface thread.
class Answer : public QObject {
    Q_OBJECT
public:
    PdfCheck result;
signals:
    void ready();
};

}  // namespace

QCoro::Task<PdfCheck> checkPdf(QString path, PdfLimits limits) {
    auto answer = std::make_unique<Answer>();
    QPointer<Answer> target(answer.get());
    // A thread of its own rather than a pool's: a document that keeps the library busy past
    // the limit then holds no shared worker.
    QThread *worker = QThread::create([path, limits, target] {
        const PdfCheck r = inspect(path, limits);
        // The pointer is read on the interface thread only, where the answer lives.
        QMetaObject::invokeMethod(qApp, [target, r] {
            if (!target) return;
            target->result = r;
            emit target->ready();
        }, Qt::QueuedConnection);
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
    const auto done = co_await qCoro(answer.get(), &Answer::ready, limits.timeLimit + std::chrono::milliseconds(500));
    co_return done.has_value() ? answer->result : PdfCheck{};
}

QSize boundedPageSize(QSizeF wanted) {
    double w = std::isfinite(wanted.width()) ? std::max(1.0, wanted.width()) : 1.0;
    double h = std::isfinite(wanted.height()) ? std::max(1.0, wanted.height()) : 1.0;
    const double scale = std::min({1.0, kMaxPageSide / w, kMaxPageSide / h, std::sqrt(double(kMaxPagePixels) / w / h)});
    return QSize(std::clamp(int(std::floor(w * scale)), 1, kMaxPageSide), std::clamp(int(std::floor(h * scale)), 1, kMaxPageSide));
}

// What the interface thread and a reader's thread share: the pages asked for, in order.
struct PdfQueue {
    struct Job {
        quint64 ticket = 0;
        int page = 0;
        QSize size;
    };
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool closed = false;
};

namespace {

// The reader's thread: its own copy of the document, opened here, pages drawn one by one.
// Links are found once a page and kept.
void serve(const std::shared_ptr<PdfQueue> &queue, const QString &path, const QPointer<PdfReader> &owner,
           const std::function<void(const QPointer<PdfReader> &, quint64)> &started,
           const std::function<void(const QPointer<PdfReader> &, quint64, const PdfPageResult &)> &finished) {
    QPdfDocument doc;
    // The model is given the document before it is opened and then let go of its status, so
    // that it reads the one page it is asked for and never page 0 on its own.
    QPdfLinkModel linkModel;
    linkModel.setDocument(&doc);
    QObject::disconnect(&doc, nullptr, &linkModel, nullptr);
    bool opened = false, openFailed = false;
    QHash<int, QList<PdfLink>> links;
    for (;;) {
        PdfQueue::Job job;
        {
            std::unique_lock<std::mutex> l(queue->lock);
            queue->wake.wait(l, [&] { return queue->closed || !queue->jobs.empty(); });
            if (queue->closed) break;
            job = queue->jobs.front();
            queue->jobs.pop_front();
        }
        started(owner, job.ticket);
        PdfPageResult r;
        if (!opened && !openFailed) {
            opened = doc.load(path) == QPdfDocument::Error::None && doc.status() == QPdfDocument::Status::Ready;
            openFailed = !opened;
        }
        if (opened && job.page >= 0 && job.page < doc.pageCount()) {
            if (!links.contains(job.page)) {
                if (linkModel.page() == job.page)
                    QMetaObject::invokeMethod(&linkModel, "onStatusChanged", Qt::DirectConnection,
                                              Q_ARG(QPdfDocument::Status, QPdfDocument::Status::Ready));
                else
                    linkModel.setPage(job.page);
                QList<PdfLink> found;
                for (int i = 0, n = linkModel.rowCount({}); i < n; ++i) {
                    const auto link = linkModel.data(linkModel.index(i), Qt::UserRole).value<QPdfLink>();
                    for (const QRectF &rect : link.rectangles()) found << PdfLink{rect, link.url(), link.page()};
                }
                links.insert(job.page, found);
            }
            r.image = doc.render(job.page, job.size);
            r.links = links.value(job.page);
            r.ok = !r.image.isNull();
        }
        finished(owner, job.ticket, r);
    }
}

}  // namespace

}  // namespace docs

namespace {
int g_defaultTimeLimit = 4000;
}

int PdfReader::defaultTimeLimit() { return g_defaultTimeLimit; }
void PdfReader::setDefaultTimeLimit(int ms) { g_defaultTimeLimit = ms; }

PdfReader::PdfReader(QObject *parent) : QObject(parent), m_timeLimit(g_defaultTimeLimit) {
    m_clock.setSingleShot(true);
    connect(&m_clock, &QTimer::timeout, this, &PdfReader::expired);
}

PdfReader::~PdfReader() { close(); }

void PdfReader::setSource(const QUrl &source) {
    if (source == m_source) return;
    close();
    // Pages asked of the old document fail: their images are no longer what was asked for.
    const auto tickets = m_order;
    for (quint64 t : tickets) finished(t, {}, false);
    m_failed.clear();
    m_source = source;
    emit sourceChanged();
}

void PdfReader::setTimeLimit(int ms) {
    if (ms == m_timeLimit) return;
    m_timeLimit = ms;
    emit timeLimitChanged();
}

void PdfReader::close() {
    if (!m_queue) return;
    {
        std::lock_guard<std::mutex> l(m_queue->lock);
        m_queue->closed = true;
        m_queue->jobs.clear();
    }
    m_queue->wake.notify_all();
    m_queue.reset();
}

quint64 PdfReader::request(int page, QSize pixels, QObject *receiver, Done done) {
    const quint64 ticket = ++m_next;
    m_pending.insert(ticket, Pending{page, receiver, std::move(done)});
    m_order << ticket;
    if (m_failed.contains(page) || !m_source.isLocalFile()) {
        QMetaObject::invokeMethod(this, [this, ticket] { finished(ticket, {}, false); }, Qt::QueuedConnection);
        return ticket;
    }
    if (!m_queue) {
        m_queue = std::make_shared<docs::PdfQueue>();
        // A thread of its own: a page that keeps the library busy past its limit holds no
        // shared worker, and the document's copy is opened, used and closed there alone.
        const auto queue = m_queue;
        const QString path = m_source.toLocalFile();
        const QPointer<PdfReader> owner(this);
        QThread *worker = QThread::create([queue, path, owner] {
            // The pointer is read on the interface thread only, where the reader lives.
            docs::serve(
                queue, path, owner,
                [](const QPointer<PdfReader> &to, quint64 t) {
                    QMetaObject::invokeMethod(qApp, [to, t] {
                        if (to) to->started(t);
                    }, Qt::QueuedConnection);
                },
                [](const QPointer<PdfReader> &to, quint64 t, const docs::PdfPageResult &r) {
                    QMetaObject::invokeMethod(qApp, [to, t, r] {
                        if (to) to->finished(t, r, true);
                    }, Qt::QueuedConnection);
                });
        });
        connect(worker, &QThread::finished, worker, &QObject::deleteLater);
        worker->start(QThread::LowPriority);
    }
    {
        std::lock_guard<std::mutex> l(m_queue->lock);
        m_queue->jobs.push_back({ticket, page, docs::boundedPageSize(pixels)});
    }
    m_queue->wake.notify_one();
    arm();
    return ticket;
}

void PdfReader::cancel(quint64 ticket) {
    if (!m_pending.contains(ticket)) return;
    drop(ticket);
    arm();
}

// Forgets the ticket and takes it off the thread's list if it has not started.
void PdfReader::drop(quint64 ticket) {
    m_pending.remove(ticket);
    m_order.removeOne(ticket);
    if (ticket == m_timed) {
        m_timed = 0;
        m_clock.stop();
    }
    if (!m_queue) return;
    std::lock_guard<std::mutex> l(m_queue->lock);
    auto &jobs = m_queue->jobs;
    jobs.erase(std::remove_if(jobs.begin(), jobs.end(), [ticket](const auto &j) { return j.ticket == ticket; }), jobs.end());
}

// The clock runs for the oldest page still wanted.
void PdfReader::arm() {
    if (m_timed || m_order.isEmpty()) return;
    m_timed = m_order.first();
    m_clock.start(m_timeLimit);
}

void PdfReader::started(quint64 ticket) {
    if (auto it = m_pending.find(ticket); it != m_pending.end()) it->begun = true;
}

void PdfReader::finished(quint64 ticket, const docs::PdfPageResult &result, bool ours) {
    const Pending p = m_pending.value(ticket);
    if (!p.done) return;
    drop(ticket);
    if (!result.ok && ours) m_failed.insert(p.page);
    if (p.receiver) p.done(result);
    arm();
}

void PdfReader::expired() {
    const quint64 ticket = m_timed;
    m_timed = 0;
    if (!ticket) return;
    // A page that took too long itself fails for good; one that waited behind it may be asked
    // again later.
    finished(ticket, {}, m_pending.value(ticket).begun);
}

PdfPaper::PdfPaper(QQuickItem *parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
    m_ask.setSingleShot(true);
    m_ask.setInterval(0);
    connect(&m_ask, &QTimer::timeout, this, &PdfPaper::ask);
}

PdfPaper::~PdfPaper() {
    if (m_reader && m_ticket) m_reader->cancel(m_ticket);
}

void PdfPaper::setReader(PdfReader *reader) {
    if (reader == m_reader) return;
    m_reader = reader;
    emit readerChanged();
    restart();
}

void PdfPaper::setPage(int page) {
    if (page == m_page) return;
    m_page = page;
    emit pageChanged();
    restart();
}

void PdfPaper::restart() {
    if (m_reader && m_ticket) m_reader->cancel(m_ticket);
    m_ticket = 0;
    m_asked = {};
    m_image = {};
    m_newImage = true;
    m_haveLinks = false;
    if (!m_links.isEmpty()) {
        m_links.clear();
        emit linksChanged();
    }
    if (m_status != Loading) {
        m_status = Loading;
        emit statusChanged();
    }
    update();
    if (isComponentComplete()) m_ask.start();
}

void PdfPaper::componentComplete() {
    QQuickItem::componentComplete();
    m_ask.start();
}

void PdfPaper::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        update();
        if (isComponentComplete()) m_ask.start();
    }
}

void PdfPaper::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickItem::itemChange(change, value);
    if ((change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) && isComponentComplete()) m_ask.start();
}

QSize PdfPaper::wanted() const {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return docs::boundedPageSize(QSizeF(width() * dpr, height() * dpr));
}

void PdfPaper::ask() {
    if (!m_reader || m_status == Failed || width() <= 0 || height() <= 0) return;
    const QSize size = wanted();
    if (size == m_asked) return;
    if (m_ticket) m_reader->cancel(m_ticket);
    m_asked = size;
    m_ticket = m_reader->request(m_page, size, this, [this](const docs::PdfPageResult &r) {
        m_ticket = 0;
        if (!r.ok) {
            m_image = {};
            m_newImage = true;
            m_status = Failed;
            update();
            emit statusChanged();
            return;
        }
        m_image = r.image;
        m_newImage = true;
        if (!m_haveLinks) {
            m_haveLinks = true;
            for (const docs::PdfLink &l : r.links)
                m_links << QVariantMap{{"x", l.rect.x()}, {"y", l.rect.y()}, {"width", l.rect.width()},
                                       {"height", l.rect.height()}, {"url", l.url}, {"page", l.page}};
            if (!m_links.isEmpty()) emit linksChanged();
        }
        m_status = Ready;
        update();
        emit statusChanged();
    });
}

QSGNode *PdfPaper::updatePaintNode(QSGNode *old, UpdatePaintNodeData *) {
    auto *node = static_cast<QSGImageNode *>(old);
    // A new image gets a new node, which takes the old texture with it.
    if (m_newImage || m_image.isNull() || !window()) {
        delete node;
        node = nullptr;
        m_newImage = false;
    }
    if (m_image.isNull() || !window()) return nullptr;
    if (!node) {
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        node->setTexture(window()->createTextureFromImage(m_image));
    }
    node->setRect(boundingRect());
    return node;
}

#include "pdfcheck.moc"
