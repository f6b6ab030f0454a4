/*
 * Builds PDF and PNG files entirely in memory with Qt. Each writer paints into a QBuffer over a
 * QByteArray, and the bytes are copied out as a std::string once the writer is gone. samplePdf and
 * samplePagePng share drawPage, so a PNG page has the same layout as a page of the sample PDF.
 * sessionPdf instead fills a QTextDocument from session JSON, read through helpers that turn
 * missing or mistyped fields into empty values. It then prints that document, paginated, to A4.
 */
#include "samples.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <cmath>

namespace devserver {

namespace {
// Scales every measure from the area's size: the margin m is a twelfth of the width and the title
// font an eighteenth. For a 595-wide page that gives m = 49 and a 33 px title.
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
    // The page number is centred in a strip half a margin tall that starts one margin above the
    // bottom edge.
    p.drawText(QRect(area.left(), area.bottom() - m, area.width(), m / 2), Qt::AlignHCenter,
               QStringLiteral("%1").arg(n));
}
}  // namespace

// With pages <= 0 the loop draws nothing. At resolution 72 the writer's width and height are
// counted in points.
std::string samplePdf(const std::string &title, int pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer and painter live in this inner scope so the PDF is finished and flushed into
        // bytes before they are returned.
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromStdString(title));
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter p(&writer);
        for (int n = 1; n <= pages; ++n) {
            // The painter already opened the first page, so newPage is called only between pages.
            if (n > 1) writer.newPage();
            drawPage(p, QRect(0, 0, writer.width(), writer.height()), QString::fromStdString(title), n);
        }
    }
    return bytes.toStdString();
}

