#include "pdfcheck.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPdfDocument>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <memory>

#include <QCoroSignal>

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
    for (int i = 0; i < pages; ++i) {
        const QSizeF size = doc.pagePointSize(i);
        if (!(size.width() > 0 && size.height() > 0)) return {};
        if (clock.elapsed() > limits.timeLimit.count()) return {};
    }
    return {true, pages};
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

}  // namespace docs

#include "pdfcheck.moc"
