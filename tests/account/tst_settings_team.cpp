// The member list against the stand-in: the page query and its order, overlapping requests of
// which only the newest is applied, paging and range texts, approval, removal and the add
// sheet's errors, and the fixed Thai and English labels.
#include <QtTest>
#include <QNetworkAccessManager>
#include <future>

#include "app/account/team.h"
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "support/testenv.h"

using devserver::Response;
using testenv::run;

namespace {
// Builds the JSON body of one /api/users reply: each character of ids becomes one item whose id is
// that character and whose name is "M" plus it. Example: page(3, 3, 25, "a") gives
// {"items":[{"id":"a","name":"Ma"}],"page":3,"totalPages":3,"total":25}, and an empty ids gives an
// empty items array.
std::string page(int page, int pages, int total, const std::string &ids) {
    std::string items;
    // A comma goes before every item except the first, because items is still empty only when the
    // first id is appended.
    for (char id : ids) items += std::string(items.empty() ? "" : ",") + R"({"id":")" + id + R"(","name":"M)" + id + R"("})";
    return R"({"items":[)" + items + R"(],"page":)" + std::to_string(page) + R"(,"totalPages":)" +
           std::to_string(pages) + R"(,"total":)" + std::to_string(total) + "}";
}
}  // namespace

// Each test gets a loopback server that init starts and signs in and that cleanup stops, so
// recorded requests and routes do not carry over from one test to the next.
class TstTeam : public QObject {
    Q_OBJECT
    testenv::Loopback lb;

    // Lists every recorded request as "METHOD target", in arrival order and with the query string,
    // so a comparison checks both which calls went out and the order of their parameters.
    QStringList targets() const {
        QStringList out;
        for (const auto &r : lb.srv->requests()) out << QString::fromStdString(r.method + " " + r.target);
        return out;
    }
    // The tests call this again before a later load to change the page that load is answered with;
    // ids defaults to a single row "a".
    void serve(int p, int pages, int total, const std::string &ids = "a") {
        lb.srv->on("GET", "/api/users", Response::json(200, page(p, pages, total, ids)));
    }

private slots:
    void init() {
        lb.start();
        lb.signIn();
    }
    void cleanup() { lb.stop(); }

    // page, pageSize, sort, direction in this order; every control change goes back to page 1.
    void queryOrderAndControls() {
        // The reply names page 3 although page 1 was asked for, and the next check shows that the
        // state takes the reply's page.
        serve(3, 3, 25);
        TeamState st;
        run(st.load());
        QCOMPARE(st.page(), 3);  // the reply's page replaces the one asked for
        // next() steps from page 1 to page=2, while setPageSize, flipDirection and setSort each
        // ask for page=1, as the expected list shows.
        serve(1, 3, 25);
        st.setPageSize(25);
        // Waiting until loading ends makes sure each control change's request is logged before the
        // next control changes.
        QTRY_VERIFY(!st.loading());
        serve(2, 3, 25);
        st.next();
        QTRY_VERIFY(!st.loading());
        st.flipDirection();
        QTRY_VERIFY(!st.loading());
        st.setSort("createdAt");
        QTRY_VERIFY(!st.loading());
        QCOMPARE(targets(), (QStringList{"GET /api/users?page=1&pageSize=10&sort=name&direction=asc",
                                         "GET /api/users?page=1&pageSize=25&sort=name&direction=asc",
                                         "GET /api/users?page=2&pageSize=25&sort=name&direction=asc",
                                         "GET /api/users?page=1&pageSize=25&sort=name&direction=desc",
                                         "GET /api/users?page=1&pageSize=25&sort=createdAt&direction=desc"}));
    }

