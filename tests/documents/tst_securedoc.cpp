// The protected view: its page information and the ways it fails, the page images it asks
// for (without the client's headers), and the capture protection around it.
#include <QtTest>
#include <QQuickView>

#include "app/core/api.h"
#include "app/core/theme.h"
#include "app/documents/securedoc.h"
#include "platform/platform.h"
#include "platform/securewindow.h"
#include "samples.h"
#include "support/testenv.h"

using devserver::Request;
using devserver::Response;
using testenv::run;

// Each test gets a freshly started loopback server that is already signed in, plus a handler on
// the "varnel/secure" channel that records protection calls. Cleanup removes that handler before
// stopping the server, so no recording handler carries over into the next test.
class TstSecureDoc : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    // Holds the boolean argument of every "setSecure" call, in order, and is cleared in init.
    // Tests compare it to exact sequences such as {true, false}, which proves protection went on
    // exactly once and off exactly once.
    QList<bool> protection;

    // An invalid view leaves the "view" key out of the record altogether. The "no view" row relies
    // on this to show that no request is made at all.
    static QVariantMap record(const QVariant &view) {
        QVariantMap r{{"id", "d1"}, {"name", "Board pack.pdf"}, {"viewOnly", true}};
        if (view.isValid()) r["view"] = view;
        return r;
    }
    // Both addresses are relative, and the page address carries an {n} placeholder. pageAddresses
    // shows that they are joined to the loopback origin and that the ?k=1 query survives.
    static QVariantMap standardView() { return {{"info", "/v/info?k=1"}, {"page", "/v/p/{n}.png?k=1"}}; }
    // rfind(prefix, 0) can only match at position 0, so this is a starts-with test. For example,
    // "/v/p/" counts "/v/p/2.png" but not "/v/info".
    int countTo(const std::string &prefix) const {
        int n = 0;
        for (const auto &r : lb.srv->requests())
            if (r.path.rfind(prefix, 0) == 0) ++n;
        return n;
    }

