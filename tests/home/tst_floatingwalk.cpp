// The real client on the test display, signed in to the demo stand-in by typing: its floating
// buttons never lie over a control, where a list rests and once it is scrolled to its end (the
// tasks tab's pager, the events tab's cards), and a notice never lies over the buttons of a
// sheet opened while it shows. Where things lie is read as a screen reader reads it: the
// extents AT-SPI gives for each object of the client's window.
// The desktop is dark here (a stand-in portal on the session bus answers so, a moment after
// the ask, as a portal that is slow to start does): the window's first picture is dark, the
// menus are readable, and the keyboard alone presses buttons with Enter and sees a mark on
// each control it is on.
// TOVIMBRA_WALK_LANG picks the interface language (English by default); TOVIMBRA_SHOTS set to
// a folder keeps a picture of each place measured.
// test-lock: display keyring portal
// test-serial
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <QImage>
#include <QScopeGuard>
#include <QTimer>

#include "app/core/i18n.h"
#include "backend.h"
#include "support/pixels.h"
#include "support/darkportal.h"
#include "support/realclient.h"

using testenv::RealClient;

namespace {
// The palette's dark accent, as the focus ring draws it.
bool nearAccent(QRgb c) {
    return std::abs(qRed(c) - 0x4f) < 40 && std::abs(qGreen(c) - 0xc2) < 40 && std::abs(qBlue(c) - 0xa9) < 40;
}
}  // namespace

class TstFloatingWalk : public QObject {
    Q_OBJECT
    testenv::DemoBackend demo;
    QTemporaryDir config;
    std::unique_ptr<RealClient> client;
    // Says dark 300 ms after the ask.
    testenv::DarkPortal portal{300};
    QImage firstPicture;  // the window as soon as it showed

