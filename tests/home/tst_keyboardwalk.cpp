// The real client on the test display, signed in to the demo stand-in, walked with the
// keyboard alone and watched through AT-SPI as a screen reader watches it: Tab on the tasks
// tab walks its controls in reading order and lands only on what shows, a destructive question
// starts on its safe answer, the event cards and an event's documents open with Tab, the
// arrows and Enter, the keyboard comes back to where it was after a page or a dialog, the
// team page's Remove buttons say whom they remove and removing one leaves the keyboard
// somewhere Escape still works, and each tab's content is a pane named by its tab.
// TOVIMBRA_SHOTS set to a folder keeps a picture of each step; TOVIMBRA_WALK_LANG (a language
// code) walks in that language, TOVIMBRA_WALK_DARK=1 on a dark desktop, for looking at them.
// test-lock: display keyring portal
// test-serial
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "app/core/i18n.h"
#include "support/darkportal.h"
#include "support/realclient.h"

using testenv::RealClient;

class TstKeyboardWalk : public QObject {
    Q_OBJECT
    testenv::FrontedDemo demo;
    std::unique_ptr<RealClient> client;
    testenv::DarkPortal portal;

    QString tree() { return client->tree(); }
    void shot(const QString &name) { QVERIFY(testenv::shot("keys-" + name)); }
    std::optional<atspi::Node> waitFor(const QString &role, const QString &name, int ms = 15000) {
        return client->waitFor(role, name, ms);
    }
    bool showing(const QString &role, const QString &prefix) { return client->showing(role, prefix); }
    // The control that has the keyboard, if any: the deepest object that says it is focused
    // (the scopes around it say so too).
    std::optional<atspi::Node> focused() {
        std::optional<atspi::Node> found;
        for (const atspi::Node &n : client->a11y->walk(client->app))
            if (n.has(atspi::Focused) && (!found || n.depth > found->depth)) found = n;
        return found;
    }
    static QString say(const std::optional<atspi::Node> &n) {
        return n ? n->role + " '" + n->name + "'" : QStringLiteral("nothing");
    }
    // Waits until the keyboard is on a control of that role whose name starts so.
    bool focusIs(const QString &role, const QString &prefix, int ms = 8000) {
        return QTest::qWaitFor([&] {
            const auto f = focused();
            return f && f->role == role && f->name.startsWith(prefix);
        }, ms);
    }
    // Presses `key` until the keyboard is on such a control; the controls it passed, in order.
    std::optional<QList<atspi::Node>> keyTo(const QString &key, const QString &role, const QString &prefix, int most = 30) {
        QList<atspi::Node> passed;
        for (int i = 0; i < most; ++i) {
            const auto before = focused();
            if (!RealClient::key(key)) return std::nullopt;
            // The keyboard has moved (or there is one control only).
            (void)QTest::qWaitFor([&] {
                const auto now = focused();
                return now && (!before || now->ref.path != before->ref.path);
            }, 3000);
            const auto now = focused();
            if (!now) return std::nullopt;
            passed << *now;
            // What has the keyboard is on the screen (scrolled there, if need be).
            const QRect window = windowRect();
            if (!QTest::qWaitFor([&] {
                    const auto r = client->a11y->extents(now->ref);
                    return client->a11y->states(now->ref) >> atspi::Showing & 1u && r && window.contains(r->center());
                }, 2000)) {
                const auto r = client->a11y->extents(now->ref);
                outOfSight << QStringLiteral("%1 at %2,%3 (window %4,%5 %6x%7)")
                                  .arg(say(now)).arg(r ? r->x() : -1).arg(r ? r->y() : -1)
                                  .arg(window.x()).arg(window.y()).arg(window.width()).arg(window.height());
            }
            if (now->role == role && now->name.startsWith(prefix)) return passed;
        }
        QStringList seen;
        for (const atspi::Node &n : passed) seen << say(n);
        qWarning().noquote() << "never reached" << role << prefix << "; walked:" << seen.join(" | ");
        return std::nullopt;
    }
    // What keyTo saw focused outside the window.
    QStringList outOfSight;
    // The window's rectangle on the screen.
    QRect windowRect() {
        for (const atspi::Ref &w : client->a11y->children(client->app))
            if (auto r = client->a11y->extents(w)) return *r;
        return {};
    }

private slots:
    void initTestCase() {
        if (const QString why = RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        QVERIFY(demo.start());
        if (const QString lang = qEnvironmentVariable("TOVIMBRA_WALK_LANG"); !lang.isEmpty()) {
            QFile conf(demo.config.path() + "/Tovimbra/Tovimbra.conf");
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write(QStringLiteral("[General]\nlang=%1\nonboarded_v1=true\n").arg(lang).toUtf8());
            conf.close();
            testenv::run(I18n::instance().setLang(lang));
        }
        if (qEnvironmentVariableIntValue("TOVIMBRA_WALK_DARK")) {
            QVERIFY(portal.publish());
        }
        client = std::make_unique<RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));
        QVERIFY2(client->start(demo.config.path(), QString::fromStdString(demo.srv->origin())), "the client never appeared on the accessibility bus");
        QVERIFY2(waitFor("page tab", tx("nav_events")), qPrintable(tree()));
        QVERIFY(client->activate());
    }
    void cleanupTestCase() {
        if (client) client->stop();
        portal.withdraw();
    }

    // A tab's content is the pane it shows, named by its tab: the dashboard's name belongs to
    // one tab only.
    void tabContentIsAPaneNamedByItsTab() {
        QVERIFY2(waitFor("panel", tx("nav_dashboard")), qPrintable(tree()));
        int tabs = 0;
        for (const atspi::Node &n : client->a11y->walk(client->app))
            if (n.role == "page tab" && n.name == tx("nav_dashboard")) ++tabs;
        QCOMPARE(tabs, 1);
    }

    // Tab on the tasks tab: the status filter, whose tasks, one card (the current one) with its
    // buttons, the pager, the new-task button, in that order, each one on the screen; Delete on
    // the card asks with Keep focused, and Enter there deletes nothing.
    void tasksTabWalksInReadingOrder() {
        QVERIFY(client->pressTab(tx("nav_tasks")));
        QVERIFY2(client->waitForPrefix("list item", "Send the sync notes"), qPrintable(tree()));
        auto filter = waitFor("page tab list", tx("task_status"));
        QVERIFY2(filter, qPrintable(tree()));
        QVERIFY2(waitFor("page tab list", tx("tasks_whose")), qPrintable(tree()));
        // From the new-task button round once more to it.
        auto walked = keyTo("Tab", "push button", tx("new_task"));
        QVERIFY2(walked, qPrintable(say(focused())));
        outOfSight.clear();
        walked = keyTo("Tab", "push button", tx("new_task"), 40);
        QVERIFY2(walked, qPrintable(say(focused())));
        QVERIFY2(outOfSight.isEmpty(), qPrintable("focused out of sight: " + outOfSight.join("; ")));
        QStringList seen;
        for (const atspi::Node &n : *walked) seen << n.role + " '" + n.name + "'";
        const auto at = [&](const QString &entry) { return seen.indexOf(entry); };
        const int status = at("page tab list '" + tx("task_status") + "'");
        const int who = at("page tab list '" + tx("tasks_whose") + "'");
        qsizetype card = -1, cards = 0;
        for (qsizetype i = 0; i < seen.size(); ++i)
            if (seen[i].startsWith("list item ")) {
                if (card < 0) card = i;
                ++cards;
            }
        const int sort = [&] {
            for (qsizetype i = 0; i < seen.size(); ++i)
                if (seen[i].startsWith("push button") && i > card && card >= 0) return int(i);
            return -1;
        }();
        QVERIFY2(status >= 0 && who > status && card > who && sort > card, qPrintable(seen.join("\n")));
        QVERIFY2(cards == 1, qPrintable(seen.join("\n")));  // one Tab stop for the list
        QCOMPARE(seen.count("push button '" + tx("delete_task") + "'"), 1);
        shot("tasks-walk");

        // Back to the card; Delete asks, on Keep.
        QVERIFY(keyTo("Tab", "list item", ""));
        const QString cardName = focused()->name;
        QVERIFY(RealClient::key("Delete"));
        QVERIFY2(waitFor("dialog", tx("delete_task"), 8000), qPrintable(tree()));
        QVERIFY2(focusIs("push button", tx("keep")), qPrintable(say(focused())));
        shot("tasks-delete-question");
        const size_t before = demo.srv->count();
        QVERIFY(RealClient::key("Return"));
        QVERIFY2(QTest::qWaitFor([&] { return !showing("dialog", tx("delete_task")); }, 8000), qPrintable(tree()));
        // The keyboard is back on the card it left, and nothing was deleted.
        QVERIFY2(focusIs("list item", cardName), qPrintable(say(focused())));
        for (size_t i = before; i < demo.srv->count(); ++i) QVERIFY(demo.srv->requests()[i].method != "DELETE");
    }

    // The events tab: Tab reaches a card, Down the next one, Enter opens it; the page starts on
    // a control, and Escape brings the keyboard back to the card that opened it.
    void eventCardsOpenByKeyboard() {
        QVERIFY(client->pressTab(tx("nav_events")));
        QVERIFY2(waitFor("text", tx("filter_events_ph")), qPrintable(tree()));
        auto walked = keyTo("Tab", "list item", "");
        QVERIFY2(walked, qPrintable(say(focused())));
        QVERIFY2(walked->size() <= 6, qPrintable(say(focused())));
        const QString first = focused()->name;
        QVERIFY(RealClient::key("Down"));
        QVERIFY2(QTest::qWaitFor([&] {
            const auto f = focused();
            return f && f->role == "list item" && f->name != first;
        }, 5000), qPrintable(say(focused())));
        const QString second = focused()->name;
        shot("events-card");
        QVERIFY(RealClient::key("Return"));
        QVERIFY2(waitFor("push button", tx("back")), qPrintable(tree()));
        // The new page has the keyboard on one of its controls.
        QVERIFY2(QTest::qWaitFor([&] {
            const auto f = focused();
            return f && f->has(atspi::Showing) && !f->name.isEmpty() && !(f->role == "list item" && f->name == second);
        }, 8000), qPrintable(say(focused())));
        QVERIFY(RealClient::key("Escape"));
        QVERIFY2(focusIs("list item", second), qPrintable(say(focused())));
    }

    // An event's documents: Tab reaches a document, Enter opens its preview.
    void documentOpensByKeyboard() {
        QVERIFY(testenv::addEventDoc(*demo.backend, "doc-keys", "Keyboard agenda.pdf", "e1"));
        QVERIFY(client->pressTab(tx("nav_events")));
        QVERIFY(keyTo("Tab", "list item", "Weekly product sync"));
        QVERIFY(RealClient::key("Return"));
        QVERIFY2(waitFor("push button", tx("back")), qPrintable(tree()));
        // The documents tab, chosen as a reader chooses it.
        std::optional<atspi::Node> tab;
        QVERIFY2(QTest::qWaitFor([&] {
            for (const atspi::Node &n : client->a11y->walk(client->app))
                if (n.role == "page tab" && n.name.startsWith(tx("docs_tab", {{"n", "#"}}).section('#', 0, 0))) {
                    tab = n;
                    return true;
                }
            return false;
        }, 10000), qPrintable(tree()));
        QVERIFY(client->a11y->doAction(tab->ref, "Press"));
        QVERIFY2(client->waitForPrefix("list item", "Keyboard agenda.pdf"), qPrintable(tree()));
        QVERIFY2(keyTo("Tab", "list item", "Keyboard agenda.pdf", 40), qPrintable(say(focused())));
        shot("document-focused");
        QVERIFY(RealClient::key("Return"));
        QVERIFY2(QTest::qWaitFor([&] { return showing("label", "Keyboard agenda.pdf") && !showing("list item", "Keyboard agenda.pdf"); }, 10000),
                 qPrintable(tree()));
        QVERIFY(RealClient::key("Escape"));
        QVERIFY2(focusIs("list item", "Keyboard agenda.pdf"), qPrintable(say(focused())));
        QVERIFY(RealClient::key("Escape"));
        QVERIFY2(waitFor("text", tx("filter_events_ph")), qPrintable(tree()));
    }

    // The team page: each Remove button says whom; removing one by keyboard (Tab from Keep to
    // Remove, Enter) leaves the keyboard on the row that took its place, and Escape still goes
    // back.
    void teamRemoveByKeyboard() {
        QVERIFY(client->pressTab(tx("nav_settings")));
        auto team = waitFor("push button", tx("team"));
        if (!team) team = client->waitForPrefix("", tx("team"));
        QVERIFY2(team, qPrintable(tree()));
        QVERIFY(client->a11y->doAction(team->ref, "Press"));
        QVERIFY2(waitFor("combo box", tx("sort")), qPrintable(tree()));
        auto remove = waitFor("push button", tx("remove_who", {{"n", "Mina Kato"}}));
        QVERIFY2(remove, qPrintable(tree()));
        QVERIFY(keyTo("Tab", "push button", tx("remove_who", {{"n", "Mina Kato"}}), 40));
        QVERIFY(RealClient::key("Return"));
        QVERIFY2(waitFor("dialog", tx("confirm_remove"), 8000), qPrintable(tree()));
        QVERIFY2(focusIs("push button", tx("keep")), qPrintable(say(focused())));
        QVERIFY(RealClient::key("Tab"));
        QVERIFY2(focusIs("push button", tx("remove")), qPrintable(say(focused())));
        const size_t before = demo.srv->count();
        QVERIFY(RealClient::key("Return"));
        QVERIFY2(QTest::qWaitFor([&] {
            for (size_t i = before; i < demo.srv->count(); ++i)
                if (demo.srv->requests()[i].method == "DELETE") return true;
            return false;
        }, 10000), "no DELETE was sent");
        QVERIFY2(QTest::qWaitFor([&] { return !showing("push button", tx("remove_who", {{"n", "Mina Kato"}})); }, 10000),
                 qPrintable(tree()));
        // The keyboard is on the row that took the removed one's place (its first control).
        QVERIFY2(QTest::qWaitFor([&] {
            const auto f = focused();
            return f && f->name.contains("Somchai Prasert");
        }, 8000), qPrintable(say(focused())));
        shot("team-after-remove");
        QVERIFY(RealClient::key("Escape"));
        QVERIFY2(QTest::qWaitFor([&] { return !showing("combo box", tx("sort")); }, 8000), qPrintable(tree()));
    }
};

QTEST_MAIN(TstKeyboardWalk)
#include "tst_keyboardwalk.moc"
