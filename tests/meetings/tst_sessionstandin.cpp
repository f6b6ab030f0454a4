// The session page against the stand-in backend program: a finished session reads with its
// transcript and summary, its recording answers byte ranges (so players can seek), the
// spoken summary becomes ready and plays, the PDF export is a real document, and questions get a moment.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QBuffer>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/fmt.h"
#include "app/core/i18n.h"
#include "app/meetings/sessiondetailstate.h"
#include "backend.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/standin_process.h"
#include "support/testenv.h"

using testenv::run;

namespace {
// A plain GET without the client's headers, as the players fetch.
std::unique_ptr<QNetworkReply> fetch(QNetworkAccessManager &nam, const QString &url, const QByteArray &range = {}) {
    QNetworkRequest req{QUrl(url)};
    if (!range.isEmpty()) req.setRawHeader("Range", range);
    std::unique_ptr<QNetworkReply> r(nam.get(req));
    if (!QTest::qWaitFor([&] { return r->isFinished(); }, 20000)) return nullptr;
    return r;
}
}  // namespace

class TstSessionStandin : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::StandinProcess> standin;

private slots:
    void init() {
        standin = testenv::signedInStandin();
        QVERIFY(standin);
    }
    void cleanup() { standin.reset(); }

    void finishedSessionReadsPlaysAndExports() {
        sessionPlayerFactory() = [] { return std::unique_ptr<SessionPlayer>(); };
        SessionDetailState st;
        st.setSessionId("s2");  // the seeded quarterly review, finished
        const QVariantMap page = run(Api::i().session("s2")).toMap();
        st.adopt(page);
        QCOMPARE(st.view(), "done");
        QVERIFY(st.summary()->present());
        QVERIFY(st.transcript()->rowCount() > 100);
        const QString audio = Api::i().absUrl(page.value("audioUrl").toString());

        QNetworkAccessManager nam;
        auto whole = fetch(nam, audio);
        QVERIFY(whole);
        QCOMPARE(whole->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QByteArray all = whole->readAll();
        QVERIFY(all.startsWith("RIFF"));
        QCOMPARE(whole->rawHeader("Accept-Ranges"), "bytes");
        const struct { QByteArray range; int status; qint64 from, to; } cases[] = {
            {"bytes=100-199", 206, 100, 199}, {"bytes=-10", 206, all.size() - 10, all.size() - 1},
            {"bytes=1000-", 206, 1000, all.size() - 1}};
        for (const auto &c : cases) {
            auto r = fetch(nam, audio, c.range);
            QVERIFY(r);
            QCOMPARE(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
            QCOMPARE(r->readAll(), all.mid(c.from, c.to - c.from + 1));
            QCOMPARE(r->rawHeader("Content-Range"),
                     QByteArray("bytes ") + QByteArray::number(c.from) + "-" + QByteArray::number(c.to) + "/" +
                         QByteArray::number(all.size()));
        }
        auto beyond = fetch(nam, audio, "bytes=" + QByteArray::number(all.size()) + "-");
        QCOMPARE(beyond->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 416);

        // Read-aloud: started, ready on the next check, and a playable file behind its address.
        QCOMPARE(run(Api::i().ttsStart("s2")).toMap().value("status").toString(), "making");
        const QVariantMap ready = run(Api::i().ttsState("s2")).toMap();
        QCOMPARE(run(Api::i().ttsState("s2")).toMap().value("status").toString(), "ready");
        auto speech = fetch(nam, Api::i().absUrl(ready.value("url").toString()));
        QVERIFY(speech);
        const QByteArray wav = speech->readAll();
        QVERIFY(wav.startsWith("RIFF") && wav.size() > 1000);

        // The export is a real document: it opens, and holds the title, the summary and the
        // transcript (which runs over more than one page), in the asked language's headings.
        run(I18n::instance().setLang("de"));
        const QByteArray pdf = run(Api::i().sessionPdf("s2"));
        QVERIFY(pdf.startsWith("%PDF-") && pdf.trimmed().endsWith("%%EOF"));
        QBuffer file;
        file.setData(pdf);
        file.open(QIODevice::ReadOnly);
        QPdfDocument doc;
        doc.load(&file);
        QCOMPARE(doc.status(), QPdfDocument::Status::Ready);
        QVERIFY(doc.pageCount() > 1);
        QString words;
        for (int i = 0; i < doc.pageCount(); ++i) words += doc.getAllText(i).text() + "\n";
        words.replace(QRegularExpression("\\s+"), " ");
        for (const QString &want : {QString("Quarterly review"), QString("Zusammenfassung"), QString("Transkript"),
                                    st.transcript()->rows().last().text, QString("Book a follow-up")})
            QVERIFY2(words.contains(want), qPrintable(want));
        QVERIFY(words.contains("[" + fmtTs(double(st.transcript()->rows().last().startSec)) + "]"));

        const QVariantMap answer = run(Api::i().ask("s2", "What about the release plan?")).toMap();
        QVERIFY(answer.value("answer").toString().contains("release plan"));
        QCOMPARE(parseTs(answer.value("t").toString()) % 15, 0);  // the start of a segment
    }
};

QTEST_MAIN(TstSessionStandin)
#include "tst_sessionstandin.moc"
