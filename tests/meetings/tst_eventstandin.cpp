// The event page's requests against the stand-in backend program: the seeded ended meeting
// is reopened and ended again, its summary is made from the finished session's transcript and
// summary, and ending is refused while a session records.
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "app/meetings/eventdetailstate.h"
#include "backend.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/standin_process.h"
#include "support/testenv.h"

using testenv::run;

class TstEventStandin : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::StandinProcess> standin;

private slots:
    void init() {
        standin = testenv::signedInStandin();
        QVERIFY(standin);
        Toast::i().hide();
    }
    void cleanup() { standin.reset(); }

    void endReopenAndSummarise() {
        EventDetailState st;
        st.setEventId("e4");  // the seeded quarterly review: ended, one finished session
        st.sleeper = [](EventDetailState::ms) -> QCoro::Task<> { co_return; };
        run(st.reload());
        QVERIFY(st.loaded());
        QCOMPARE(st.sessions().size(), 1);
        QVERIFY(st.ended());

        run(st.endOrReopen());
        QTRY_VERIFY(!st.ended());
        QCOMPARE(Toast::i().text(), tx("event_reopened_toast"));
        run(st.endOrReopen());
        QTRY_VERIFY(st.ended());

        QVERIFY(st.summary().isEmpty());
        run(st.summarizeAndWait());
        QTRY_VERIFY(!st.summary().isEmpty());
        QVERIFY(!Toast::i().error());
        QVERIFY(!st.event().value("summaryAt").toString().isEmpty());
        const QVariantMap sum = st.summary();
        QVERIFY(sum.value("overview").toString().contains("stand-in transcript of Quarterly review"));
        const QVariantMap highlight = sum.value("highlights").toList().value(0).toMap();
        QCOMPARE(highlight.value("session").toString(), "Quarterly review");
        QVERIFY(!highlight.value("point").toString().isEmpty());
        QCOMPARE(st.todos(), (QStringList{"Share the notes", "Book a follow-up"}));
    }

    void endingWaitsForTheRecording() {
        EventDetailState st;
        st.setEventId("e3");
        run(Api::i().startLive("e3", json::Body{{"title", "Round 2, live"}}));
        run(st.reload());
        QVERIFY(st.reloadTimer().isActive());  // recording is work in progress
        run(st.endOrReopen());
        QCOMPARE(Toast::i().text(), tx("err_event_recording"));
        QVERIFY(Toast::i().error());
        QVERIFY(!st.ended());
    }
};

QTEST_MAIN(TstEventStandin)
#include "tst_eventstandin.moc"