namespace {
using nlohmann::json;

// Strings come back as they are and numbers as their JSON text (3.5 gives "3.5"). A missing key,
// any other type, or a record that is not an object gives an empty string.
QString text(const json &record, const char *key) {
    // find is only valid on an object; otherwise end() serves as the not-found marker.
    const auto it = record.is_object() ? record.find(key) : record.end();
    if (it == record.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    if (it->is_number()) return QString::fromStdString(it->dump());
    return {};
}

// Returns the array itself, or one shared static empty array, so callers can test empty() and
// iterate without checks. The reference lives as long as record does.
const json &listIn(const json &record, const char *key) {
    static const json none = json::array();
    const auto it = record.is_object() ? record.find(key) : record.end();
    return it != record.end() && it->is_array() ? *it : none;
}

// Negatives clamp to 0 and the value is rounded to whole seconds. Hours appear only when nonzero:
// 3725.4 gives "1:02:05" and 65 gives "01:05".
QString clock(double seconds) {
    const long long s = std::llround(std::max(0.0, seconds));
    const long long h = s / 3600, m = s / 60 % 60, r = s % 60;
    return h ? QString::asprintf("%lld:%02lld:%02lld", h, m, r) : QString::asprintf("%02lld:%02lld", m, r);
}

// Summary, key points, sections, action items, quotes, transcript.
const char *const *headings(const std::string &lang) {
    static const char *en[] = {"Summary", "Key points", "Sections", "Action items", "Quotes", "Transcript"};
    static const char *th[] = {"สรุป", "ประเด็นสำคัญ", "หัวข้อ", "สิ่งที่ต้องทำ", "คำพูดเด่น", "บทถอดเสียง"};
    static const char *zh[] = {"摘要", "要点", "章节", "待办事项", "引述", "文字记录"};
    static const char *ja[] = {"要約", "要点", "セクション", "アクション項目", "引用", "文字起こし"};
    static const char *de[] = {"Zusammenfassung", "Kernpunkte", "Abschnitte", "Aufgaben", "Zitate", "Transkript"};
    // Only an exact code matches, so "th-TH" falls back to English. Every table has six entries,
    // which sessionPdf indexes 0 to 5.
    if (lang == "th") return th;
    if (lang == "zh") return zh;
    if (lang == "ja") return ja;
    if (lang == "de") return de;
    return en;
}
}  // namespace

// Each piece of text goes in as its own block through one cursor, and QTextDocument::print then
// paginates on A4 with 18 mm margins. Summary parts appear only when summary is an object and
// their list is non-empty; the transcript heading is always written.
std::string sessionPdf(const json &session, const json &summary, const json &segments, const std::string &lang) {
    const char *const *h = headings(lang);
    QTextDocument doc;
    doc.setDocumentMargin(0);
    QFont base = doc.defaultFont();
    base.setPointSizeF(10.5);
    doc.setDefaultFont(base);
    QTextCursor c(&doc);
    // Every text goes in as plain text: nothing a session holds is read as markup.
    bool first = true;
    // The first call reformats the document's existing empty block instead of inserting one, so
    // the text does not start with a blank line. Every later call appends a new block with the top
    // gap `above`.
    auto block = [&](const QString &t, double size, bool bold, const QColor &color = QColor("#16211d"), double above = 4) {
        QTextBlockFormat bf;
        bf.setTopMargin(above);
        QTextCharFormat cf;
        cf.setFontPointSize(size);
        cf.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        cf.setForeground(color);
        if (first) c.setBlockFormat(bf);
        else c.insertBlock(bf, cf);
        first = false;
        c.insertText(t, cf);
    };
    const QColor accent("#0e6b5c"), muted("#5b6b65");
    // Falls back to "Session" when the title is missing or empty. A gap of 0 keeps it at the very
    // top.
    block(text(session, "title").isEmpty() ? QStringLiteral("Session") : text(session, "title"), 20, true, accent, 0);
    QString meta = text(session, "speaker");
    // A missing or non-numeric duration counts as 0. The line reads "speaker · 12:34", or just the
    // time when there is no speaker.
    const double duration = session.is_object() && session.contains("durationSec") && session["durationSec"].is_number()
                                ? session["durationSec"].get<double>()
                                : 0;
    meta += (meta.isEmpty() ? QString() : QStringLiteral(" · ")) + clock(duration);
    block(meta, 10, false, muted);

    auto heading = [&](const char *t) { block(QString::fromUtf8(t), 14, true, accent, 14); };
    // Items that are not strings are shown as their JSON text, so 42 becomes "• 42".
    auto bullets = [&](const json &list) {
        for (const auto &v : list)
            block(QStringLiteral("• ") + (v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump())),
                  10.5, false);
    };
    if (summary.is_object()) {
        heading(h[0]);
        block(text(summary, "tldr"), 10.5, false);
        if (!listIn(summary, "points").empty()) {
            heading(h[1]);
            bullets(listIn(summary, "points"));
        }
        if (!listIn(summary, "sections").empty()) {
            heading(h[2]);
            for (const auto &sec : listIn(summary, "sections")) {
                const QString t = text(sec, "t");
                // Shows the label as "[t] title", for example "[04:10] Intro", or the bare title
                // when t is empty.
                block((t.isEmpty() ? QString() : "[" + t + "] ") + text(sec, "title"), 11.5, true, QColor("#16211d"), 8);
                bullets(listIn(sec, "bullets"));
            }
        }
        // The article has no heading of its own and follows the sections.
        if (!text(summary, "article").isEmpty()) block(text(summary, "article"), 10.5, false, QColor("#16211d"), 10);
        if (!listIn(summary, "todos").empty()) {
            heading(h[3]);
            for (const auto &todo : listIn(summary, "todos")) {
                // Only a literal JSON true counts as done; 1 or "yes" still shows an empty box.
                const bool done = todo.is_object() && todo.value("done", json(false)) == json(true);
                block(QString::fromUtf8(done ? "☑ " : "☐ ") + text(todo, "text"), 10.5, false);
            }
        }
        if (!listIn(summary, "quotes").empty()) {
            heading(h[4]);
            for (const auto &q : listIn(summary, "quotes")) {
                const QString t = text(q, "t");
                // Formats a quote as “text” — t, dropping the dash part when t is empty.
                block(QString::fromUtf8("“") + text(q, "text") + QString::fromUtf8("”") + (t.isEmpty() ? QString() : " — " + t),
                      10.5, false, muted);
            }
        }
    }
    heading(h[5]);
    // A segments value that is not an array counts as no segments. Segments with empty text are
    // skipped, and a missing startSec prints as [00:00].
    for (const auto &seg : segments.is_array() ? segments : json::array()) {
        const QString t = text(seg, "text");
        if (t.isEmpty()) continue;
        const double at = seg.is_object() && seg.contains("startSec") && seg["startSec"].is_number() ? seg["startSec"].get<double>() : 0;
        block("[" + clock(at) + "] " + t, 10, false, QColor("#16211d"), 2);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The scope ends the writer, which completes the PDF, before the bytes are read.
        QPdfWriter writer(&buffer);
        writer.setTitle(text(session, "title"));
        writer.setCreator(QStringLiteral("Tovimbra stand-in"));
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(18, 18, 18, 18), QPageLayout::Millimeter);
        doc.print(&writer);
    }
    return bytes.toStdString();
}

std::string samplePagePng(const std::string &title, int n) {
    // 595×842 pixels is A4 at 72 dpi, the same proportions as the PDF pages. n only changes the
    // printed page number.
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