    // The client's window as the display shows it now.
    // On a loaded machine a grab may hang (the window not yet mapped, the X server busy): it
    // is taken once the window is viewable, and one that does not finish is ended and taken
    // again. The waits turn the event loop: this process answers the client as its portal.
    bool runFor(QProcess &p, const QString &program, const QStringList &args, int ms) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", qEnvironmentVariable("TOVIMBRA_TEST_DISPLAY"));
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, ms))
            return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        p.kill();
        p.waitForFinished();
        return false;
    }
    QImage grab() {
        QString id;
        const bool mapped = QTest::qWaitFor([&] {
            id = client->window();
            QProcess info;
            return !id.isEmpty() && runFor(info, "xwininfo", {"-id", id}, 10000) &&
                   info.readAllStandardOutput().contains("Map State: IsViewable");
        }, 30000);
        if (!mapped) return {};
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QProcess import;
            if (runFor(import, "import", {"-window", id, "png:-"}, 20000)) {
                const QImage picture = QImage::fromData(import.readAllStandardOutput(), "PNG");
                if (!picture.isNull()) return picture;
            }
            qWarning("window grab %d did not give a picture: taken again", attempt);
        }
        return {};
    }
    // A control's box in the window's picture.
    QRect inWindow(const atspi::Node &n) {
        const auto r = client->a11y->extents(n.ref, atspi::Window);
        return r ? *r : QRect();
    }
    // Waits until the object's place stays the same across two looks.
    bool still(const atspi::Node &n) {
        return QTest::qWaitFor([&] {
            const auto a = client->a11y->extents(n.ref);
            QTest::qWait(120);
            return a && a == client->a11y->extents(n.ref);
        }, 5000);
    }

    QString tree() { return client->tree(); }
    QString lang() const { return qEnvironmentVariable("TOVIMBRA_WALK_LANG", QStringLiteral("en")); }
    void shot(const QString &name) {
        const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
        if (dir.isEmpty()) return;
        const QImage picture = grab();
        QVERIFY(!picture.isNull());
        QVERIFY(picture.save(QStringLiteral("%1/floating-%2-%3.png").arg(dir, name, lang())));
    }
    std::optional<atspi::Node> waitFor(const QString &role, const QString &name, int ms = 15000) {
        return client->waitFor(role, name, ms);
    }
    // Wheel turns over the middle of a list, far more than its length: it rests at its end.
    void scrollToEnd(const atspi::Node &list) {
        const auto r = client->a11y->extents(list.ref);
        QVERIFY(r);
        QVERIFY(RealClient::xdotool({"mousemove", QString::number(r->center().x()), QString::number(r->center().y())}));
        QVERIFY(RealClient::xdotool({"click", "--repeat", "40", "--delay", "15", "5"}));
        QVERIFY(RealClient::xdotool({"mousemove", "0", "0"}));
        // The flick has settled once two walks a moment apart see the same places.
        QString before, after = places();
        (void)QTest::qWaitFor([&] {
            before = after;
            QTest::qWait(150);
            after = places();
            return before == after;
        }, 5000);
    }
    QString places() {
        QString out;
        for (const atspi::Node &n : client->a11y->walk(client->app))
            if (auto r = client->a11y->extents(n.ref)) out += QStringLiteral("%1,%2;").arg(r->x()).arg(r->y());
        return out;
    }
    // Every showing control or text whose visible part (what the lists above it do not clip
    // away) lies partly under `cover`; the cover itself, its parts and what holds it aside.
    QStringList under(const atspi::Node &cover, const QStringList &kinds) {
        const auto box = client->a11y->extents(cover.ref);
        if (!box) return {QStringLiteral("the cover has no extents")};
        const QList<atspi::Node> nodes = client->a11y->walk(client->app);
        QList<atspi::Node> stack;  // the nodes above the one at hand
        QSet<QString> skipped;     // paths of the cover and what holds it
        for (const atspi::Node &n : nodes) {
            while (!stack.isEmpty() && stack.last().depth >= n.depth) stack.removeLast();
            stack << n;
            if (n.ref.path == cover.ref.path)
                for (const atspi::Node &a : stack) skipped << a.ref.path;
        }
        QStringList hit;
        QList<std::pair<int, QRect>> clips;  // the lists above the node: depth, visible part
        int coverDepth = -1;
        for (const atspi::Node &n : nodes) {
            while (!clips.isEmpty() && clips.last().first >= n.depth) clips.removeLast();
            if (coverDepth >= 0 && n.depth <= coverDepth) coverDepth = -1;
            if (n.ref.path == cover.ref.path) coverDepth = n.depth;
            const auto r = client->a11y->extents(n.ref);
            if (!r) continue;
            QRect seen = *r;
            for (const auto &c : clips) seen &= c.second;
            if (n.role == QLatin1String("list")) clips.append({n.depth, seen});
            if (coverDepth >= 0 || skipped.contains(n.ref.path) || !kinds.contains(n.role) || seen.isEmpty()) continue;
            if (seen.intersects(*box))
                hit << QStringLiteral("%1 '%2' at %3,%4 %5x%6 under %7,%8 %9x%10")
                           .arg(n.role, n.name)
                           .arg(seen.x())
                           .arg(seen.y())
                           .arg(seen.width())
                           .arg(seen.height())
                           .arg(box->x())
                           .arg(box->y())
                           .arg(box->width())
                           .arg(box->height());
        }
        return hit;
    }
    static QStringList controls() {
        return {"push button", "list item", "check box", "label", "text", "page tab", "toggle button", "combo box"};
    }
    // Nothing under the floating button where the list rests, nor once scrolled to its end
    // (where `lastRow`, when given, shows).
    void checkFree(const QString &fabName, const QString &listName, const QString &lastRow) {
        auto fab = waitFor("push button", fabName);
        QVERIFY2(fab, qPrintable(tree()));
        auto list = waitFor("list", listName);
        QVERIFY2(list, qPrintable(tree()));
        shot(listName + "-rest");
        QStringList hit = under(*fab, controls());
        QVERIFY2(hit.isEmpty(), qPrintable("at rest:\n" + hit.join('\n')));
        scrollToEnd(*list);
        if (!lastRow.isEmpty())
            QVERIFY2(waitFor("", lastRow, 5000), qPrintable("the list's end never showed:\n" + tree()));
        shot(listName + "-end");
        hit = under(*fab, controls());
        QVERIFY2(hit.isEmpty(), qPrintable("at the end:\n" + hit.join('\n')));
    }
    void openTab(const QString &name) { QVERIFY2(client->pressTab(name), qPrintable(tree())); }

    // Back to the shell's tabs from whatever page an earlier step left open: the page's own
    // back button, pressed as a screen reader presses it, until the tabs show again.
    void backToTabs() {
        for (int i = 0; i < 4; ++i) {
            if (QTest::qWaitFor([&] { return client->a11y->find(client->app, "", tx("nav_events")).has_value(); }, 1500))
                return;
            if (auto back = client->a11y->find(client->app, "push button", tx("back")))
                (void)client->a11y->doAction(back->ref, "Press");
        }
        QVERIFY2(client->a11y->find(client->app, "", tx("nav_events")), qPrintable(tree()));
    }

