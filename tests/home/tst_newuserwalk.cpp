// The real client on the test display, signed in to the demo stand-in, walked as a new user
// walks it with mouse and keyboard: typing into the events filter after an event page was
// open, adding files to a chosen event (its list and its delete, as they cross the wire), the
// session page's player while tasks are made from its summary (the wheel scrolls the sheet,
// Tab in it moves on), the summary saved as a PDF where the folder dialog shows, and Alt+Left
// back out of the pages.
// TOVIMBRA_SHOTS set to a folder keeps a picture of each step.
// test-lock: display keyring
// test-serial
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <mutex>

#include "app/core/i18n.h"
#include "backend.h"
#include "http.h"
#include "support/realclient.h"

using testenv::RealClient;

namespace {
// The demo stand-in, with every request it was sent kept as "METHOD target".
struct RecordedDemo {
    std::unique_ptr<devserver::Backend> backend;
    std::unique_ptr<devserver::HttpServer> http;
    std::mutex mutex;
    QStringList seen;
    void start() {
        http = std::make_unique<devserver::HttpServer>([this](const devserver::Request &r) {
            {
                std::lock_guard lock(mutex);
                seen << QString::fromStdString(r.method + " " + r.target);
            }
            return backend->handle(r);
        });
        if (!http->start()) qFatal("demo stand-in: no port");
        backend = std::make_unique<devserver::Backend>(http->origin());
        testenv::resetApp(http->origin());
    }
    QStringList requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // The requests from index `from` on whose "METHOD target" starts with `prefix`.
    QStringList since(qsizetype from, const QString &prefix) {
        QStringList out;
        const QStringList all = requests();
        for (qsizetype i = from; i < all.size(); ++i)
            if (all[i].startsWith(prefix)) out << all[i];
        return out;
    }
};
}  // namespace

class TstNewUserWalk : public QObject {
    Q_OBJECT
    RecordedDemo demo;
    QTemporaryDir config, home;
    std::unique_ptr<RealClient> client;

    QString tree() { return client->tree(); }
    void shot(const QString &name) { QVERIFY(testenv::shot("walk-" + name)); }
    std::optional<atspi::Node> waitFor(const QString &role, const QString &name, int ms = 15000) {
        return client->waitFor(role, name, ms);
    }
    std::optional<atspi::Node> waitForPrefix(const QString &role, const QString &prefix, int ms = 15000) {
        return client->waitForPrefix(role, prefix, ms);
    }
    bool showing(const QString &role, const QString &prefix) { return client->showing(role, prefix); }
    bool click(const atspi::Node &n) { return client->click(n); }
    // A click that brings a control whose role is that and whose name starts so.
    bool leadsTo(const atspi::Node &n, const QString &role, const QString &prefix) {
        return client->clickUntil(n, [&] { return showing(role, prefix); });
    }
    void openTab(const QString &name) { QVERIFY2(client->pressTab(name), qPrintable(tree())); }
    // The control that has the keyboard.
    std::optional<atspi::Node> focused() {
        for (const atspi::Node &n : client->a11y->walk(client->app))
            if (n.has(atspi::Focused)) return n;
        return std::nullopt;
    }
    QString focusedName() {
        const auto f = focused();
        return f ? f->role + " '" + f->name + "'" : QStringLiteral("nothing");
    }

    // The seconds the session's player has played, from its "00:07 / 01:30" text.
    int playedSec() {
        for (const atspi::Node &n : client->a11y->walk(client->app)) {
            static const QRegularExpression pos(QStringLiteral("^(\\d+):(\\d+) / "));
            const auto m = pos.match(n.name);
            if (m.hasMatch()) return m.captured(1).toInt() * 60 + m.captured(2).toInt();
        }
        return -1;
    }
    // The finished demo session's page, reached from the events tab's history.
    void openSession() {
        openTab(tx("nav_events"));
        auto history = waitForPrefix("", tx("ev_history"));
        QVERIFY2(history, qPrintable(tree()));
        QVERIFY2(leadsTo(*history, "list item", "Quarterly review"), qPrintable(tree()));
        auto card = waitForPrefix("list item", "Quarterly review");
        QVERIFY2(card, qPrintable(tree()));
        QVERIFY2(leadsTo(*card, "push button", tx("meeting_open_full")), qPrintable(tree()));
        auto notes = waitFor("push button", tx("meeting_open_full"));
        QVERIFY2(notes, qPrintable(tree()));
        QVERIFY2(leadsTo(*notes, "push button", tx("play")), qPrintable(tree()));
    }

private slots:
    void initTestCase() {
        if (const QString why = RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        QVERIFY(config.isValid() && home.isValid());
        client = std::make_unique<RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));
        demo.start();
        testenv::run(I18n::instance().setLang("en"));
        // A document of one event, beside the demo user's stand-alone ones.
        QVERIFY(testenv::addEventDoc(*demo.backend, "doc-agenda", "Agenda.pdf", "e3"));

