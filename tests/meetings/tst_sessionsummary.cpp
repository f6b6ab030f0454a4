// The session page's summary part: whether there is a summary, how many parts of the
// recording it left out, and a signal only when either changed.
#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

#include "app/meetings/sessionsummary.h"

namespace {
QVariantMap pageOf(const QByteArray &json) { return QJsonDocument::fromJson(json).toVariant().toMap(); }
}  // namespace

class TstSessionSummary : public QObject {
    Q_OBJECT

private slots:
    void readFromTheReply_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("tldr");
        QTest::addColumn<int>("partial");
        QTest::newRow("whole") << QByteArray(R"({"session":{"status":"DONE"},"summary":{"tldr":"Short."}})") << true << "Short." << -1;
        QTest::newRow("three parts missing") << QByteArray(R"({"session":{"error":"partial_3"},"summary":{"tldr":"S"}})")
                                             << true << "S" << 3;
        QTest::newRow("partial without a count") << QByteArray(R"({"session":{"error":"partial_x"},"summary":{}})")
                                                 << true << "" << 0;
        QTest::newRow("another error") << QByteArray(R"({"session":{"error":"no_speech"}})") << false << "" << -1;
        QTest::newRow("error not text") << QByteArray(R"({"session":{"error":{"code":"partial_2"}}})") << false << "" << -1;
        QTest::newRow("summary null") << QByteArray(R"({"session":{},"summary":null})") << false << "" << -1;
        QTest::newRow("summary not a record") << QByteArray(R"({"session":{},"summary":"Short."})") << false << "" << -1;
    }
    void readFromTheReply() {
        QFETCH(QByteArray, page);
        QFETCH(bool, present);
        QFETCH(QString, tldr);
        QFETCH(int, partial);
        SessionSummary s;
        s.adopt(pageOf(page));
        QCOMPARE(s.present(), present);
        QCOMPARE(s.content().value("tldr").toString(), tldr);
        QCOMPARE(s.partialCount(), partial);
    }

    // A reload that leaves the summary as it was signals nothing, so its tab rebuilds nothing;
    // the first page always signals, and so does a change of the summary or of its missing parts.
    void signalsOnlyAChange() {
        SessionSummary s;
        QSignalSpy changed(&s, &SessionSummary::changed);
        const QVariantMap none = pageOf(R"({"session":{"status":"DONE"}})");
        s.adopt(none);
        QCOMPARE(changed.count(), 1);
        s.adopt(none);
        QCOMPARE(changed.count(), 1);
        const QVariantMap one = pageOf(R"({"session":{"status":"DONE"},"summary":{"tldr":"A"}})");
        s.adopt(one);
        s.adopt(one);
        QCOMPARE(changed.count(), 2);
        s.adopt(pageOf(R"({"session":{"status":"DONE","error":"partial_1"},"summary":{"tldr":"A"}})"));
        QCOMPARE(changed.count(), 3);
        QCOMPARE(s.partialCount(), 1);
        s.adopt(pageOf(R"({"session":{"status":"DONE","error":"partial_1"},"summary":{"tldr":"B"}})"));
        QCOMPARE(changed.count(), 4);
        QCOMPARE(s.content().value("tldr").toString(), "B");
    }
};

QTEST_MAIN(TstSessionSummary)
#include "tst_sessionsummary.moc"
