// Document kinds, icons, size texts and the addresses the preview opens.
#include <QScopeGuard>
#include <QtTest>

#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/documents/docfmt.h"
#include "platform/platform.h"
#include "support/fakes.h"

using docs::DocKind;

// Table-driven checks of the docs helpers: each _data slot lists rows, and its partner slot feeds
// every row to one helper and compares the returned text or flag.
class TstDocFmt : public QObject {
    Q_OBJECT
private slots:
    // The mime and name columns are QVariant so a row can leave a key out (an invalid QVariant) or
    // give a name that is not text (42). The rows show that the mime is matched as written
    // ("Application/PDF" falls to other) while the name's extension is matched in any case (A.PDF,
    // Q3.XLSX). The icon can follow the name even when the mime settled the kind: a word mime with
    // a pptx name gives slideshow.
    void kind_data() {
        QTest::addColumn<QVariant>("mime");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("icon");
        const QString word = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
        QTest::newRow("pdf mime") << QVariant("application/pdf") << QVariant("x") << "pdf" << "picture_as_pdf";
        QTest::newRow("PDF name, octet mime") << QVariant("application/octet-stream") << QVariant("A.PDF") << "pdf" << "picture_as_pdf";
        QTest::newRow("PDF mime in capitals") << QVariant("Application/PDF") << QVariant("report") << "other" << "insert_drive_file";
        QTest::newRow("image") << QVariant("image/png") << QVariant("a.bin") << "image" << "image";
        QTest::newRow("XLSX name") << QVariant("application/octet-stream") << QVariant("Q3.XLSX") << "office" << "table_chart";
        QTest::newRow("word mime, any name") << QVariant(word) << QVariant("notes") << "office" << "description";
        QTest::newRow("word mime, pptx name") << QVariant(word) << QVariant("deck.pptx") << "office" << "slideshow";
        QTest::newRow("ms-excel mime") << QVariant("application/vnd.ms-excel") << QVariant("t.csv") << "office" << "description";
        QTest::newRow("doc name") << QVariant() << QVariant("letter.doc") << "office" << "description";
        QTest::newRow("docm is not office") << QVariant() << QVariant("letter.docm") << "other" << "insert_drive_file";
        QTest::newRow("audio") << QVariant("audio/mpeg") << QVariant("talk.mp3") << "media" << "play_circle";
        QTest::newRow("video") << QVariant("video/mp4") << QVariant("clip") << "media" << "play_circle";
        QTest::newRow("nothing") << QVariant() << QVariant() << "other" << "insert_drive_file";
        QTest::newRow("name not text") << QVariant("text/plain") << QVariant(42) << "other" << "insert_drive_file";
    }
    // Only valid variants enter the record, so the "nothing" row passes an empty map rather than
    // keys holding null values.
    void kind() {
        QFETCH(QVariant, mime);
        QFETCH(QVariant, name);
        QFETCH(QString, kind);
        QFETCH(QString, icon);
        QVariantMap r;
        if (mime.isValid()) r["mime"] = mime;
        if (name.isValid()) r["name"] = name;
        QCOMPARE(docs::kindName(docs::docKind(r)), kind);
        QCOMPARE(docs::docIcon(r).icon, icon);
    }

    // One colour per kind: pdf live, image and office info, media accent, anything else (a zip
    // here) muted.
    void iconColours() {
        QCOMPARE(docs::docIcon({{"mime", "application/pdf"}}).color, "live");
        QCOMPARE(docs::docIcon({{"mime", "image/jpeg"}}).color, "info");
        QCOMPARE(docs::docIcon({{"name", "a.ppt"}}).color, "info");
        QCOMPARE(docs::docIcon({{"mime", "audio/ogg"}}).color, "accent");
        QCOMPARE(docs::docIcon({{"name", "a.zip"}}).color, "muted");
    }

    // Below 1048576 bytes the text is whole KB rounded up (1 gives 1 KB, 1025 gives 2 KB, 1048575
    // gives 1024 KB, and zero stays 0 KB); from 1048576 on it is MB with one decimal.
    void size_data() {
        QTest::addColumn<double>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0.0 << "0 KB";
        QTest::newRow("1") << 1.0 << "1 KB";
        QTest::newRow("1023") << 1023.0 << "1 KB";
        QTest::newRow("1025") << 1025.0 << "2 KB";
        QTest::newRow("fraction") << 1024.5 << "2 KB";
        QTest::newRow("just below a MB") << 1048575.0 << "1024 KB";
        QTest::newRow("1 MB") << 1048576.0 << "1.0 MB";
        QTest::newRow("1.5 MB") << 1572864.0 << "1.5 MB";
        // 1.25 and 1.75 MB: halves go away from zero, not to even.
        QTest::newRow("1.25 MB") << 1310720.0 << "1.3 MB";
        QTest::newRow("1.75 MB") << 1835008.0 << "1.8 MB";
        // NaN gives the same text as zero bytes.
        QTest::newRow("not a number") << std::nan("") << "0 KB";
    }
    void size() {
        QFETCH(double, bytes);
        QFETCH(QString, text);
        QCOMPARE(docs::fmtSize(bytes), text);
    }

