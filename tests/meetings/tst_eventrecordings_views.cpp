// The session form and the event page's bar as real views offscreen: each mode's texts and
// initial values, the keyboard alone (focus, Tab order, Enter, Escape), screen-reader names,
// picking and removing files, the bar's rows, a new session from the bar to the session page,
// and (with TOVIMBRA_SHOTS set to a folder) pictures of the upload form and the bar while
// uploading in several languages, light and dark.
#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/toast.h"
#include "app/core/theme.h"
#include "app/meetings/sessionformstate.h"
#include "support/testenv.h"

using devserver::Request;
using devserver::Response;
using testenv::run;

namespace {
// Counts recorded requests by method and path; the path is compared exactly, without the query.
int countOf(const devserver::TestServer &srv, const std::string &method, const std::string &path) {
    int n = 0;
    for (const auto &r : srv.requests()) n += r.method == method && r.path == path;
    return n;
}
}  // namespace

// Each test gets a fresh signed-in loopback server and a fresh fake file dialog; fonts and the
// animation switch are set once for the whole run.
class TstEventRecordingsViews : public QObject {
    Q_OBJECT
    testenv::Loopback lb;
    // Recording files written by file() live here for the whole run.
    QTemporaryDir dir;
    // Replaced and installed in each init(), so chosen files never carry over between tests.
    std::shared_ptr<fakes::FileDialogs> dialogs;

