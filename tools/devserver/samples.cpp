#include "samples.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

namespace devserver {

namespace {
void drawPage(QPainter &p, const QRect &area, const QString &title, int n) {
    p.fillRect(area, Qt::white);
    const int m = area.width() / 12;
    QFont f = p.font();
    f.setPixelSize(area.width() / 18);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor("#0e6b5c"));
    p.drawText(QRect(area.left() + m, area.top() + m, area.width() - 2 * m, area.height() / 8), Qt::AlignLeft | Qt::AlignVCenter,
               title);
    f.setBold(false);
    f.setPixelSize(area.width() / 30);
    p.setFont(f);
    p.setPen(QColor("#16211d"));
    const int top = area.top() + m + area.height() / 8;
    for (int line = 0; line < 10; ++line) {
        const int y = top + line * area.height() / 18;
        p.fillRect(QRect(area.left() + m, y, (area.width() - 2 * m) * (line % 3 == 2 ? 6 : 10) / 10, area.height() / 60),
                   QColor("#c9d3cf"));
    }
    p.drawText(QRect(area.left(), area.bottom() - m, area.width(), m / 2), Qt::AlignHCenter,
               QStringLiteral("%1").arg(n));
}
}  // namespace

std::string samplePdf(const std::string &title, int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromStdString(title));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        for (int n = 1; n <= pages; ++n) {
            if (n > 1) writer.newPage();
            drawPage(p, QRect(0, 0, writer.width(), writer.height()), QString::fromStdString(title), n);
        }
    }
    return bytes.toStdString();
}

std::string samplePagePng(const std::string &title, int n) {
    QImage img(595, 842, QImage::Format_RGB32);
    {
        QPainter p(&img);
        drawPage(p, img.rect(), QString::fromStdString(title), n);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes.toStdString();
}

}  // namespace devserver
