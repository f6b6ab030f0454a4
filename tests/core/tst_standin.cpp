// The stand-in backend's program mode, driven by the client's own requests: what later
// screens will do against it locally.
#include <QtTest>
#include <QTemporaryDir>
#include <cmath>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "backend.h"
#include "platform/audiocapture.h"
#include "platform/platform.h"
#include "support/fakes.h"
#include "support/standin_process.h"
#include "support/testenv.h"

using json::Body;
using testenv::run;

class TstStandin : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::StandinProcess> standin;
    QTemporaryDir dir;

    QString file(const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
        return f.fileName();
    }

private slots:
    void init() {
        standin = testenv::signedInStandin();
        QVERIFY(standin);
    }
    void cleanup() { standin.reset(); }

    void eventWithRecordingDocumentsAndTasks() {
        auto &api = Api::i();
        const QVariantMap ev = run(api.createEvent(Body{{"name", "Board"}, {"kind", "MEETING"}})).toMap();
        const QString eid = ev.value("id").toString();
        QVERIFY(!eid.isEmpty());

        // A recording uploaded into a draft session: the stand-in holds every byte.
        const QVariantMap draft = run(api.createSession(eid, Body{{"title", "Part 1"}})).toMap();
        QCOMPARE(draft.value("status").toString(), "NEW");
        const QString rec = file("rec.m4a", QByteArray(300000, 'r'));
        QList<double> progress;
        run(api.uploadIntoSession(draft.value("id"), rec, "rec.m4a", [&](double p) { progress << p; }));
        QCOMPARE(progress, (QList<double>{1.0}));
        QCOMPARE(run(api.session(draft.value("id"))).toMap().value("session").toMap().value("status").toString(),
                 "QUEUED");
        // A second upload as a new session of the event.
        const QVariantMap s2 = run(api.uploadChunked(eid, rec, "b.m4a", Body{{"title", "Part 2"}}, {}));
        QCOMPARE(s2.value("title").toString(), "Part 2");
        QCOMPARE(run(api.sessions(eid)).toMap().value("items").toList().size(), 2);

        // Live: start, a chunk, the transcript grows, finish.
        const QVariantMap live = run(api.startLive(eid, Body{{"title", "Live"}})).toMap();
        // The stand-in decodes each chunk: garbage is refused, two seconds of tone are taken
        // with their real length.
        QVERIFY_THROWS_EXCEPTION(ApiError, run(api.chunk(live.value("id"), 0, 0, file("bad.m4a", QByteArray(5000, 'c')))));
        const QString tone = dir.filePath("c0.m4a");
        {
            plat::AacFileWriter w;
            w.open(tone, plat::AudioSettings{});
            std::vector<qint16> pcm(88200);
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = qint16(8000 * std::sin(double(i) * 0.06));
            w.write(pcm.data(), qsizetype(pcm.size()));
            QVERIFY(w.close());
        }
        run(api.chunk(live.value("id"), 0, 0, tone));
        const QVariantList segs = run(api.session(live.value("id"))).toMap().value("segments").toList();
        QCOMPARE(segs.size(), 1);
        QVERIFY(std::abs(segs[0].toMap().value("endSec").toDouble() - 2.0) < 0.1);
        QCOMPARE(run(api.finish(live.value("id"), 31.0)).toMap().value("session").toMap().value("durationSec").toInt(),
                 31);

        // Documents of the event and the files tab.
        const QVariantMap up = run(api.uploadDoc(eid, file("n.pdf", "%PDF-1.4"), "Notes ก.pdf",
                                                 QVariantMap{{"everyone", false}, {"emails", ""}}))
                                   .toMap();
        QCOMPARE(up.value("doc").toMap().value("mime").toString(), "application/pdf");
        QCOMPARE(run(api.docs(eid)).toList().size(), 1);
        // The stand-alone documents: the demo's PDF and its view-only one, not the new one.
        QCOMPARE(run(api.docs()).toList().size(), 2);
        QCOMPARE(run(api.files("mine", "notes", 0)).toMap().value("total").toInt(), 1);
        run(api.deleteDoc(up.value("doc").toMap().value("id")));
        QCOMPARE(run(api.docs(eid)).toList().size(), 0);

        // Tasks of the event.
        QCOMPARE(run(api.createTasks(eid, "manual", Body::array({Body{{"text", "Send minutes"}}}), {})), 1);
        QCOMPARE(run(api.taskCatalog(eid)).toMap().value("open").toInt(), 1);
    }

    void commandsAndPeople() {
        auto &api = Api::i();
        const QVariantMap typed = run(api.parseEventText("interview with Siam Foods")).toMap();
        QCOMPARE(typed.value("event").toMap().value("kind").toString(), "INTERVIEW");
        const QVariantMap spoken = run(api.parseEventVoice(file("cmd.m4a", QByteArray(2000, 'v')))).toMap();
        QVERIFY(!spoken.value("event").toMap().value("name").toString().isEmpty());
        try {
            run(api.parseEventText(""));
            QFAIL("an empty command was accepted");
        } catch (const ApiError &e) {
            QCOMPARE(e.code, "voice_not_heard");
        }
        run(api.createUser(Body{{"email", "kai@demo.test"}, {"name", "Kai"}}));
        const QVariantMap page = run(api.usersPage("asc", 1, 1, "name")).toMap();
        // The demo owner, the three demo members and the one just added.
        QCOMPARE(page.value("total").toInt(), 5);
        QCOMPARE(page.value("totalPages").toInt(), 5);
        const QVariantList people = run(api.suggestUsers("kai")).toList();
        QCOMPARE(people.size(), 1);
        QCOMPARE(people[0].toMap().value("email").toString(), "kai@demo.test");
        QCOMPARE(people[0].toMap().value("name").toString(), "Kai");
        QCOMPARE(people[0].toMap().value("source").toString(), "org");
        QVERIFY(run(api.googleConnectUrl()).startsWith("http"));
    }
};

QTEST_GUILESS_MAIN(TstStandin)
#include "tst_standin.moc"