    // The whole source address goes into src percent-encoded, including ':', '/', '?', '=', '&',
    // the space (%20) and the UTF-8 bytes of 'ä' (%C3%A4), while ! * ' ( ) ~ stay as written.
    void officeViewer() {
        QCOMPARE(docs::officeViewerUrl("https://h.example/f/a b.docx?x=1&y=ä!*'()~"),
                 QString::fromLatin1(docs::kOfficeViewerBase) +
                     "/op/embed.aspx?src=https%3A%2F%2Fh.example%2Ff%2Fa%20b.docx%3Fx%3D1%26y%3D%C3%A4!*'()~");
    }

    // download=1 is joined with '&' when a query exists and '?' otherwise, and always lands before
    // a fragment.
    void download_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("marked");
        QTest::newRow("with a query") << "https://h/f?sig=1" << "https://h/f?sig=1&download=1";
        QTest::newRow("without a query") << "https://h/f/a.mp3" << "https://h/f/a.mp3?download=1";
        QTest::newRow("with a fragment") << "https://h/f#p" << "https://h/f?download=1#p";
    }
    void download() {
        QFETCH(QString, address);
        QFETCH(QString, marked);
        QCOMPARE(docs::downloadUrl(address), marked);
    }

    void webAddress_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://example.org/a" << true;
        QTest::newRow("HTTP capitals") << "HTTP://example.org" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("custom scheme") << "quennet://x" << false;
        QTest::newRow("no host") << "https:///x" << false;
        QTest::newRow("empty") << "" << false;
    }
    void webAddress() {
        QFETCH(QString, address);
        QFETCH(bool, web);
        QCOMPARE(docs::isWebAddress(address), web);
    }

    // "Open in the browser" hands the address over; when nothing takes it, the window says so.
    void openingOutsideSaysWhenItFails_data() {
        QTest::addColumn<int>("opener");  // 0: none installed, 1: refuses, 2: opens
        QTest::addColumn<bool>("notice");
        QTest::newRow("no browser facility") << 0 << true;
        QTest::newRow("no browser found") << 1 << true;
        QTest::newRow("opened") << 2 << false;
    }
    // Row 0 installs no UrlOpener at all, row 1 installs one whose result is false, and row 2 one
    // that reports success. The scope guard uninstalls it even when a failed check leaves the slot
    // early.
    void openingOutsideSaysWhenItFails() {
        QFETCH(int, opener);
        QFETCH(bool, notice);
        auto fake = std::make_shared<fakes::UrlOpener>();
        fake->result = opener == 2;
        if (opener > 0) plat::Platform::i().install<plat::UrlOpener>(fake);
        const auto back = qScopeGuard([] { plat::Platform::i().uninstall<plat::UrlOpener>(); });
        // A toast left by an earlier row would otherwise pass the notice check.
        Toast::i().hide();
        DocFmt().openExternal("https://example.org/agenda.pdf");
        // QTRY_COMPARE lets the hand-over arrive after openExternal returns.
        if (opener > 0) QTRY_COMPARE(fake->opened, QList<QUrl>{QUrl("https://example.org/agenda.pdf")});
        if (notice) {
            QTRY_VERIFY(Toast::i().showing());
            QVERIFY(Toast::i().error());
            QCOMPARE(Toast::i().text(), tx("open_browser_failed"));
        } else {
            // Running the pending events gives a queued toast its chance to show before the check
            // that none did.
            QCoreApplication::processEvents();
            QVERIFY(!Toast::i().showing());
        }
        // Not a web address: nothing is handed over, nothing said.
        Toast::i().hide();
        // In rows 1 and 2 the fake is still installed here, so the check covers a refusal to hand
        // the address over, not merely the lack of an opener.
        DocFmt().openExternal("file:///etc/passwd");
        QCoreApplication::processEvents();
        QVERIFY(!Toast::i().showing());
    }
};

QTEST_GUILESS_MAIN(TstDocFmt)
#include "tst_docfmt.moc"