    // Two requests out at once, the older answering last: only the newer one's reply shows,
    // and the older reply does not even end the loading state.
    void staleRepliesChangeNothing() {
        // The shared future holds the first handler inside the server until the test releases it,
        // so the first request is still unanswered when the second one is sent.
        std::promise<void> releaseFirst;
        std::shared_future<void> first = releaseFirst.get_future().share();
        lb.srv->on("GET", "/api/users", [first](const devserver::Request &) {
            first.wait();
            return Response::json(200, page(1, 1, 1, "o"));
        }, 1);
        TeamState st;
        st.reload();
        // The first reload must reach the first handler before the second handler is registered.
        QTRY_COMPARE(lb.srv->count(), size_t(1));
        std::promise<void> releaseSecond;
        std::shared_future<void> second = releaseSecond.get_future().share();
        lb.srv->on("GET", "/api/users", [second](const devserver::Request &) {
            second.wait();
            return Response::json(200, page(1, 1, 2, "nm"));
        }, 1);
        st.reload();
        QTRY_COMPARE(lb.srv->count(), size_t(2));
        // The spy counts replies delivered by the network manager, so the test knows the older
        // reply has arrived whether or not TeamState reacts to it.
        QSignalSpy arrived(&Api::i().http(), &QNetworkAccessManager::finished);
        releaseFirst.set_value();
        QTRY_COMPARE(arrived.count(), 1);
        // Events are processed after the stale reply arrives, so any effect it had would show up
        // in the two checks that follow.
        testenv::spin(0);
        QVERIFY(st.loading());
        QVERIFY(!st.loaded());
        releaseSecond.set_value();
        QTRY_VERIFY(!st.loading());
        // A total of 2 and two rows can only come from the second reply's "nm"; the first reply's
        // "o" would give 1.
        QCOMPARE(st.total(), 2);
        QCOMPARE(st.items().size(), 2);
    }

    // A failure keeps the rows of the last good reply; a reply of the wrong shape is a failure.
    void failuresKeepTheRows() {
        serve(1, 1, 1);
        TeamState st;
        run(st.load());
        // The expected message is whatever errText builds for ApiError(500, "boom"), and the row
        // from the earlier good load must stay.
        lb.srv->on("GET", "/api/users", Response::json(500, R"({"error":"boom"})"));
        run(st.load());
        QCOMPARE(st.error(), errText(ApiError(500, "boom")));
        QCOMPARE(st.items().size(), 1);
        // Here page is a string rather than a number; the load must report an error and still keep
        // the one row.
        lb.srv->on("GET", "/api/users", Response::json(200, R"({"items":[],"page":"1","totalPages":1,"total":0})"));
        run(st.load());
        QVERIFY(!st.error().isEmpty());
        QCOMPARE(st.items().size(), 1);
        // A good reply afterwards clears the error.
        serve(1, 1, 1);
        run(st.load());
        QVERIFY(st.error().isEmpty());
    }