private slots:
    void initTestCase() {
        if (const QString why = RealClient::missing(); !why.isEmpty()) QSKIP(qPrintable(why));
        client = std::make_unique<RealClient>();
        QVERIFY2(client->a11y->isConnected(), qPrintable(client->a11y->error()));
        demo.start();
        testenv::run(I18n::instance().setLang(lang()));
        // Enough tasks of the demo user for more than one page; its four events as they are.
        auto &tasks = demo.backend->db["tasks"];
        const auto model = tasks.at(0);
        for (int i = 0; i < 30; ++i) {
            auto t = model;
            t["id"] = "tx" + std::to_string(i);
            t["text"] = "Follow-up " + std::to_string(i + 1);
            tasks.push_back(t);
        }

        QVERIFY(QDir().mkpath(config.path() + "/Tovimbra"));
        QFile conf(config.path() + "/Tovimbra/Tovimbra.conf");
        QVERIFY(conf.open(QIODevice::WriteOnly));
        conf.write("[General]\nlang=" + lang().toLatin1() + "\nonboarded_v1=true\n");
        conf.close();
        portal.publish();
        QVERIFY2(client->start(config.path(), QString::fromStdString(demo.http->origin())),
                 "the client never appeared on the accessibility bus");
        // The first picture of the window, taken as soon as it shows.
        QVERIFY(QTest::qWaitFor([&] { return !client->window().isEmpty(); }, 15000));
        firstPicture = grab();

        // Signed in as a user does it: the e-mail field has the keyboard, Tab to the password.
        QVERIFY(client->signInByTyping(tx("email"), devserver::kDemoEmail, devserver::kDemoPassword));
        QVERIFY2(waitFor("page tab", tx("nav_events")) || waitFor("push button", tx("nav_events")), qPrintable(tree()));
    }

    void cleanupTestCase() {
        client.reset();
        demo.stop();
        portal.withdraw();
    }

    // A dark desktop never sees a light window: the first picture is dark already.
    void startsInTheDesktopsTheme() {
        if (!portal.published()) QSKIP("no session bus for the stand-in portal");
        QVERIFY(!firstPicture.isNull());
        const QRect middle(firstPicture.width() / 4, firstPicture.height() / 4, firstPicture.width() / 2,
                           firstPicture.height() / 2);
        const pixels::Ink ink = pixels::ink(firstPicture, middle);
        QVERIFY2(pixels::luminance(ink.background) < 0.05,
                 qPrintable(QStringLiteral("first picture's background %1").arg(QColor(ink.background).name())));
    }

    void newTaskLeavesThePagerFree() {
        openTab(tx("nav_tasks"));
        checkFree(tx("new_task"), tx("nav_tasks"), tx("page_next"));
    }

    void newEventLeavesTheCardsFree() {
        openTab(tx("nav_events"));
        checkFree(tx("new_item"), tx("nav_events"), {});
    }

    // Approving a member says "Approved"; the add-member sheet opened at once keeps its
    // buttons clear of that notice.
    void noticeLeavesTheSheetsButtonsFree() {
        openTab(tx("nav_settings"));
        auto team = waitFor("push button", tx("team"));
        QVERIFY2(team, qPrintable(tree()));
        // Pressed as a screen reader presses it: a plain button hears it as a click.
        QVERIFY(client->a11y->doAction(team->ref, "Press"));
        auto approve = waitFor("push button", tx("approve"));
        QVERIFY2(approve, qPrintable(tree()));
        auto add = waitFor("push button", tx("add_user"));
        QVERIFY2(add, qPrintable(tree()));
        QVERIFY(client->a11y->doAction(approve->ref, "Press"));
        auto approved = waitFor("alert message", tx("admin_approved"), 5000);
        QVERIFY2(approved, qPrintable(tree()));
        // The notice leaves the floating button free as well.
        QVERIFY(still(*approved));
        QStringList covered = under(*approved, {"push button"});
        QVERIFY2(covered.isEmpty(), qPrintable(covered.join('\n')));
        QVERIFY(client->a11y->doAction(add->ref, "Press"));
        QVERIFY2(waitFor("push button", tx("save"), 5000), qPrintable(tree()));
        // Measured once the sheet and the notice stand still.
        std::optional<atspi::Node> cover;
        QVERIFY2(QTest::qWaitFor([&] {
            auto notice = client->a11y->find(client->app, "alert message", tx("admin_approved"));
            auto save = client->a11y->find(client->app, "push button", tx("save"));
            if (!notice || !save) return false;
            const auto a = client->a11y->extents(notice->ref);
            const auto b = client->a11y->extents(save->ref);
            QTest::qWait(120);
            const bool still = a && b && a == client->a11y->extents(notice->ref) && b == client->a11y->extents(save->ref);
            if (still) cover = notice;
            return still;
        }, 5000), "the notice closed before the sheet was in place: nothing measured");
        shot("sheet");
        const QStringList hit = under(*cover, {"push button"});
        QVERIFY2(hit.isEmpty(), qPrintable(hit.join('\n')));
        QVERIFY(RealClient::key("Escape"));
        QVERIFY(QTest::qWaitFor([&] { return !client->a11y->find(client->app, "push button", tx("save")); }, 5000));
    }

    // A new task from the tasks tab, with the keyboard: the event sheet's first row by Enter,
    // the task sheet says which event the task goes to, Enter creates it, and the notice
    // leaves the floating button free.
    void newTaskNamesItsEventAndItsNoticeKeepsClear() {
        backToTabs();  // off the team page
        openTab(tx("nav_tasks"));
        auto fab = waitFor("push button", tx("new_task"));
        QVERIFY2(fab, qPrintable(tree()));
        QVERIFY(client->a11y->doAction(fab->ref, "Press"));
        QVERIFY2(waitFor("", tx("pick_event"), 10000), qPrintable(tree()));
        QVERIFY(RealClient::key("Return"));
        const QString goesTo = tx("task_goes_to").section("{e}", 0, 0);
        std::optional<atspi::Node> named;
        QVERIFY2(QTest::qWaitFor([&] {
            for (const atspi::Node &n : client->a11y->walk(client->app))
                if (n.name.startsWith(goesTo) && n.name.size() > goesTo.size() + 1) {
                    named = n;
                    return true;
                }
            return false;
        }, 10000), qPrintable("the task sheet names no event:\n" + tree()));
        shot("new-task-sheet");
        QVERIFY(RealClient::type("Book the room"));
        QVERIFY(RealClient::key("Return"));
        auto notice = waitFor("alert message", tx("tasks_created", {{"n", 1}}), 10000);
        QVERIFY2(notice, qPrintable(tree()));
        QVERIFY(still(*notice));
        shot("task-created");
        const QStringList hit = under(*notice, {"push button"});
        QVERIFY2(hit.isEmpty(), qPrintable(hit.join('\n')));
    }

    // The event page with the keyboard in the dark: Enter on the focused "More actions"
    // button opens its menu, and the menu's entries are readable.
    void eventMenuByEnterIsReadableInTheDark() {
        openTab(tx("nav_events"));
        std::optional<atspi::Node> card;
        QVERIFY2(QTest::qWaitFor([&] {
            for (const atspi::Node &n : client->a11y->walk(client->app))
                if (n.role == "list item" && !n.name.isEmpty()) {
                    card = n;
                    return true;
                }
            return false;
        }, 15000), qPrintable(tree()));
        QVERIFY(client->a11y->doAction(card->ref, "Press"));
        auto more = waitFor("", tx("more_actions"));
        QVERIFY2(more, qPrintable(tree()));
        QVERIFY(client->a11y->doAction(more->ref, "SetFocus"));
        QVERIFY(QTest::qWaitFor([&] {
            auto m = client->a11y->find(client->app, "", tx("more_actions"));
            return m && m->has(atspi::Focused);
        }, 5000));
        QVERIFY(RealClient::key("Return"));
        auto edit = waitFor("menu item", tx("edit_item"), 5000);
        QVERIFY2(edit, qPrintable("Enter opened no menu:\n" + tree()));
        QVERIFY(still(*edit));
        shot("event-menu");
        const QImage picture = grab();
        for (const QString &entry : {tx("edit_item"), tx("delete")}) {
            auto item = waitFor("menu item", entry, 5000);
            QVERIFY2(item, qPrintable(entry));
            const pixels::Ink ink = pixels::ink(picture, inWindow(*item));
            QVERIFY2(pixels::luminance(ink.background) < 0.08 && ink.contrast >= 4.5,
                     qPrintable(QStringLiteral("%1: text %2 on %3, contrast %4")
                                    .arg(entry, QColor(ink.text).name(), QColor(ink.background).name())
                                    .arg(ink.contrast)));
        }
        QVERIFY(RealClient::key("Escape"));
        QVERIFY(QTest::qWaitFor([&] { return !client->a11y->find(client->app, "menu item", tx("edit_item")); }, 5000));
        QVERIFY(RealClient::key("Escape"));
        backToTabs();
    }

    // Tab onto the bell: a ring in the accent colour marks it.
    void theBellShowsTheKeyboard() {
        openTab(tx("nav_dashboard"));
        // Its name carries the unread count: "Notifications (3)".
        const auto findBell = [&]() -> std::optional<atspi::Node> {
            for (const atspi::Node &n : client->a11y->walk(client->app))
                if (n.role == "push button" && n.name.startsWith(tx("notifications"))) return n;
            return std::nullopt;
        };
        std::optional<atspi::Node> bell;
        QVERIFY2(QTest::qWaitFor([&] { return (bell = findBell()).has_value(); }, 15000), qPrintable(tree()));
        // Accent pixels about the bell's place, against the picture before the keyboard came:
        // the bell's box as the bridge gives it may take in its neighbours.
        const QRect box = inWindow(*bell).adjusted(-6, -6, 6, 6);
        const auto accentAround = [&](const QImage &picture) {
            int n = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (picture.rect().contains(x, y) && nearAccent(picture.pixel(x, y))) ++n;
            return n;
        };
        const int before = accentAround(grab());
        bool focused = false;
        for (int i = 0; i < 40 && !focused; ++i) {
            QVERIFY(RealClient::key("Tab"));
            (void)QTest::qWaitFor([&] {
                bell = findBell();
                return (focused = bell && bell->has(atspi::Focused));
            }, 300);
        }
        QVERIFY2(focused, qPrintable("Tab never reached the bell:\n" + tree()));
        int added = 0;
        // The ring is drawn on a frame after the focus moved.
        QVERIFY2(QTest::qWaitFor([&] { return (added = accentAround(grab()) - before) >= 120; }, 5000),
                 qPrintable(QStringLiteral("%1 accent pixels more around the bell").arg(added)));
        shot("bell-focus");
    }
};

QTEST_MAIN(TstFloatingWalk)
#include "tst_floatingwalk.moc"