    // An empty page in a window, to open sheets over.
    std::unique_ptr<QQuickView> host() {
        auto v = std::make_unique<QQuickView>();
        // Lets the inline component's QML imports resolve from the resources.
        v->engine()->addImportPath("qrc:/");
        v->setResizeMode(QQuickView::SizeRootObjectToView);
        v->resize(480, 892);
        // Parented to the view, so the component is freed together with it.
        auto *c = new QQmlComponent(v->engine(), v.get());
        c->setData("import QtQuick\nimport Tovimbra\nRectangle { color: C.page }", QUrl("qrc:/host.qml"));
        QObject *root = c->create();
        // The errors are printed when the component cannot be created.
        if (!root) qWarning() << c->errors();
        // The root made above becomes the view's content, so sheets opened from it appear in this
        // window.
        v->setContent(QUrl("qrc:/host.qml"), c, root);
        v->show();
        return v;
    }
    // Opens the named screen with the given properties through the test environment.
    std::unique_ptr<QQuickView> page(const QString &qml, const QVariantMap &props) {
        return testenv::openView(qml, props);
    }
    // A single-recording event's page, loaded, nothing recorded yet; an upload as session s1
    // stops at 40 % until the gate opens.
    std::unique_ptr<QQuickView> meetingPage(testenv::Gate &gate, qint64 size) {
        // The event loads with no sessions, so the bar offers recording and uploading.
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, R"({"event":{"id":"e1","name":"Weekly product sync","kind":"MEETING"},"items":[]})"));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        lb.srv->on("POST", "/api/events/e1/upload/init", Response::json(200, R"({"session":{"id":"s1"}})"));
        lb.srv->on("POST", "/api/sessions/s1/upload/complete", Response::json(200, R"({"ok":true})"));
        // The part at offset 0 is answered with 40 % (size * 2 / 5: 1000 bytes gives 400); the
        // resend waits on the gate and then reports the whole size. The gate is captured by
        // reference and must outlive the upload.
        lb.srv->on("POST", "/api/sessions/s1/upload/part", devserver::Handler([&gate, size](const Request &r) {
                       if (r.param("offset") == "0")
                           return Response::json(200, R"({"offset":)" + std::to_string(size * 2 / 5) + "}");
                       gate.wait();
                       return Response::json(200, R"({"offset":)" + std::to_string(size) + "}");
                   }));
        // single marks a single-recording event.
        auto v = page("EventDetailScreen", {{"eventId", "e1"}, {"name", "Sync"}, {"single", true}});
        if (!QTest::qWaitForWindowExposed(v.get())) qWarning("the page was not shown");
        // QTRY_VERIFY returns from the function that contains it, which a function returning a
        // view cannot do; the lambda keeps that return inside it, and a failure is still recorded.
        [&] { QTRY_VERIFY(v->rootObject()->property("detail").value<QObject *>()->property("loaded").toBool()); }();
        return v;
    }
    QString file(const QString &name, qint64 size) {
        const QString p = dir.filePath(name);
        QFile f(p);
        if (!f.open(QIODevice::WriteOnly)) return {};
        f.write(QByteArray(size, 'a'));
        return p;
    }
    // The sheet asked from C++; `done` and `result` tell what it answered.
    struct Asked {
        // Set once the sheet has answered, whether or not it gave a result.
        bool done = false;
        // Empty when the sheet was closed without a result.
        std::optional<json::Body> result;
    };
    // The asking coroutines, kept to the end: a sheet taken down with its window answers late.
    std::vector<QCoro::Task<>> asking;
    // Starts the asking coroutine, keeps its task in `asking`, and returns the shared state; the
    // state is held by a shared_ptr so it survives both the view and this call.
    std::shared_ptr<Asked> ask(QQuickView &v, bool live, QVariantMap opts) {
        auto a = std::make_shared<Asked>();
        // The root is passed as a QPointer, so a root destroyed later is seen as null.
        auto fn = [](std::shared_ptr<Asked> a, QPointer<QQuickItem> from, bool live, QVariantMap opts) -> QCoro::Task<> {
            a->result = co_await SessionForms::ask(from, live, opts);
            a->done = true;
        };
        asking.push_back(fn(a, v.rootObject(), live, opts));
        return a;
    }
    // The visible item with this object name, or null when there is none.
    static QQuickItem *item(QQuickView &v, const char *name) { return testenv::findVisible(v.contentItem(), name); }
    static QString text(QQuickView &v, const char *name) {
        QQuickItem *i = item(v, name);
        // A placeholder naming the missing control makes a failed comparison show what was absent;
        // the edit row of modes expects "<formHint not shown>".
        return i ? i->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }
    // True only when the form exists and reports itself as open.
    static bool sheetOpen(QQuickView &v) {
        QObject *p = v.contentItem()->findChild<QObject *>("sessionForm");
        return p && p->property("opened").toBool();
    }
    static SessionFormState *state(QQuickView &v) {
        QObject *p = v.contentItem()->findChild<QObject *>("sessionForm");
        // The form's state object, which the tests drive directly when they pick files.
        return p ? p->findChild<SessionFormState *>() : nullptr;
    }
    static void click(QQuickView &v, QQuickItem *i) {
        // Clicks the centre of the item, mapped into window coordinates.
        QTest::mouseClick(&v, Qt::LeftButton, {}, i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint());
    }
    static void type(QQuickView &v, const QString &s) {
        // Sends each character as a Latin-1 key; the tests type only ASCII.
        for (const QChar c : s) QTest::keyClick(&v, c.toLatin1());
    }
    // The object name of the control that has the keyboard (a field's box counts as its field).
    static QString focused(QQuickView &v) {
        // Walks up from the item that holds the keyboard to the first ancestor with a name.
        for (QQuickItem *i = v.activeFocusItem(); i; i = i->parentItem())
            if (!i->objectName().isEmpty()) return i->objectName();
        return {};
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        // Fonts from the distributed assets, so texts are laid out as in the application.
        Theme::i().loadFonts(testenv::distDir() + "/data/ui_assets");
        // Without animation, sheets open and close in a single step.
        Theme::i().setAnimated(false);
    }
    // A fresh server and fresh fake dialogs for each test.
    void init() {
        lb.start();
        lb.signIn();
        dialogs = std::make_shared<fakes::FileDialogs>();
        plat::Platform::i().install<plat::FileDialogs>(dialogs);
    }
    void cleanup() {
        plat::Platform::i().uninstall<plat::FileDialogs>();
        lb.stop();
    }

    void modes_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<QVariantMap>("opts");
        QTest::addColumn<QStringList>("texts");  // sheet title, main button, hint, title field
        QTest::addColumn<QStringList>("choices");  // language, style
        QTest::addColumn<bool>("picks");
        // Create mode: empty title, defaults English and Executive, no file picker.
        QTest::newRow("create") << false << QVariantMap{{"create", true}}
                                << QStringList{"New session", "Create session",
                                               "Create an empty session now and record or upload later.", ""}
                                << QStringList{"English", "Executive"} << false;
        // Edit mode shows no hint, and starts from the session's title and its "auto" language.
        QTest::newRow("edit") << false
                              << QVariantMap{{"session", QVariantMap{{"id", "s1"}, {"title", "Q3 review"}, {"speaker", "Ann"},
                                                                     {"language", "auto"}, {"style", "article"}}}}
                              << QStringList{"Edit session", "Save", "<formHint not shown>", "Q3 review"}
                              << QStringList{"Detect automatically", "Article"} << false;
        // The live form starts with its title already filled in.
        QTest::newRow("live") << true << QVariantMap{}
                              << QStringList{"Live recording", "Start recording",
                                             "The audio is transcribed while you record.", "Live recording"}
                              << QStringList{"English", "Executive"} << false;
        // Only upload mode has the file picker.
        QTest::newRow("upload") << false << QVariantMap{}
                                << QStringList{"Upload recordings", "Upload",
                                               "Audio or video files such as mp3, m4a, wav, mp4", ""}
                                << QStringList{"English", "Executive"} << true;
    }
    // Each mode's title, button and hint; the edit form starts from the session's values.
    void modes() {
        QFETCH(bool, live);
        QFETCH(QVariantMap, opts);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, choices);
        QFETCH(bool, picks);
        auto v = host();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto asked = ask(*v, live, opts);
        QTRY_VERIFY(sheetOpen(*v));
        QCOMPARE((QStringList{text(*v, "formTitle"), text(*v, "goButton"), text(*v, "formHint"), text(*v, "titleField")}),
                 texts);
        QCOMPARE(item(*v, "langField")->property("shownLabel").toString(), choices[0]);
        QCOMPARE(item(*v, "styleField")->property("shownLabel").toString(), choices[1]);
        QCOMPARE(item(*v, "pickButton") != nullptr, picks);
        if (opts.contains("session")) QCOMPARE(text(*v, "speakerField"), "Ann");
        // The live button wears the live colour.
        QCOMPARE(item(*v, "goButton")->property("_tinted").toBool(), live);
        // Escape closes the sheet, which then answers without a result.
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(asked->done);
        QVERIFY(!asked->result);
    }

    // The keyboard alone: the title field has focus, Tab walks in reading order and wraps,
    // Enter in a field confirms (a blank title is refused with the banner), Escape closes
    // with no result.
    void keyboard() {
        // Create mode, with no file rows between the fields.
        auto v = host();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto asked = ask(*v, false, {{"create", true}});
        QTRY_VERIFY(sheetOpen(*v));
        QTRY_COMPARE(focused(*v), "titleFieldInput");
        QStringList walk;
        // Six Tabs cover the five controls after the title and then wrap back to it.
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(v.get(), Qt::Key_Tab);
            walk << focused(*v);
        }
        QCOMPARE(walk, (QStringList{"speakerFieldInput", "langField", "styleField", "goButton", "formClose",
                                    "titleFieldInput"}));

        // A title of spaces only counts as blank.
        type(*v, "   ");
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_COMPARE(text(*v, "formError"), "Please enter a session title.");
        QVERIFY(sheetOpen(*v));
        QVERIFY(!asked->done);
        // Typed after the spaces, "Board" is sent without them, so the title is trimmed before it
        // is used.
        type(*v, "Board");
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(asked->done);
        QVERIFY(asked->result);
        // The fields in order with their defaults: empty speaker, English, exec; create mode has
        // no "files".
        QCOMPARE(json::dump(*asked->result), R"({"title":"Board","speaker":"","language":"en","style":"exec"})");
    }

    // A new session's audio language starts at the interface language, as a live start's does.
    void newFormStartsAtTheInterfaceLanguage_data() {
        // Five interface languages, one row each.
        QTest::addColumn<QString>("lang");
        for (const char *l : {"th", "en", "de", "ja", "zh"}) QTest::newRow(l) << QString::fromLatin1(l);
    }
    void newFormStartsAtTheInterfaceLanguage() {
        QFETCH(QString, lang);
        run(I18n::instance().setLang(lang));  // the next test's start sets English again
        auto v = host();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto asked = ask(*v, false, {{"create", true}});
        QTRY_VERIFY(sheetOpen(*v));
        // The label shown is the translation of "lang_" plus the code.
        QCOMPARE(item(*v, "langField")->property("shownLabel").toString(), I18n::instance().t("lang_" + lang));
        QTRY_COMPARE(focused(*v), "titleFieldInput");
        type(*v, "Board");
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(asked->done);
        QVERIFY(asked->result);
        // The chosen language code itself is what the result carries.
        QCOMPARE(QString::fromStdString(asked->result->value("language", "")), lang);
    }

    // The close button, in live mode, answers without a result, the same as Escape.
    void closeButtonGivesNothing() {
        auto v = host();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto asked = ask(*v, true, {});
        QTRY_VERIFY(sheetOpen(*v));
        click(*v, item(*v, "formClose"));
        QTRY_VERIFY(asked->done);
        QVERIFY(!asked->result);
    }

    // Screen readers hear each control by its label or a translated description.
    void accessibleNames() {
        // 1572864 bytes is 1.5 × 1048576, shown as "1.5 MB".
        dialogs->files = {{"talk.MP3", file("talk.MP3", 1572864)}};
        auto v = host();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto asked = ask(*v, false, {});
        QTRY_VERIFY(sheetOpen(*v));
        // The picker asks the fake dialog, which returns talk.MP3.
        click(*v, item(*v, "pickButton"));
        QTRY_VERIFY(item(*v, "pickedFile_0"));
        const auto name = [&](const char *n) {
            QQuickItem *i = item(*v, n);
            return i ? QAccessible::queryAccessibleInterface(i)->text(QAccessible::Name) : QString();
        };
        QCOMPARE(name("formClose"), "Close");
        QCOMPARE(name("pickButton"), "Choose files");
        QCOMPARE(name("removeFile_0"), "Remove: talk.MP3");
        QCOMPARE(name("pickedFile_0"), "talk.MP3, 1.5 MB");
        QCOMPARE(name("titleFieldInput"), "Session title");
        QCOMPARE(name("speakerFieldInput"), "Speaker");
        QCOMPARE(name("langField"), "Audio language");
        QCOMPARE(name("styleField"), "Summary style");
        QCOMPARE(name("goButton"), "Upload");
        QCOMPARE(name("formTitle"), "Upload recordings");
        QTest::keyClick(v.get(), Qt::Key_Escape);
        QTRY_VERIFY(asked->done);
    }

    // Picking keeps only recording files and says why when none is left; rows can be
    // removed; the upload needs at least one file; the result lists the files in order.
    void pickingFiles() {
        // Upload mode; the files are picked through the form's state rather than its button.
        auto v = host();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        auto asked = ask(*v, false, {});
        QTRY_VERIFY(sheetOpen(*v));
        auto *st = state(*v);
        QVERIFY(st);
        // Sets what the fake dialog returns, or that it fails, and picks through the state.
        const auto pick = [&](QList<plat::PickedFile> files, bool fail = false) {
            dialogs->files = files;
            dialogs->fail = fail;
            run(st->pickFiles());
        };
        const QString talk = file("talk.MP3", 10), notes = file("notes.TXT", 10), b = file("b.m4a", 10);
        // The text file is dropped and the MP3 kept.
        pick({{"notes.TXT", notes}, {"talk.MP3", talk}});
        QCOMPARE(st->files().size(), 1);
        QTRY_COMPARE(text(*v, "fileName"), "talk.MP3");
        // Sizes are shown in megabytes to one decimal place, so 10 bytes reads "0.0 MB".
        QCOMPARE(text(*v, "fileSize"), "0.0 MB");
        // A pick with nothing suitable shows the error and keeps the file picked before.
        pick({{"notes.TXT", notes}});
        QTRY_COMPARE(text(*v, "formError"), "This file type is not supported. Choose an audio or video file.");
        QCOMPARE(st->files().size(), 1);
        // A failing dialog shows the generic error and keeps the files.
        pick({}, true);
        QTRY_COMPARE(text(*v, "formError"), "Something went wrong. Please try again.");
        // An empty pick, as from a cancelled dialog, clears the error and keeps the files.
        pick({});
        QTRY_VERIFY(!item(*v, "formError"));
        QCOMPARE(st->files().size(), 1);

        click(*v, item(*v, "removeFile_0"));
        QTRY_VERIFY(!item(*v, "pickedFile_0"));
        // With no file left, the main button refuses with the banner and the sheet stays open.
        click(*v, item(*v, "goButton"));
        QTRY_COMPARE(text(*v, "formError"), "Choose files");
        QVERIFY(sheetOpen(*v));

        // A pick replaces the list; the duplicate talk.MP3 is kept as its own row.
        pick({{"talk.MP3", talk}, {"b.m4a", b}, {"talk.MP3", talk}});
        QTRY_VERIFY(item(*v, "pickedFile_2"));
        // From the keyboard: the rows have just moved the sheet.
        item(*v, "removeFile_1")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(v.get(), Qt::Key_Space);
        QTRY_VERIFY(!item(*v, "pickedFile_2"));
        // Focus goes back to the title so that Enter confirms the form.
        item(*v, "titleFieldInput")->forceActiveFocus();
        type(*v, "Weekly");
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_VERIFY(asked->done);
        QVERIFY(asked->result);
        const std::string t = talk.toStdString();
        // The result lists the remaining files in order, duplicate included, after the form's
        // fields.
        const std::string entry = "{\"name\":\"talk.MP3\",\"path\":\"" + t + "\"}";
        const std::string want = R"({"title":"Weekly","speaker":"","language":"en","style":"exec","files":[)" + entry +
                                 "," + entry + "]}";
        QCOMPARE(json::dump(*asked->result), QByteArray::fromStdString(want));
    }

    // The bar under the event page: the first matching row.
    void barRows_data() {
        // Whether the page is a single-recording event's.
        QTest::addColumn<bool>("single");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("shown");
        const QString meeting = R"({"id":"e1","name":"Sync","kind":"MEETING"%1})";
        // A meeting with nothing recorded offers both record and upload.
        QTest::newRow("meeting, nothing recorded")
            << true << R"({"event":)" + meeting.arg("") + R"(,"items":[]})" << QStringList{"recordButton", "uploadButton"};
        // A recorded meeting shows no bar row.
        QTest::newRow("meeting, recorded")
            << true << R"({"event":)" + meeting.arg("") + R"(,"items":[{"id":"s1","status":"DONE"}]})" << QStringList{};
        // Other events offer a new session even when they already have sessions.
        QTest::newRow("other event") << false
                                     << R"({"event":{"id":"e1","name":"Study","kind":"STUDY"},"items":[{"id":"s1","status":"DONE"}]})"
                                     << QStringList{"newSessionButton"};
        // A viewer sees only the text.
        QTest::newRow("viewer") << true << R"({"event":)" + meeting.arg(R"(,"access":"viewer")") + R"(,"items":[]})"
                                << QStringList{"barText"};
        // An ended event shows the text and the reopen button.
        QTest::newRow("ended") << false
                               << R"({"event":{"id":"e1","name":"Study","kind":"STUDY","endedAt":"2025-03-15T05:00:00.000Z"},"items":[]})"
                               << QStringList{"barText", "reopenButton"};
    }
    void barRows() {
        QFETCH(bool, single);
        QFETCH(QString, reply);
        QFETCH(QStringList, shown);
        lb.srv->on("GET", "/api/events/e1/sessions", Response::json(200, reply.toStdString()));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        lb.srv->on("GET", "/api/sessions/s1", Response::json(200, R"({"session":{"id":"s1","status":"DONE"}})"));
        auto v = page("EventDetailScreen", {{"eventId", "e1"}, {"name", "E"}, {"single", single}});
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QTRY_VERIFY(v->rootObject()->property("detail").value<QObject *>()->property("loaded").toBool());
        QStringList seen;
        // Checked in this fixed order, so `seen` follows the list's order.
        for (const char *n : {"recordButton", "uploadButton", "newSessionButton", "uploadProgress", "barText", "reopenButton"})
            if (item(*v, n)) seen << n;
        QCOMPARE(seen, shown);
    }

    // While a file uploads, the bar shows its text over a bar filled to the fraction instead
    // of the buttons; afterwards the page loads again and, recorded now, shows no bar.
    void barShowsTheUploadWhileItRuns() {
        // A 1000-byte file: the first answer of 400 bytes reads 40 % and fills the bar to 0.4.
        const QString path = file("Board Q3.final.m4a", 1000);
        testenv::Gate gate;
        auto v = meetingPage(gate, 1000);
        dialogs->files = {{"Board Q3.final.m4a", path}};
        click(*v, item(*v, "uploadButton"));
        QTRY_COMPARE(text(*v, "uploadText"), "Uploading 1/1 · 40%");
        QCOMPARE(item(*v, "uploadBar")->property("value").toDouble(), 0.4);
        QVERIFY(!item(*v, "recordButton"));
        QVERIFY(!item(*v, "uploadButton"));
        // The reload after the upload finds s1 queued, so the meeting counts as recorded.
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, R"({"event":{"id":"e1","name":"Weekly product sync","kind":"MEETING"},)"
                                       R"("items":[{"id":"s1","status":"QUEUED","source":"UPLOAD"}]})"));
        // The held part is answered with the whole size, which leads to the completion and the
        // reload.
        gate.open();
        // The second load of the sessions is the reload after the upload.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events/e1/sessions"), 2);
        QTRY_VERIFY(!item(*v, "uploadProgress"));
        QVERIFY(!item(*v, "uploadButton"));
        QCOMPARE(Toast::i().text(), "Upload complete");
    }

    // New session from the bar: the form in create mode, Enter sends the draft, and the
    // session page opens over the event page, which loads again.
    void newSessionFromTheBar() {
        lb.srv->on("GET", "/api/events/e1/sessions",
                   Response::json(200, R"({"event":{"id":"e1","name":"Study","kind":"STUDY"},"items":[]})"));
        lb.srv->on("GET", "/api/m/tasks/catalog", Response::json(200, R"({"open":0,"texts":[]})"));
        lb.srv->on("GET", "/api/docs", Response::json(200, R"({"items":[]})"));
        lb.srv->on("POST", "/api/events/e1/sessions",
                   Response::json(200, R"({"session":{"id":"s7","title":"Round 2","status":"NEW"}})"));
        // The object stands in for the page stack; the spy sees each push the navigator is asked
        // for.
        QObject stack;
        Navigator::i().attach(&stack);
        QSignalSpy pushes(&Navigator::i(), &Navigator::pushRequested);
        auto v = page("EventDetailScreen", {{"eventId", "e1"}, {"name", "Study"}, {"single", false}});
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = item(*v, "newSessionButton")));
        // Waiting for the first load makes the later count of 2 prove a reload.
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events/e1/sessions"), 1);
        click(*v, button);
        QTRY_VERIFY(sheetOpen(*v));
        QTRY_COMPARE(focused(*v), "titleFieldInput");
        type(*v, "Round 2");
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_COMPARE(pushes.size(), 1);
        // Detached before the checks, so a failed comparison cannot leave the stack attached.
        Navigator::i().detach(&stack);
        QCOMPARE(pushes[0][0].toString(), "SessionDetailScreen");
        QCOMPARE(pushes[0][1].toMap().value("sessionId").toString(), "s7");
        QCOMPARE(pushes[0][1].toMap().value("title").toString(), "Round 2");
        const auto reqs = lb.srv->requests();
        // The first POST in recorded order, the draft.
        const auto post = std::find_if(reqs.begin(), reqs.end(), [](const auto &r) { return r.method == "POST"; });
        QVERIFY(post != reqs.end());
        // With the interface in English, the draft takes en and exec, with "draft" last.
        QCOMPARE(post->body, R"({"title":"Round 2","speaker":"","language":"en","style":"exec","draft":true})");
        QTRY_COMPARE(countOf(*lb.srv, "GET", "/api/events/e1/sessions"), 2);
    }

    // The session page's edit opens the form on the session; Enter saves it with PUT, the
    // form's fields in order.
    void editFromTheSessionPage() {
        // The session's own language and style, "auto" and "article", become the edit form's
        // starting values.
        lb.srv->on("GET", "/api/sessions/s1",
                   Response::json(200, R"({"session":{"id":"s1","title":"Q3 review","speaker":"Ann","eventId":"e1",)"
                                       R"("source":"UPLOAD","status":"NEW","language":"auto","style":"article"}})"));
        lb.srv->on("PUT", "/api/sessions/s1", Response::json(200, R"({"session":{"id":"s1"}})"));
        auto v = page("SessionDetailScreen", {{"sessionId", "s1"}, {"title", "Q3"}});
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        QTRY_VERIFY(v->rootObject()->property("detail").value<QObject *>()->property("loaded").toBool());
        // Calls the screen's QML function edit, as its edit control would.
        QMetaObject::invokeMethod(v->rootObject(), "edit");
        QTRY_VERIFY(sheetOpen(*v));
        QCOMPARE(text(*v, "formTitle"), "Edit session");
        QCOMPARE(item(*v, "langField")->property("shownLabel").toString(), "Detect automatically");
        QTRY_COMPARE(focused(*v), "titleFieldInput");
        // Typed after the existing title, giving "Q3 review 2".
        type(*v, " 2");
        QTest::keyClick(v.get(), Qt::Key_Return);
        QTRY_COMPARE(countOf(*lb.srv, "PUT", "/api/sessions/s1"), 1);
        const auto reqs = lb.srv->requests();
        const auto put = std::find_if(reqs.begin(), reqs.end(), [](const auto &r) { return r.method == "PUT"; });
        // The edit is sent with PUT, its fields in the form's order and without "draft".
        QCOMPARE(put->body, R"({"title":"Q3 review 2","speaker":"Ann","language":"auto","style":"article"})");
    }

    // Four languages times two themes: eight rows named like "en-light" and "ja-dark".
    void shots_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("dark");
        for (const char *l : {"en", "th", "de", "ja"})
            for (bool d : {false, true}) QTest::newRow(QByteArray(l).append(d ? "-dark" : "-light").constData()) << l << d;
    }
    void shots() {
        QFETCH(QString, lang);
        QFETCH(bool, dark);
        const QString out = qEnvironmentVariable("TOVIMBRA_SHOTS");
        // Without the folder the row is skipped, so normal runs write no pictures.
        if (out.isEmpty()) QSKIP("pictures only when TOVIMBRA_SHOTS names a folder");
        QDir().mkpath(out);
        run(I18n::instance().setLang(lang));
        Theme::i().setDark(dark);
        const QString tag = out + "/" + lang + (dark ? "-dark" : "-light");
        // Large files, so the picture shows realistic size texts.
        const QString a = file("Quarterly board meeting, full recording with questions.m4a", 48234496);
        const QString b = file("interview-2.mp3", 3355443);
        {
            auto v = host();
            QVERIFY(QTest::qWaitForWindowExposed(v.get()));
            auto asked = ask(*v, false, {});
            QTRY_VERIFY(sheetOpen(*v));
            dialogs->files = {{QFileInfo(a).fileName(), a}, {QFileInfo(b).fileName(), b}};
            // Picks through the form's state directly, rather than through the button.
            run(state(*v)->pickFiles());
            QTRY_VERIFY(item(*v, "pickedFile_1"));
            QVERIFY(v->grabWindow().save(tag + "-sessionform-upload.png"));
            QTest::keyClick(v.get(), Qt::Key_Escape);
            QTRY_VERIFY(asked->done);
            // In create mode, Enter on the empty title shows the banner that the next picture
            // captures.
            auto draft = ask(*v, false, {{"create", true}});
            QTRY_VERIFY(sheetOpen(*v));
            QTRY_COMPARE(focused(*v), "titleFieldInput");
            QTest::keyClick(v.get(), Qt::Key_Return);
            QTRY_VERIFY(item(*v, "formError"));
            QVERIFY(v->grabWindow().save(tag + "-sessionform-create.png"));
            QTest::keyClick(v.get(), Qt::Key_Escape);
            QTRY_VERIFY(draft->done);
        }
        {
            testenv::Gate gate;
            // The gate's size is the second file's, so the first answer reads 40 % of it.
            auto v = meetingPage(gate, QFileInfo(b).size());
            QVERIFY(v->grabWindow().save(tag + "-eventbar.png"));
            dialogs->files = {{QFileInfo(b).fileName(), b}};
            click(*v, item(*v, "uploadButton"));
            // Waits until the bar shows 40 % before the picture is taken.
            QTRY_VERIFY(text(*v, "uploadText").contains("40"));
            QVERIFY(v->grabWindow().save(tag + "-eventbar-uploading.png"));
            // The view goes before the gate opens; waiting for the completion then finishes the
            // upload before cleanup stops the server.
            v.reset();
            gate.open();
            QTRY_COMPARE(countOf(*lb.srv, "POST", "/api/sessions/s1/upload/complete"), 1);
        }
        // Light theme and English again for the rows and tests that follow.
        Theme::i().setDark(false);
        run(I18n::instance().setLang("en"));
    }
};

QTEST_MAIN(TstEventRecordingsViews)
#include "tst_eventrecordings_views.moc"
