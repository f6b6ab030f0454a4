// The real client's dashboard on the test display with backend text built to break out of its
// box: a user name and an event name with ten thousand combining marks on one letter, and a
// task of one 5,000-character word. Its picture is compared with the picture of the same
// dashboard with plain names: the pixels that differ all lie inside the boxes of the labels
// that show those texts; nothing is painted above them or past the task card's border.
// TOVIMBRA_SHOTS set to a folder keeps both pictures.
// test-lock: display keyring
// test-serial
#include <QImage>
#include <QProcess>
#include <QtTest>
#include <algorithm>

#include "app/core/i18n.h"
#include "support/realclient.h"
#include "support/testenv.h"

using devserver::Response;

namespace {
// Glyphs come out of a shared atlas whose filling differs between runs: the same text can
// differ by a shade at its edges. Ink where there was none differs by far more.
bool differs(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 64;
}
QString day(int fromToday) { return QDate::currentDate().addDays(fromToday).toString(Qt::ISODate) + "T05:00:00.000Z"; }
}  // namespace

class TstHostileText : public QObject {
    Q_OBJECT

    struct Shot {
        QImage image;
        QRect greeting, event, task;  // the labels' boxes in the window's picture
    };

    static QImage grab(const testenv::RealClient &client) {
        QProcess import;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", qEnvironmentVariable("TOVIMBRA_TEST_DISPLAY"));
        import.setProcessEnvironment(env);
        import.start("import", {"-window", client.window(), "png:-"});
        if (!import.waitForFinished(20000)) return {};
        return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
    }

    // Starts the client on a dashboard showing `user`, one upcoming event `event` and one due
    // task `task`, and takes its picture once everything stands still.
    Shot showDashboard(const std::string &user, const std::string &event, const std::string &task, const char *tag) {
        testenv::FrontedDemo demo;
        Shot shot;
        [&] {
            QVERIFY(demo.start());
            demo.backend->db["users"][0]["name"] = user;
            demo.srv->on("GET", "/api/m/home",
                         Response::json(200, R"({"stats":{"events":1,"done":0,"sessions":0,"audioSec":0,"openTodos":1},"active":[]})"));
            demo.srv->on("GET", "/api/events",
                         Response::json(200, R"({"items":[{"id":"e1","name":")" + event + R"(","date":")" +
                                                 day(1).toStdString() + R"(","venue":"Room 4"}]})"));
            demo.srv->on("GET", "/api/m/tasks",
                         Response::json(200, R"({"items":[{"id":"t1","text":")" + task + R"(","dueAt":")" +
                                                 day(2).toStdString() + R"(","status":"OPEN","event":"Weekly sync"}]})"));
            testenv::RealClient client;
            QVERIFY(client.start(demo.config.path(), QString::fromStdString(demo.srv->origin())));
            auto find = [&](const QString &role, const QString &prefix) {
                return client.waitForPrefix(role, prefix, 30000);
            };
            const auto greeting = find("label", "Hello Dara");
            const auto eventRow = find("label", "Prob");
            const auto taskRow = find("label", "Wor");
            QVERIFY2(greeting && eventRow && taskRow, qPrintable(client.tree().left(4000)));
            // Still: the same picture and the same places twice in a row, a moment apart.
            QImage last;
            QVERIFY(QTest::qWaitFor([&] {
                QTest::qWait(300);
                const QImage now = grab(client);
                const bool same = !now.isNull() && now == last;
                last = now;
                return same;
            }, 20000));
            auto box = [&](const atspi::Node &n) { return client.a11y->extents(n.ref, atspi::Window).value_or(QRect()); };
            shot = {last, box(*greeting), box(*eventRow), box(*taskRow)};
            if (const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS"); !dir.isEmpty())
                last.save(QStringLiteral("%1/hostiletext-%2.png").arg(dir, QLatin1String(tag)));
            client.stop();
        }();
        return shot;
    }

private slots:
    void initTestCase() {
        if (const QString why = testenv::RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
    }

    void hostileTextStaysInItsBox() {
        std::string marks;
        for (int i = 0; i < 10000; ++i) marks += "\xcc\x81";  // U+0301, combining acute
        const Shot plain = showDashboard("Dara Demo", "Probe", "Wordy", "plain");
        QVERIFY(!plain.image.isNull());
        const Shot hostile = showDashboard("Dara Demo" + marks, "Probe" + marks, "Wor" + std::string(4997, 'd'), "hostile");
        QVERIFY(!hostile.image.isNull());
        QCOMPARE(hostile.image.size(), plain.image.size());
        // The labels keep their places: the names changed, not the layout. (AT-SPI gives a
        // label's place exactly; its width as the text's, not as the box drawn.)
        QCOMPARE(hostile.greeting.topLeft(), plain.greeting.topLeft());
        QCOMPARE(hostile.event.topLeft(), plain.event.topLeft());
        QCOMPARE(hostile.task.topLeft(), plain.task.topLeft());
        QVERIFY2(hostile.task.height() > 3 * plain.task.height(), "the long word wraps");

        // Above the task's text every pixel that differs lies in the greeting's or the event's label.
        QStringList outside;
        for (int y = 0; y < hostile.task.top(); ++y)
            for (int x = 0; x < plain.image.width() && outside.size() < 10; ++x) {
                if (!differs(plain.image.pixel(x, y), hostile.image.pixel(x, y))) continue;
                if (hostile.greeting.contains(x, y) || hostile.event.contains(x, y)) continue;
                outside << QStringLiteral("(%1,%2)").arg(x).arg(y);
            }
        // Beside the first line of the task's text, the card's right border and the page beyond it
        // look as they do with the short text: the word breaks inside the card.
        const int lineY = plain.task.top() + 8;
        const QRgb page = plain.image.pixel(plain.image.width() - 1, lineY);
        int border = plain.image.width() - 1;
        while (border > plain.task.left() && plain.image.pixel(border, lineY) == page) --border;
        QVERIFY(border > plain.task.left() + 100);
        for (int y = hostile.task.top(); y < hostile.task.top() + 16; ++y)
            for (int x = border - 1; x < hostile.image.width() && outside.size() < 10; ++x)
                if (differs(hostile.image.pixel(x, y), plain.image.pixel(x, y))) outside << QStringLiteral("(%1,%2)").arg(x).arg(y);
        QVERIFY2(outside.isEmpty(), qPrintable("drawn outside its box at " + outside.join(' ')));
    }
};

QTEST_MAIN(TstHostileText)
#include "tst_hostiletext.moc"
