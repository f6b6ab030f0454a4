#pragma once
// Small PDFs that cost the reader much: content streams of a million drawing operations
// (deflated to a few kilobytes), pages that share one such stream, a page a million points
// across. Written with a correct cross-reference table, so the library opens them at once
// and the cost lies in what the pages draw.
#include <QByteArray>
#include <QList>

namespace hostilepdf {

// The objects 1..n as given ("<<...>>" or a stream), object 1 the catalogue.
inline QByteArray file(const QList<QByteArray> &objects) {
    QByteArray out = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        offsets << out.size();
        out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<</Size " + QByteArray::number(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// A deflated stream object.
inline QByteArray stream(const QByteArray &content) {
    const QByteArray packed = qCompress(content, 9).mid(4);  // the zlib stream without Qt's length
    return "<</Length " + QByteArray::number(packed.size()) + "/Filter/FlateDecode>>stream\n" + packed + "\nendstream";
}

// `pages` pages of width x height points, all drawing the one content stream.
inline QByteArray sharedContent(const QByteArray &content, int pages, double width = 612, double height = 792) {
    QList<QByteArray> objects{"<</Type/Catalog/Pages 2 0 R>>", {}};
    QByteArray kids;
    const int contentObj = 3 + pages, fontObj = 4 + pages;
    for (int i = 0; i < pages; ++i) {
        kids += QByteArray::number(3 + i) + " 0 R ";
        objects << "<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + QByteArray::number(width) + " " + QByteArray::number(height) +
                       "]/Resources<</Font<</F1 " + QByteArray::number(fontObj) + " 0 R>>>>/Contents " +
                       QByteArray::number(contentObj) + " 0 R>>";
    }
    objects[1] = "<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(pages) + ">>";
    objects << stream(content) << "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>";
    return file(objects);
}

// A million tiny filled rectangles.
inline QByteArray manyRects(int pages = 1) { return sharedContent(QByteArray("0 0 1 1 re f\n").repeated(1000000), pages); }

// A million shown strings in one text object: finding a page's web links reads every one
// (the library's cost there grows faster than the count).
inline QByteArray manyStrings(int pages = 1, double height = 792) {
    return sharedContent("BT /F1 1 Tf " + QByteArray("(ab) Tj\n").repeated(1000000) + "ET\n", pages, 612, height);
}

// One page a million points square, filled.
inline QByteArray hugePage() { return sharedContent("0 0 1 rg 0 0 1000000 1000000 re f\n", 1, 1000000, 1000000); }

}  // namespace hostilepdf