        // The folder the save dialog opens in holds folders of its own.
        for (const char *sub : {"Documents/Alpha", "Documents/Beta"}) QVERIFY(QDir(home.path()).mkpath(sub));
        QVERIFY(QDir().mkpath(config.path() + "/Tovimbra"));
        QFile conf(config.path() + "/Tovimbra/Tovimbra.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlang=en\nonboarded_v1=true\n");
        conf.close();
        QVERIFY2(client->start(config.path(), QString::fromStdString(demo.http->origin()), {{"HOME", home.path()}}),
                 "the client never appeared on the accessibility bus");

        QVERIFY(client->signInByTyping(tx("email"), devserver::kDemoEmail, devserver::kDemoPassword));
        QVERIFY2(waitFor("page tab", tx("nav_events")), qPrintable(tree()));
    }

    void cleanupTestCase() {
        client.reset();
        demo.http.reset();
        demo.backend.reset();
    }

    // Back from an event page, a click in the filter and "Rev" typed: all of it lands there,
    // and the field keeps the keyboard.
    void eventsFilterKeepsWhatIsTyped() {
        openTab(tx("nav_events"));
        auto card = waitForPrefix("list item", "Weekly product sync");
        QVERIFY2(card, qPrintable(tree()));
        QVERIFY2(leadsTo(*card, "push button", tx("back")), qPrintable(tree()));
        auto back = waitFor("push button", tx("back"));
        QVERIFY2(back, qPrintable(tree()));
        QVERIFY2(leadsTo(*back, "text", tx("filter_events_ph")), qPrintable(tree()));
        auto filter = waitFor("text", tx("filter_events_ph"));
        QVERIFY2(filter, qPrintable(tree()));
        QVERIFY(click(*filter));
        QVERIFY(QTest::qWaitFor([&] { return client->a11y->states(filter->ref) >> atspi::Focused & 1u; }, 5000));
        QVERIFY(RealClient::type("Rev"));
        QTRY_COMPARE_WITH_TIMEOUT(client->a11y->text(filter->ref), QStringLiteral("Rev"), 5000);
        shot("filter");
        QVERIFY2(client->a11y->states(filter->ref) >> atspi::Focused & 1u, qPrintable(focusedName()));
        // Emptied again for what follows.
        QVERIFY(RealClient::key("ctrl+a BackSpace"));
        QTRY_COMPARE_WITH_TIMEOUT(client->a11y->text(filter->ref), QString(), 5000);
    }

    // Files, Add files, an event chosen: the page asks for that event's documents only and
    // lists them; the delete button deletes that event's file.
    void addFilesListsTheChosenEventsDocuments() {
        openTab(tx("nav_files"));
        auto add = waitFor("push button", tx("files_add"));
        QVERIFY2(add, qPrintable(tree()));
        const qsizetype mark = demo.requests().size();
        QVERIFY2(leadsTo(*add, "list item", "Research study, round 2"), qPrintable(tree()));
        auto dest = waitForPrefix("list item", "Research study, round 2");
        QVERIFY2(dest, qPrintable(tree()));
        // The files tab lists Agenda.pdf too: the page is there once the chosen event's
        // document shows and none of another event does (a loaded machine pushes it late).
        QVERIFY2(client->clickUntil(*dest, [&] { return showing("list item", "Agenda.pdf") && !showing("list item", "Welcome.pdf"); }),
                 qPrintable(tree()));
        shot("addfiles");
        QCOMPARE(demo.since(mark, "GET /api/docs?"), QStringList{"GET /api/docs?eventId=e3"});
        auto del = waitFor("push button", tx("delete"));
        QVERIFY2(del, qPrintable(tree()));
        QVERIFY(click(*del));
        QVERIFY2(waitFor("label", "Agenda.pdf", 5000), qPrintable(tree()));
        // The question starts on Keep: Tab to Delete, and Enter there.
        QVERIFY(RealClient::key("Tab Return"));
        QTRY_COMPARE_WITH_TIMEOUT(demo.since(mark, "DELETE "), QStringList{"DELETE /api/docs/doc-agenda"}, 10000);
        // The dialog gone (while it closes, its shade still takes the clicks) and the file with it.
        QVERIFY2(QTest::qWaitFor([&] { return !showing("label", "Agenda.pdf") && !showing("list item", "Agenda.pdf"); },
                                 10000),
                 qPrintable(tree()));
        auto back = waitFor("push button", tx("back"));
        QVERIFY2(back, qPrintable(tree()));
        QVERIFY2(leadsTo(*back, "push button", tx("files_add")), qPrintable(tree()));
    }

    // The session page of a finished session, its recording playing: making tasks from the
    // summary leaves the player where it was. On the way, Tab in a note walks on instead of
    // typing a tab.
    void createTasksLeavesThePlayerPlaying() {
        openSession();
        auto play = waitFor("push button", tx("play"));
        QVERIFY2(play, qPrintable(tree()));
        QVERIFY(click(*play));
        // Listened for a while: a few seconds in.
        QVERIFY2(QTest::qWaitFor([&] { return playedSec() >= 3; }, 20000), qPrintable(tree()));
        auto create = waitFor("push button", tx("create_tasks"));
        QVERIFY2(create, qPrintable(tree()));
        QVERIFY(click(*create));
        auto second = waitFor("check box", "Book a follow-up");
        QVERIFY2(second, qPrintable(tree()));
        auto go = waitFor("push button", tx("create_n", {{"n", 2}}));
        QVERIFY2(go, qPrintable(tree()));
        // Measured once the sheet has risen into place.
        QVERIFY(QTest::qWaitFor([&] {
            const auto a = client->a11y->extents(go->ref);
            QTest::qWait(120);
            return a && a == client->a11y->extents(go->ref);
        }, 5000));
        shot("sheet-open");
        // A screen reader names the sheet by its title.
        QVERIFY2(waitFor("dialog", tx("create_tasks_title"), 5000), qPrintable(tree()));
        // Tab in the first item's note goes on to the next control.
        auto note = waitFor("text", tx("task_note"));
        QVERIFY2(note, qPrintable(tree()));
        // The wheel over the sheet scrolls it: its rows move up under the pointer.
        const auto firstAt = client->a11y->extents(note->ref);
        QVERIFY(firstAt);
        QVERIFY(client->wheel(*note, 3));
        QVERIFY2(QTest::qWaitFor([&] {
            const auto now = client->a11y->extents(note->ref);
            return now && now->y() < firstAt->y() - 20;
        }, 5000), qPrintable(QStringLiteral("the note stayed at y %1 under the wheel").arg(firstAt->y())));
        QVERIFY(client->wheel(*note, -6));
        QVERIFY(QTest::qWaitFor([&] { return client->a11y->extents(note->ref) == firstAt; }, 5000));
        QVERIFY(click(*note));
        QVERIFY(QTest::qWaitFor([&] { return client->a11y->states(note->ref) >> atspi::Focused & 1u; }, 5000));
        const QString before = client->a11y->text(note->ref);
        QVERIFY(RealClient::key("Tab"));
        QVERIFY2(QTest::qWaitFor([&] { return !(client->a11y->states(note->ref) >> atspi::Focused & 1u); }, 5000),
                 qPrintable(focusedName()));
        QCOMPARE(client->a11y->text(note->ref), before);

        const int heard = playedSec();
        const qsizetype mark = demo.requests().size();
        QVERIFY(click(*go));
        QTRY_COMPARE_WITH_TIMEOUT(demo.since(mark, "POST /api/m/tasks").size(), 1, 10000);
        QVERIFY2(QTest::qWaitFor([&] { return !showing("push button", go->name); }, 10000), qPrintable(tree()));
        // The recording plays on from where it was.
        int lowest = heard;
        QVERIFY2(QTest::qWaitFor([&] {
            const int now = playedSec();
            lowest = std::min(lowest, now);
            return now >= heard + 2;
        }, 20000), qPrintable(QStringLiteral("played %1 s before the tasks, %2 s now").arg(heard).arg(playedSec())));
        QVERIFY2(lowest >= heard, qPrintable(QStringLiteral("played %1 s before the tasks, went back to %2 s").arg(heard).arg(lowest)));
        shot("after-tasks");
    }

    // Share as PDF: the folder dialog says Save, and the file goes into the folder it shows,
    // not into the subfolder its list highlights.
    void pdfGoesWhereTheDialogShows() {
        auto menu = waitFor("", tx("session_menu"));
        QVERIFY2(menu, qPrintable(tree()));
        QVERIFY(click(*menu));
        auto pdf = waitFor("", tx("share_pdf"));
        QVERIFY2(pdf, qPrintable(tree()));
        QVERIFY(click(*pdf));
        auto save = waitFor("push button", tx("save"));
        QVERIFY2(save, qPrintable(tree()));
        // The dialog itself is named Save (its window's title).
        QVERIFY2(waitFor("dialog", tx("save"), 5000), qPrintable(tree()));
        QVERIFY2(!showing("push button", "Open"), qPrintable(tree()));
        QVERIFY2(waitForPrefix("", "Alpha", 5000), qPrintable(tree()));
        shot("save-dialog");
        QVERIFY(click(*save));
        const QString docs = home.filePath("Documents");
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(docs + "/Quarterly review.pdf"); }, 15000),
                 qPrintable(QDir(docs).entryList().join(", ") + " / Alpha: " + QDir(docs + "/Alpha").entryList().join(", ")));
        QVERIFY(QDir(docs + "/Alpha").entryList(QDir::Files).isEmpty());
    }

    // Alt+Left goes back as Escape does: from the session page to its event's page, and from
    // there to the events tab (on X11 it is also the platform's Back key, and a shortcut that
    // held it twice never fired).
    void altLeftGoesBack() {
        QVERIFY2(waitFor("", tx("session_menu")), qPrintable(tree()));
        QVERIFY(client->activate());
        QVERIFY(RealClient::key("alt+Left"));
        QVERIFY2(waitFor("push button", tx("meeting_open_full")), qPrintable(tree()));
        QVERIFY(RealClient::key("alt+Left"));
        QVERIFY2(waitFor("text", tx("filter_events_ph")), qPrintable(tree()));
    }
};

QTEST_MAIN(TstNewUserWalk)
#include "tst_newuserwalk.moc"
