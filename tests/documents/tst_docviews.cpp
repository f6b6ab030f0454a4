// The preview and the document panel as views, offscreen: a real PDF rendered by the PDF
// view, the protected view in the preview's place, the addresses the buttons open, and the
// panel's tiles.
#include <QtTest>
#include <QQuickView>
#include <QScopeGuard>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/theme.h"
#include "app/documents/docpreview.h"
#include "app/documents/pdfcheck.h"
#include "platform/platform.h"
#include "documents/hostilepdf.h"
#include "samples.h"
#include "support/fakes.h"
#include "support/memory.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

// Each test runs against a local loopback server that init starts and signs in, with a fake
// UrlOpener installed so every address a view hands out is recorded in opener->opened instead of
// reaching a browser; cleanup removes both.
class TstDocViews : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    // Shared with the tests so they can read what was opened and, as systemProgramFailures does,
    // set whether opening succeeds.
    std::shared_ptr<fakes::UrlOpener> opener;

    static std::unique_ptr<QQuickView> view(const QString &qml, const QVariantMap &props) {
        return testenv::showView(qml, props);
    }
    // Clicks the item's centre, mapped into scene coordinates because the mouse event goes to the
    // window.
    static void click(QQuickView &v, QQuickItem *item) {
        QTest::mouseClick(&v, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // The loopback server's origin, which relative record addresses such as "/files/talk.mp3"
    // resolve against.
    QString origin() const { return QString::fromStdString(lb.srv->origin()); }

private slots:
    // Fonts are loaded and animation turned off once for all tests, so layouts and timings don't
    // wait on transitions.
    void initTestCase() {
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        Theme::i().setAnimated(false);
    }
    void init() {
        lb.start();
        lb.signIn();
        opener = std::make_shared<fakes::UrlOpener>();
        plat::Platform::i().install<plat::UrlOpener>(opener);
    }
    void cleanup() {
        plat::Platform::i().uninstall<plat::UrlOpener>();
        lb.stop();
    }

    // Downloaded plainly into a private file, then drawn by the PDF view.
    void pdfRenders() {
        Response pdf;
        pdf.headers.emplace_back("Content-Type", "application/pdf");
        pdf.body = devserver::samplePdf("Agenda", 3);
        lb.srv->on("GET", "/files/a", pdf);
        auto v = view("DocPreviewScreen",
                      {{"record", QVariantMap{{"url", "/files/a?sig=9"}, {"name", "Agenda"}, {"mime", "application/pdf"}}}});
        auto *st = v->rootObject()->property("previewState").value<DocPreviewState *>();
        QVERIFY(st);
        // The local file stays empty until the download has finished and been written.
        QTRY_VERIFY(!st->localFile().isEmpty());
        const QString path = st->localFile().toLocalFile();
        QCOMPARE(QFileInfo(path).fileName(), "preview.pdf");
        // Group and other must not be able to read the file, and others must neither list nor
        // enter its folder.
        QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & (QFileDevice::ExeOther | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QQuickItem *pdfView = nullptr;
        QTRY_VERIFY((pdfView = testenv::findVisible(v->contentItem(), "pdfView")));
        QCOMPARE(pdfView->property("count").toInt(), 3);
        QQuickItem *drawn = nullptr;
        QTRY_VERIFY((drawn = testenv::findVisible(pdfView, "pdfPageImage")) &&
                    drawn->property("status").toInt() == int(PdfPaper::Ready));
        // Although lb is signed in, the file fetch must carry neither the Authorization nor the
        // X-Timezone header.
        const auto req = lb.srv->last();
        QCOMPARE(req.target, "/files/a?sig=9");
        QVERIFY(!req.header("Authorization"));
        QVERIFY(!req.header("X-Timezone"));
        v.reset();
        QVERIFY(!QFile::exists(path));  // the private copy goes with the page
    }

    // A 404 with a JSON body must end in the failure panel, not an empty PDF view.
    void brokenPdfIsReported() {
        lb.srv->on("GET", "/files/b", Response::json(404, "{}"));
        auto v = view("DocPreviewScreen", {{"record", QVariantMap{{"url", "/files/b"}, {"name", "b.pdf"}}}});
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "pdfFailed"));
    }

    // Walks the whole tree, root included. QQuickItem::isVisible reports effective visibility, so
    // items under a hidden parent are walked yet never collected.
    static QList<QQuickItem *> visibleAll(QQuickItem *root, const QString &name) {
        QList<QQuickItem *> out;
        if (root->isVisible() && root->objectName() == name) out << root;
        for (QQuickItem *c : root->childItems()) out << visibleAll(c, name);
        return out;
    }
    // A missing fixture yields an empty body rather than a failed test at this point.
    static QByteArray fixture(const char *name) {
        QFile f(QStringLiteral(TOVIMBRA_SOURCE_DIR "/tests/documents/fixtures/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<QQuickView> previewOf(const char *fixtureName) { return previewOfBytes(fixture(fixtureName)); }
    // Serves the given bytes as application/pdf at /files/f and opens the preview on that address.
    std::unique_ptr<QQuickView> previewOfBytes(const QByteArray &body) {
        Response pdf;
        pdf.headers.emplace_back("Content-Type", "application/pdf");
        pdf.body = body.toStdString();
        lb.srv->on("GET", "/files/f", pdf);
        return view("DocPreviewScreen", {{"record", QVariantMap{{"url", "/files/f"}, {"name", "f.pdf"}, {"mime", "application/pdf"}}}});
    }

    // A page tree that contains itself (and claims a million pages): the failure panel, while
    // the interface thread keeps turning.
    void hostilePdfFailsWithoutFreezing() {
        // A 10 ms timer records the largest gap between its timeouts in worst; a gap near 1500 ms
        // means the event loop was blocked that long, which the check below rejects.
        QElapsedTimer clock;
        qint64 last = 0, worst = 0;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        beat.start();
        auto v = previewOf("looping-pages.pdf");
        QTRY_VERIFY_WITH_TIMEOUT(testenv::findVisible(v->contentItem(), "pdfFailed"), 20000);
        // The 300 ms spin after the panel appears still feeds the heartbeat, so a stall that
        // begins after the failure shows up in worst too.
        testenv::spin(300);  // nothing keeps drawing or blocking after the panel shows
        QVERIFY2(worst < 1500, qPrintable(QStringLiteral("the interface thread stood still for %1 ms").arg(worst)));
        QVERIFY(!testenv::findVisible(v->contentItem(), "pdfView"));
    }

    // Pages that keep the library busy: each fails in its place once over its time limit
    // (shortened here), pages that draw at once still draw, and the interface thread never
    // waits for the library.
    void slowPagesFailAlone_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QList<int>>("expected");
        // 1,000,000 copies of a one-pixel filled rectangle, so 13 MB of content that deflates to
        // very little.
        const QByteArray rects = QByteArray("0 0 1 1 re f\n").repeated(1000000);
        // Page 1 a link and a line of text, page 2 the million rectangles.
        const QByteArray mixed = hostilepdf::file({
            "<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 300]/Resources<</Font<</F1 7 0 R>>>>/Contents 5 0 R/Annots[8 0 R]>>",
            "<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 300]/Contents 6 0 R>>",
            hostilepdf::stream("BT /F1 24 Tf 72 200 Td (Agenda) Tj ET"), hostilepdf::stream(rects),
            "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
            "<</Type/Annot/Subtype/Link/Rect[60 180 360 240]/Border[0 0 0]/A<</S/URI/URI(https://example.org/agenda)>>>>"});
        // Expected statuses are given in page order; a page that draws must stay Ready even when
        // the next one fails.
        QTest::newRow("a slow page after one that draws") << mixed << QList<int>{PdfPaper::Ready, PdfPaper::Failed};
        QTest::newRow("pages sharing one slow stream")
            << hostilepdf::sharedContent(rects, 2, 612, 300) << QList<int>{PdfPaper::Failed, PdfPaper::Failed};
    }
    void slowPagesFailAlone() {
        QFETCH(QByteArray, body);
        QFETCH(QList<int>, expected);
        // The limit is shortened to 1500 ms for this test; the guard puts back 4000 when the slot
        // returns, whether it passes or fails.
        PdfReader::setDefaultTimeLimit(1500);
        auto restore = qScopeGuard([] { PdfReader::setDefaultTimeLimit(4000); });
        QElapsedTimer clock;
        qint64 last = 0, worst = 0;
        QTimer beat;
        beat.setInterval(10);
        QObject::connect(&beat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        beat.start();
        auto v = previewOfBytes(body);
        QList<QQuickItem *> pages;
        // Waits until as many page images are visible as the row expects statuses.
        QTRY_COMPARE((pages = visibleAll(v->contentItem(), "pdfPageImage")).size(), expected.size());
        // Sorting by the page property puts the statuses in page order, whatever order the items
        // sit in.
        std::sort(pages.begin(), pages.end(), [](QQuickItem *a, QQuickItem *b) { return a->property("page").toInt() < b->property("page").toInt(); });
        for (qsizetype i = 0; i < pages.size(); ++i)
            QTRY_VERIFY_WITH_TIMEOUT(pages[i]->property("status").toInt() != PdfPaper::Loading, 30000);
        QList<int> got;
        for (QQuickItem *p : pages) got << p->property("status").toInt();
        QCOMPARE(got, expected);
        // Each failed page shows its own failure item, so the count of those equals the number of
        // Failed entries.
        QCOMPARE(visibleAll(v->contentItem(), "pdfPageFailed").size(), expected.count(int(PdfPaper::Failed)));
        // When page 1 draws, its link annotation must appear as a pdfLink beside the image under
        // the same parent.
        if (expected[0] == PdfPaper::Ready) QCOMPARE(visibleAll(pages[0]->parentItem(), "pdfLink").size(), 1);
        QVERIFY2(worst < 1500, qPrintable(QStringLiteral("the interface thread stood still for %1 ms").arg(worst)));
        v.reset();
        // The library finishes the slow page unseen: the next test starts once it is free.
        QTemporaryFile small;
        QVERIFY(small.open());
        small.write(QByteArray::fromStdString(devserver::samplePdf("A", 1)));
        small.flush();
        // checkPdf on a small one-page file is run with a 120 s allowance so that it waits for the
        // library to be free of the slow page, and it must succeed.
        QVERIFY(run(docs::checkPdf(small.fileName(), {10, std::chrono::milliseconds(120000)})).ok);
    }

    // A page a million points across, or a million tall, is drawn into an image of a bounded
    // number of pixels, whatever its size in points.
    void hugePagesStayWithinPixels_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("a million points square") << 1e6 << 1e6;
        QTest::newRow("a million points tall") << 1000.0 << 1e6;
    }
    void hugePagesStayWithinPixels() {
        QFETCH(double, width);
        QFETCH(double, height);
        // Memory before the preview. When the peak can be reset, VmHWM afterwards measures the
        // highest point during drawing; otherwise only VmRSS at the end is compared.
        const long before = testenv::statusKb("VmRSS:");
        const bool peakReset = testenv::resetPeak();
        auto v = previewOfBytes(hostilepdf::sharedContent("0 0 1 rg 0 0 1000000 1000000 re f\n", 1, width, height));
        QQuickItem *page = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((page = testenv::findVisible(v->contentItem(), "pdfPageImage")) &&
                                     page->property("status").toInt() == PdfPaper::Ready, 20000);
        const QSize image = page->property("imageSize").toSize();
        // The pixel count is multiplied in 64 bits so a large image cannot overflow the product.
        QVERIFY2(qint64(image.width()) * image.height() <= docs::kMaxPagePixels, qPrintable(QStringLiteral("%1 x %2").arg(image.width()).arg(image.height())));
        QVERIFY(image.width() <= docs::kMaxPageSide && image.height() <= docs::kMaxPageSide);
        // The same shape as the page drawn.
        QVERIFY2(qAbs(double(image.width()) / image.height() - page->width() / page->height()) < 0.02 + 1.0 / image.height(),
                 qPrintable(QStringLiteral("%1 x %2 for %3 x %4").arg(image.width()).arg(image.height()).arg(page->width()).arg(page->height())));
        const long grew = (peakReset ? testenv::statusKb("VmHWM:") : testenv::statusKb("VmRSS:")) - before;
        // 400 * 1024 KB is 400 MB of growth at most.
        QVERIFY2(grew < 400 * 1024, qPrintable(QStringLiteral("grew by %1 MB").arg(grew / 1024)));
    }

    // Links inside a document: file: does nothing at all; https: is opened only once the user
    // confirmed the address shown.
    void pdfLinksAskFirst() {
        auto v = previewOf("links.pdf");
        QList<QQuickItem *> links;
        QTRY_COMPARE((links = visibleAll(v->contentItem(), "pdfLink")).size(), 2);
        // Sorted top to bottom in the scene, the fixture's file: link comes first and its https:
        // link second.
        std::sort(links.begin(), links.end(), [](QQuickItem *a, QQuickItem *b) { return a->mapToScene({}).y() < b->mapToScene({}).y(); });
        QCOMPARE(links[0]->property("url").toUrl(), QUrl("file:///etc/passwd"));
        click(*v, links[0]);
        // The 300 ms spin gives a dialog or an open the time to appear before the checks that
        // neither did.
        testenv::spin(300);
        QVERIFY(!testenv::findVisible(v->contentItem(), "confirmDialog"));
        QVERIFY(opener->opened.isEmpty());

        click(*v, links[1]);
        QQuickItem *text = nullptr;
        QTRY_VERIFY((text = testenv::findVisible(v->contentItem(), "confirmText")));
        QCOMPARE(text->property("text").toString(), "https://example.org/agenda");
        QVERIFY(opener->opened.isEmpty());
        QQuickItem *yes = testenv::findVisible(v->contentItem(), "confirmButton");
        QVERIFY(yes);
        // The click waits until the button is enabled and the dialog reports itself opened, so it
        // is not lost to an unfinished opening.
        QTRY_VERIFY(yes->isEnabled() && v->contentItem()->findChild<QObject *>("confirmDialog")->property("opened").toBool());
        click(*v, yes);
        QTRY_COMPARE(opener->opened, QList<QUrl>{QUrl("https://example.org/agenda")});
    }

    void protectedInPlace_data() {
        QTest::addColumn<QVariantMap>("record");
        QTest::addColumn<bool>("systemViewer");
        // A view-only record with a real url, mime and name; the other rows lack a url or have an
        // empty one.
        const QVariantMap viewOnly{{"viewOnly", true}, {"url", "/files/x"}, {"name", "x.pdf"}, {"mime", "application/pdf"}};
        QTest::newRow("view-only with a url") << viewOnly << false;
        QTest::newRow("no url") << QVariantMap{{"viewOnly", false}, {"name", "x.pdf"}} << false;
        QTest::newRow("empty url") << QVariantMap{{"url", ""}, {"name", "x.pdf"}} << false;
        // Never handed to the default PDF program either.
        QTest::newRow("view-only, system viewer") << viewOnly << true;
    }
    void protectedInPlace() {
        QFETCH(QVariantMap, record);
        QFETCH(bool, systemViewer);
        // setSystemViewers is static and outlives the view, so the guard sets it back to false.
        DocPreviewState::setSystemViewers(systemViewer);
        auto restore = qScopeGuard([] { DocPreviewState::setSystemViewers(false); });
        auto v = view("DocPreviewScreen", {{"record", record}});
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "SecureDocScreen"));
        QVERIFY(!testenv::findVisible(v->contentItem(), "externalButton"));
        QVERIFY(!testenv::findVisible(v->contentItem(), "pdfView"));
        auto *st = v->rootObject()->property("previewState").value<DocPreviewState *>();
        QVERIFY(st);
        // Asking to open again must neither hand anything to the opener nor fetch the file.
        st->openAgain();
        testenv::spin(300);
        QVERIFY(opener->opened.isEmpty());
        // rfind with position 0 is a starts-with test: no request path may begin with /files/.
        for (const auto &r : lb.srv->requests()) QVERIFY(r.path.rfind("/files/", 0) != 0);  // the file is never fetched
    }

    // Without the PDF view: the downloaded bytes in a private file that stays while the other
    // program may read it, only that file's address to the default program, the line saying
    // so, and the button that opens it again.
    void pdfGoesToTheSystemProgram() {
        DocPreviewState::setSystemViewers(true);
        auto restore = qScopeGuard([] { DocPreviewState::setSystemViewers(false); });
        Response pdf;
        pdf.headers.emplace_back("Content-Type", "application/pdf");
        pdf.body = devserver::samplePdf("Agenda", 2);
        lb.srv->on("GET", "/files/a", pdf);
        auto v = view("DocPreviewScreen",
                      {{"record", QVariantMap{{"url", "/files/a?sig=9"}, {"name", "../Agenda"}, {"mime", "application/pdf"}}}});
        QQuickItem *note = nullptr;
        QTRY_VERIFY((note = testenv::findVisible(v->contentItem(), "pdfOutsideNote")));
        QCOMPARE(note->property("text").toString(), I18n::instance().t("pdf_opened_outside"));
        // The first showing hands over exactly one address, and it must be a local file holding
        // the downloaded bytes.
        QCOMPARE(opener->opened.size(), 1);
        const QUrl file = opener->opened.at(0);
        QVERIFY2(file.isLocalFile(), qPrintable(file.toString()));
        QFile copy(file.toLocalFile());
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray::fromStdString(pdf.body));
        QVERIFY(!QFileInfo(copy).fileName().contains("Agenda"));
        QCOMPARE(copy.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(copy).path()).permissions() & (QFileDevice::ExeOther | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
        QVERIFY(!testenv::findVisible(v->contentItem(), "pdfView"));
        const auto req = lb.srv->last();
        QCOMPARE(req.target, "/files/a?sig=9");
        QVERIFY(!req.header("Authorization"));

        QQuickItem *again = testenv::findVisible(v->contentItem(), "pdfOpenAgain");
        QVERIFY(again);
        // The request count before reopening; a reopen of a copy that still exists adds no
        // request.
        const size_t fetched = lb.srv->requests().size();
        // The button has the keyboard focus: Enter opens the copy again.
        v->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(v.get()));
        v->rootObject()->forceActiveFocus();  // as the navigation stack does for the page it shows
        QTRY_VERIFY(again->hasActiveFocus());
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_COMPARE(opener->opened.size(), 2);
        QCOMPARE(opener->opened.at(1), file);
        // The second open reuses the same copy, so the server sees no new request.
        QCOMPARE(lb.srv->requests().size(), fetched);
        // A copy that is gone (removed by hand, say) is fetched once more.
        copy.close();
        QVERIFY(QFile::remove(file.toLocalFile()));
        click(*v, again);
        QTRY_COMPARE(opener->opened.size(), 3);
        // With the copy removed, the button fetches once more and hands over a new file address.
        QVERIFY(opener->opened.at(2) != file);
        QCOMPARE(lb.srv->requests().size(), fetched + 1);
        v.reset();
        // Unlike the PDF view's copy in pdfRenders, this copy stays after the page goes, because
        // the other program may still be reading it.
        QVERIFY(QFile::exists(opener->opened.at(2).toLocalFile()));
    }

    // A body that is no PDF goes nowhere; with no program for PDFs the line says so.
    void systemProgramFailures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("openerWorks");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("opened");
        // HTML served as c.pdf must show the failure panel and open nothing; a real PDF with an
        // opener that refuses still hands over one address but shows the no-program line.
        QTest::newRow("not a PDF") << QByteArray("<html><script>x()</script></html>") << true << "pdfFailed" << 0;
        QTest::newRow("no PDF program") << QByteArray::fromStdString(devserver::samplePdf("A", 1)) << false << "pdfOutsideNote" << 1;
    }
    void systemProgramFailures() {
        QFETCH(QByteArray, body);
        QFETCH(bool, openerWorks);
        QFETCH(QString, shown);
        QFETCH(int, opened);
        DocPreviewState::setSystemViewers(true);
        auto restore = qScopeGuard([] { DocPreviewState::setSystemViewers(false); });
        opener->result = openerWorks;
        Response r;
        // The response has no Content-Type and the record no mime, so only the name and the body
        // decide.
        r.body = body.toStdString();
        lb.srv->on("GET", "/files/c", r);
        auto v = view("DocPreviewScreen", {{"record", QVariantMap{{"url", "/files/c"}, {"name", "c.pdf"}}}});
        QQuickItem *item = nullptr;
        QTRY_VERIFY((item = testenv::findVisible(v->contentItem(), shown)));
        // The 200 ms spin lets a late open be counted before the comparison.
        testenv::spin(200);
        QCOMPARE(opener->opened.size(), opened);
        if (!openerWorks) QCOMPARE(item->property("text").toString(), I18n::instance().t("pdf_no_program"));
    }

    // Audio: no preview; the body's button downloads, the bar's buttons open the address and
    // its source.
    void mediaOpensAddresses() {
        // A record with both a file url and a web sourceUrl; audio gets no preview, only buttons.
        auto v = view("DocPreviewScreen", {{"record", QVariantMap{{"url", "/files/talk.mp3"}, {"name", "talk.mp3"},
                                                                    {"mime", "audio/mpeg"}, {"sourceUrl", "https://src.example/t"}}}});
        QQuickItem *source = nullptr, *external = nullptr, *none = nullptr;
        QTRY_VERIFY((none = testenv::findVisible(v->contentItem(), "noPreview")));
        QVERIFY((source = testenv::findVisible(v->contentItem(), "sourceButton")));
        QVERIFY((external = testenv::findVisible(v->contentItem(), "externalButton")));
        QVERIFY(source->x() < external->x());
        click(*v, source);
        click(*v, external);
        // Calling actionClicked on the noPreview item acts as the body's download button.
        QMetaObject::invokeMethod(none, "actionClicked");
        // The three opens arrive in click order: the source address, the file's absolute address,
        // then that address with download=1.
        QTRY_COMPARE(opener->opened.size(), 3);
        QCOMPARE(opener->opened, (QList<QUrl>{QUrl("https://src.example/t"), QUrl(origin() + "/files/talk.mp3"),
                                              QUrl(origin() + "/files/talk.mp3?download=1")}));
    }

    // A javascript: source is not a web address, so its button is left out while the external
    // button still shows.
    void sourceOnlyWhenWeb() {
        auto v = view("DocPreviewScreen", {{"record", QVariantMap{{"url", "/files/z"}, {"name", "z.zip"},
                                                                    {"sourceUrl", "javascript:alert(1)"}}}});
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "externalButton"));
        QVERIFY(!testenv::findVisible(v->contentItem(), "sourceButton"));
    }

    // The xlsx name alone picks the office path; the viewer gets the absolute file address, query
    // included, fully percent-encoded into src.
    void officeOpensViewer() {
        auto v = view("DocPreviewScreen", {{"record", QVariantMap{{"url", "/files/q.xlsx?s=1"}, {"name", "q.xlsx"}}}});
        QQuickItem *open = nullptr;
        QTRY_VERIFY((open = testenv::findVisible(v->contentItem(), "openInBrowser")));
        click(*v, open);
        QTRY_COMPARE(opener->opened.size(), 1);
        QCOMPARE(opener->opened.at(0).toString(QUrl::FullyEncoded),
                 QStringLiteral("https://view.officeapps.live.com/op/embed.aspx?src=") +
                     QUrl::toPercentEncoding(origin() + "/files/q.xlsx?s=1"));
    }

    // The panel: read-only shows only the list; a failed thumbnail leaves the kind's icon; the
    // meta line of an imported document.
    void panelTiles_data() {
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("editable") << false;
        QTest::newRow("read-only") << true;
    }
    // d1 has no size and a thumbnail address that answers 404; d2 is 1 MB imported from a link.
    void panelTiles() {
        QFETCH(bool, readOnly);
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[
            {"id":"d1","name":"photo.png","mime":"image/png","url":"/files/missing.png","source":"upload"},
            {"id":"d2","name":"Spec.pdf","mime":"application/pdf","size":1048576,"source":"url","createdAt":"2026-03-04T10:00:00Z"}]})"));
        lb.srv->on("GET", "/files/missing.png", Response::json(404, "{}"));
        auto v = view("EventDocs", {{"eventId", "e1"}, {"readOnly", readOnly}});
        QQuickItem *list = nullptr;
        QTRY_VERIFY((list = testenv::findVisible(v->contentItem(), "docList")));
        QTRY_COMPARE(list->property("count").toInt(), 2);
        // Read-only hides the audience card, the upload tile and the delete buttons; the list
        // shows either way.
        QCOMPARE(bool(testenv::findVisible(v->contentItem(), "audienceCard")), !readOnly);
        QCOMPARE(bool(testenv::findVisible(v->contentItem(), "uploadTile")), !readOnly);
        QCOMPARE(bool(testenv::findVisible(v->contentItem(), "deleteDoc")), !readOnly);
        QList<QQuickItem *> tiles;
        // Tiles are children of the ListView's contentItem, whose order need not match the list,
        // hence the sort by y.
        for (QQuickItem *child : list->property("contentItem").value<QQuickItem *>()->childItems())
            if (child->objectName() == "docTile") tiles << child;
        QCOMPARE(tiles.size(), 2);
        std::sort(tiles.begin(), tiles.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        // The failed thumbnail fetch must have been made before the tile is checked for falling
        // back to the kind's icon.
        QTRY_COMPARE(lb.srv->requests().back().path, "/files/missing.png");
        QTRY_VERIFY(testenv::findVisible(tiles[0], "kindIcon"));
        QVERIFY(!testenv::findVisible(tiles[0], "thumbImage"));
        // No size given: none shown (not "0 KB").
        QCOMPARE(testenv::findVisible(tiles[0], "docMeta")->property("text").toString(), "");
        QCOMPARE(testenv::findVisible(tiles[1], "docMeta")->property("text").toString(),
                 "1.0 MB · " + EventFmtDate("2026-03-04T10:00:00Z") + " · from a link");

        // A click, or Enter on the current tile, opens the preview with the record.
        QObject stack;
        // Attaching a plain object as the stack lets pushRequested fire; the spy records each
        // push's page name and properties.
        Navigator::i().attach(&stack);
        QSignalSpy pushes(&Navigator::i(), &Navigator::pushRequested);
        // The click opens d2; Enter then opens d1 as the current index 0.
        click(*v, testenv::findVisible(tiles[1], "docName"));
        list->forceActiveFocus();
        list->setProperty("currentIndex", 0);
        QTest::keyClick(v.get(), Qt::Key_Return);
        Navigator::i().detach(&stack);
        QCOMPARE(pushes.size(), 2);
        QCOMPARE(pushes[0][0].toString(), "DocPreviewScreen");
        QCOMPARE(pushes[0][1].toMap().value("record").toMap().value("id").toString(), "d2");
        QCOMPARE(pushes[1][1].toMap().value("record").toMap().value("id").toString(), "d1");
    }

    // A link the backend could not fetch comes back in the dialog with the reason, so the
    // typed address is not lost; Cancel there closes it for good.
    void linkDialogKeepsARefusedAddress() {
        // Every import POST answers 422 with fetch_failed, and the list starts empty.
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        lb.srv->on("POST", "/api/docs/import", Response::json(422, R"({"error":"fetch_failed"})"));
        auto v = view("EventDocs", {{"eventId", "e1"}});
        auto *dlg = v->rootObject()->findChild<QObject *>("docLinkDialog");
        QVERIFY(dlg);
        QMetaObject::invokeMethod(dlg, "open");
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = testenv::findVisible(v->contentItem(), "linkField")) && field->hasActiveFocus());
        const QString link = "https://example.org/private/report.pdf";
        // Each character is typed through toLatin1, which suits this address because it is plain
        // ASCII.
        for (const QChar c : link) QTest::keyClick(v.get(), c.toLatin1());
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_COMPARE(int(lb.srv->requests("POST", "/api/docs/import").size()), 1);
        QQuickItem *error = nullptr;
        QTRY_VERIFY((error = testenv::findVisible(v->contentItem(), "linkError")));
        QCOMPARE(error->property("text").toString(), I18n::instance().t("err_fetch_failed"));
        // After the refusal the dialog stays open with the typed address, the reason shown and the
        // focus still in the field.
        QVERIFY(dlg->property("visible").toBool());
        QCOMPARE(field->property("text").toString(), link);
        QVERIFY(field->hasActiveFocus());
        auto *cancel = testenv::findVisible(v->contentItem(), "keepButton");
        QCOMPARE(cancel->property("text").toString(), I18n::instance().t("cancel"));
        click(*v, cancel);
        QTRY_VERIFY(!dlg->property("visible").toBool());
        // Cancel closes the dialog without another import request.
        QCOMPARE(int(lb.srv->requests("POST", "/api/docs/import").size()), 1);
        // Opened again from the panel, it starts empty, without the old reason.
        QMetaObject::invokeMethod(dlg, "open");
        QTRY_VERIFY(dlg->property("opened").toBool());
        QCOMPARE(field->property("text").toString(), "");
        QVERIFY(!testenv::findVisible(v->contentItem(), "linkError"));
    }

private:
    // Declared here and defined after eventfmt.h is included, so this file's other code never sees
    // fmtDate directly.
    static QString EventFmtDate(const QString &iso);
};

#include "app/meetings/eventfmt.h"
// Formats the creation date exactly as the panel's meta line does, so the expected text follows
// the same formatting.
QString TstDocViews::EventFmtDate(const QString &iso) { return fmtDate(iso); }

QTEST_MAIN(TstDocViews)
#include "tst_docviews.moc"