    // Worked rows: page 3 of size 10 starts at 21 and stops at the total 25 rather than 30; a
    // total of 0 shows 0 at both ends.
    void range_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << 1 << 10 << 0 << "0–0 / 0";
        QTest::newRow("last partial page") << 3 << 10 << 25 << "21–25 / 25";
        QTest::newRow("first page") << 1 << 25 << 60 << "1–25 / 60";
    }
    void range() {
        QFETCH(int, page);
        QFETCH(int, size);
        QFETCH(int, total);
        QFETCH(QString, text);
        QCOMPARE(teamRange(page, size, total), text);
    }

    // A single empty page is both first and last, so prev and next must send nothing; the log is
    // cleared after the load so that only their requests would be counted.
    void pagingStopsAtTheEnds() {
        serve(1, 1, 0, "");
        TeamState st;
        run(st.load());
        lb.srv->clear();
        st.prev();
        st.next();
        testenv::spin(0);
        QCOMPARE(lb.srv->count(), size_t(0));
        QCOMPARE(st.title(), tx("users_n", {{"n", "0"}}));
    }

    // Each approve and each remove is followed by a reload of page 1 with the default query, which
    // is why every action in the expected list has a GET after it.
    void approveAndRemove() {
        serve(1, 1, 1);
        TeamState st;
        lb.srv->on("POST", "/api/org/members/u7/approve", Response::json(200, R"({"ok":true})"));
        run(st.approve("u7"));
        QCOMPARE(Toast::i().text(), tx("admin_approved"));
        // The delete reply's body decides the notice: {"disabled":true} expects user_disabled,
        // while {"ok":true} for u8 expects deleted.
        lb.srv->on("DELETE", "/api/users/u7", Response::json(200, R"({"disabled":true})"), 1);
        run(st.removeMember("u7"));
        QCOMPARE(Toast::i().text(), tx("user_disabled"));
        lb.srv->on("DELETE", "/api/users/u8", Response::json(200, R"({"ok":true})"));
        run(st.removeMember("u8"));
        QCOMPARE(Toast::i().text(), tx("deleted"));
        QStringList w = targets();
        QCOMPARE(w, (QStringList{"POST /api/org/members/u7/approve", "GET /api/users?page=1&pageSize=10&sort=name&direction=asc",
                                 "DELETE /api/users/u7", "GET /api/users?page=1&pageSize=10&sort=name&direction=asc",
                                 "DELETE /api/users/u8", "GET /api/users?page=1&pageSize=10&sort=name&direction=asc"}));
        // The approve POST, first in the log, is sent with an empty JSON object as its body.
        QCOMPARE(lb.srv->requests().front().body, "{}");
        lb.srv->clear();
        lb.srv->on("DELETE", "/api/users/u9", Response::json(409, R"({"error":"cannot_remove_self"})"));
        run(st.removeMember("u9"));
        QVERIFY(Toast::i().error());
        // The log was cleared before the 409, so this count holds the DELETE alone.
        QCOMPARE(lb.srv->count(), size_t(1));  // no reload after a failure
    }

    // Name and email are sent trimmed, the password keeps its spaces, and the role is sent as
    // given.
    void addSends() {
        lb.srv->on("POST", "/api/users", Response::json(200, R"({"user":{}})"));
        AddUserForm form;
        QSignalSpy done(&form, &AddUserForm::done);
        form.setProperty("name", " Kai ");
        form.setProperty("email", " Kai@X.test ");
        form.setProperty("password", " p w ");
        form.setProperty("role", "OWNER");
        run(form.save());
        QCOMPARE(done.count(), 1);
        QCOMPARE(lb.srv->last().body, R"({"name":"Kai","email":"Kai@X.test","password":" p w ","role":"OWNER"})");
    }

    // A 500 whose code is request_failed expects err_duplicate and a 500 with any other text code
    // expects err_generic; bodies that are not JSON, that lack error, or whose error is not text
    // expect err_request_failed.
    void addErrors_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("duplicate") << 500 << R"({"error":"request_failed"})" << tx("err_duplicate");
        QTest::newRow("500 with its own code") << 500 << R"({"error":"boom"})" << tx("err_generic");
        QTest::newRow("500, unreadable") << 500 << "<html>Internal Server Error</html>" << tx("err_request_failed");
        QTest::newRow("500 without a code") << 500 << "{}" << tx("err_request_failed");
        QTest::newRow("no error code") << 400 << "{}" << tx("err_request_failed");
        QTest::newRow("code not text") << 500 << R"({"error":7})" << tx("err_request_failed");
        QTest::newRow("taken") << 409 << R"({"error":"email_taken"})" << tx("err_email_taken");
    }
    // A failed save must set the form's error, emit no done and keep the typed email.
    void addErrors() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, error);
        lb.srv->on("POST", "/api/users", Response::json(status, body.toStdString()));
        AddUserForm form;
        QSignalSpy done(&form, &AddUserForm::done);
        form.setProperty("email", "a@b.test");
        run(form.save());
        QCOMPARE(form.error(), error);
        QCOMPARE(done.count(), 0);
        QCOMPARE(form.property("email").toString(), "a@b.test");
    }

    // The ja row expects the same labels as en.
    void fixedLabels_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QString>("tip");
        QTest::addColumn<QString>("size");
        QTest::newRow("th") << "th" << "วันที่สมัคร" << "เรียงขึ้น/ลง" << "25 / หน้า";
        QTest::newRow("en") << "en" << "Joined" << "Sort direction" << "25 / page";
        QTest::newRow("ja") << "ja" << "Joined" << "Sort direction" << "25 / page";
    }
    void fixedLabels() {
        QFETCH(QString, lang);
        QFETCH(QString, joined);
        QFETCH(QString, tip);
        QFETCH(QString, size);
        run(I18n::instance().setLang(lang));
        TeamState st;
        // Three labels are checked: the last sort item, the page-size item at index 1 (the 25
        // entry) and the direction tip.
        QCOMPARE(st.sortItems().last().toMap().value("label").toString(), joined);
        QCOMPARE(st.directionTip(), tip);
        QCOMPARE(st.pageSizeItems().at(1).toMap().value("label").toString(), size);
    }
};

// QTEST_MAIN supplies main, which creates the application and runs each private slot as a test,
// with every _data slot feeding rows to the slot of the same name.
QTEST_MAIN(TstTeam)
#include "tst_settings_team.moc"