private slots:
    // Real fonts and no animation for the whole run, so shown views lay out with their final
    // metrics and states.
    void initTestCase() {
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        Theme::i().setAnimated(false);
    }
    void init() {
        lb.start();
        lb.signIn();
        protection.clear();
        // Only "setSecure" calls are recorded; every call, of any method, completes at once with
        // an empty value.
        plat::Platform::i().setChannelHandler("varnel/secure", [this](QString method, QVariant arg) -> QCoro::Task<QVariant> {
            if (method == "setSecure") protection << arg.toBool();
            co_return QVariant();
        });
    }
    void cleanup() {
        plat::Platform::i().setChannelHandler("varnel/secure", nullptr);
        lb.stop();
    }

    // A pages value of -1 marks rows where the state is expected to be unavailable. The requests
    // column is 0 when the record gives no usable info address, so nothing may be asked at all.
    void information_data() {
        QTest::addColumn<QVariant>("view");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("unsupported");
        QTest::addColumn<bool>("unavailable");
        QTest::addColumn<int>("requests");
        const QVariant v = standardView();
        QTest::newRow("three pages") << v << 200 << R"({"supported":true,"pages":3})" << 3 << false << false << 1;
        QTest::newRow("none") << v << 200 << R"({"supported":true,"pages":0})" << 0 << false << false << 1;
        // The page count is cut toward zero and clamped: 2.9 gives 2, -4 gives 0, 1e12 gives
        // SecureDocState::kMaxPages, and a string gives 0.
        QTest::newRow("fraction cut") << v << 200 << R"({"supported":true,"pages":2.9})" << 2 << false << false << 1;
        QTest::newRow("negative") << v << 200 << R"({"supported":true,"pages":-4})" << 0 << false << false << 1;
        QTest::newRow("absurd") << v << 200 << R"({"supported":true,"pages":1e12})" << SecureDocState::kMaxPages << false
                                << false << 1;
        QTest::newRow("pages as text") << v << 200 << R"({"supported":true,"pages":"x"})" << 0 << false << false << 1;
        // A false "supported" flag still reports its page count. The value 1 counts as unsupported
        // as well, so only the JSON boolean true means supported.
        QTest::newRow("not supported") << v << 200 << R"({"supported":false,"pages":3})" << 3 << true << false << 1;
        QTest::newRow("supported not true") << v << 200 << R"({"supported":1})" << 0 << true << false << 1;
        // An error status, a JSON array or non-JSON text all end unavailable after one request.
        // The last three rows fail before any request is sent.
        QTest::newRow("status 404") << v << 404 << R"({"error":"not_found"})" << -1 << false << true << 1;
        QTest::newRow("not an object") << v << 200 << "[1,2]" << -1 << false << true << 1;
        QTest::newRow("not JSON") << v << 200 << "<html>" << -1 << false << true << 1;
        QTest::newRow("no view") << QVariant() << 200 << "" << -1 << false << true << 0;
        QTest::newRow("view without info") << QVariant(QVariantMap{{"page", "/v/p/{n}"}}) << 200 << "" << -1 << false << true << 0;
        QTest::newRow("view not an object") << QVariant("x") << 200 << "" << -1 << false << true << 0;
    }
    void information() {
        QFETCH(QVariant, view);
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(int, pages);
        QFETCH(bool, unsupported);
        QFETCH(bool, unavailable);
        QFETCH(int, requests);
        // The route is registered without the "?k=1" query, and the three-page row finding it
        // shows that queries are not part of the match.
        lb.srv->on("GET", "/v/info", Response::json(status, body.toStdString()));
        SecureDocState st;
        st.setRecord(record(view));
        run(st.load());
        QCOMPARE(st.pages(), pages);
        QCOMPARE(st.unsupported(), unsupported);
        QCOMPARE(st.unavailable(), unavailable);
        QCOMPARE(int(lb.srv->count()), requests);
    }

    void informationFailsWithoutServer() {
        SecureDocState st;
        // An absolute address where no server answers. The failure here is a connection error
        // rather than an HTTP status, and it must still end as unavailable.
        st.setRecord(record(QVariantMap{{"info", "http://127.0.0.1:1/none"}, {"page", "x"}}));
        run(st.load());
        QVERIFY(st.unavailable());
    }

    void pageAddresses() {
        SecureDocState st;
        st.setRecord(record(standardView()));
        // pageUrl takes a zero-based index and puts index plus one into {n}: index 0 asks for
        // 1.png and index 11 for 12.png.
        QCOMPARE(st.pageUrl(0), QString::fromStdString(lb.srv->origin()) + "/v/p/1.png?k=1");
        QCOMPARE(st.pageUrl(11), QString::fromStdString(lb.srv->origin()) + "/v/p/12.png?k=1");
        // A page address without {n} is returned unchanged for every index, and an absolute
        // address is not joined to the origin.
        st.setRecord(record(QVariantMap{{"info", "i"}, {"page", "https://img.example/same"}}));
        QCOMPARE(st.pageUrl(2), "https://img.example/same");
    }

    // Shown: protection on, the information, then one request per page, none of them with
    // the client's headers. Gone: protection off.
    void viewFetchesPagesPlainly() {
        // Every page path answers with the same image, so only the request targets tell the pages
        // apart.
        lb.srv->on("GET", "/v/info", Response::json(200, R"({"supported":true,"pages":3})"));
        Response png;
        png.headers.emplace_back("Content-Type", "image/png");
        png.body = devserver::samplePagePng("Board pack", 1);
        lb.srv->on("GET", "/v/p/*", png);
        // Tall enough for all three pages to be in view.
        auto v = testenv::showView("SecureDocScreen", {{"record", record(standardView())}}, {480, 3000});
        QCOMPARE(v->status(), QQuickView::Ready);
        // Protection is already on, exactly once, as soon as the view is Ready, before any page
        // has arrived.
        QCOMPARE(protection, QList<bool>{true});
        QTRY_COMPARE(countTo("/v/p/"), 3);
        QStringList targets;
        // Every recorded request, including the information request, must lack all three client
        // headers.
        for (const auto &r : lb.srv->requests()) {
            targets << QString::fromStdString(r.target);
            QVERIFY(!r.header("Authorization"));
            QVERIFY(!r.header("X-Timezone"));
            QVERIFY(!r.header("X-Lang"));
        }
        // Sorted because page requests may arrive in any order. The exact list also shows that
        // each page is asked for only once.
        targets.sort();
        QCOMPARE(targets, (QStringList{"/v/info?k=1", "/v/p/1.png?k=1", "/v/p/2.png?k=1", "/v/p/3.png?k=1"}));
        QTRY_VERIFY(testenv::findVisible(v->contentItem(), "pageImage"));
        QVERIFY(testenv::findVisible(v->contentItem(), "viewOnlyBanner"));
        // Destroying the view must add exactly one false to the protection sequence.
        v.reset();
        QCOMPARE(protection, (QList<bool>{true, false}));
    }

    void failedPageShowsItsNumber() {
        lb.srv->on("GET", "/v/info", Response::json(200, R"({"supported":true,"pages":1})"));
        // Every page image fails with status 500. The placeholder then names the page by its
        // one-based number.
        lb.srv->on("GET", "/v/p/*", Response::json(500, "{}"));
        auto v = testenv::showView("SecureDocScreen", {{"record", record(standardView())}});
        QQuickItem *failed = nullptr;
        QTRY_VERIFY((failed = testenv::findVisible(v->contentItem(), "pageFailed")));
        QCOMPARE(failed->property("text").toString(), "Page 1 could not be loaded");
    }

    // Closed while the information is on its way: nothing changes, the protection is released.
    void closedWhileLoading() {
        // The gate holds the information reply on the server side until it is opened, so the state
        // can be destroyed while its request is still outstanding.
        testenv::Gate gate;
        lb.srv->on("GET", "/v/info", devserver::Handler([&gate](const Request &) {
                       gate.wait();
                       return Response::json(200, R"({"supported":true,"pages":2})");
                   }));
        auto st = std::make_unique<SecureDocState>();
        st->setRecord(record(standardView()));
        st->open();
        // Waits until the request has reached the server, so the reset below happens in the middle
        // of the request.
        QTRY_COMPARE(int(lb.srv->count()), 1);
        st.reset();
        // The reply is released only after the state is gone.
        gate.open();
        QCOMPARE(protection, (QList<bool>{true, false}));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        // A further awaited request gives the event loop time in which the released reply can be
        // handled. The test only has to end cleanly.
        run(Api::i().docs());  // the reply of the information arrives into nothing
    }

    // Without a handler, available() is false and both set calls must return normally. When a
    // handler throws PlatformError, set(true) must still return normally. Cleanup clears the
    // throwing handler afterwards.
    void protectionWithoutHandler() {
        plat::Platform::i().setChannelHandler("varnel/secure", nullptr);
        QVERIFY(!plat::SecureWindow::available());
        run(plat::SecureWindow::set(true));
        run(plat::SecureWindow::set(false));
        plat::Platform::i().setChannelHandler("varnel/secure", [](QString, QVariant) -> QCoro::Task<QVariant> {
            throw plat::PlatformError("refused");
            co_return QVariant();
        });
        run(plat::SecureWindow::set(true));
    }
};

QTEST_MAIN(TstSecureDoc)
#include "tst_securedoc.moc"
