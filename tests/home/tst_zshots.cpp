// Not a test: pictures of the shell for looking at (deleted before commit).
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/theme.h"
#include "app/core/toast.h"
#include "support/fakes.h"
#include "support/testenv.h"
using devserver::Response;
using testenv::run;
// An ISO local date d days from today plus time t, with no zone; for example, day(-1) is yesterday
// at 10:00:00.
static QString day(int d, const char *t = "10:00:00") { return QDate::currentDate().addDays(d).toString(Qt::ISODate) + "T" + t; }
class TstZShots : public QObject {
    Q_OBJECT
private slots:
    void shots() {
        // One server serves every language and theme in the loop below.
        devserver::TestServer srv;
        srv.on("GET", "/api/m/home", Response::json(200, R"({"stats":{"events":4,"done":1,"sessions":2,"audioSec":6660,"openTodos":4},"active":[{"id":"s1","title":"Sync, part 1","event":"Weekly product sync","status":"TRANSCRIBING","progress":39},{"id":"s2","title":"Interview with a very long title that will not fit on one line at all","event":"Customer interview: Siam Foods","status":"RECORDING"}]})"));
        // Due dates of yesterday, today and two days ahead keep the pictures' relative dates the
        // same on any run day.
        srv.on("GET", "/api/m/tasks", Response::json(200, QString(R"({"items":[{"id":"t1","text":"Send the sync notes to the team","dueAt":"%1","event":"Quarterly review"},{"id":"t2","text":"Prepare interview questions","dueAt":"%2","event":"Customer interview: Siam Foods"},{"id":"t3","text":"Book the lab","dueAt":"%3"}]})").arg(day(-1), day(0), day(2)).toStdString()));
        srv.on("GET", "/api/events", Response::json(200, QString(R"({"items":[{"id":"e1","name":"Weekly product sync","date":"%1","venue":"Room 4B"},{"id":"e2","name":"Customer interview: Siam Foods","date":"%2","venue":"Video call"},{"id":"e3","name":"Research study, round 2","date":"%3","venue":"Lab"}]})").arg(day(0,"15:00:00"), day(2), day(6)).toStdString()));
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv.origin());
        const QString assets = testenv::distDir() + "/data/ui_assets";
        Theme::i().loadFonts(assets);
        // With animations off, a picture never catches a transition half-way.
        Theme::i().setAnimated(false);
        run(Api::i()._session(QVariantMap{{"token", "tok"}, {"user", QVariantMap{{"name", "Dara Demo"}}}}));
        // SHOT_PAGE names the QML file to load; MainShell is used when it is unset.
        const QString page = qEnvironmentVariable("SHOT_PAGE", "MainShell");
        // Four languages by two themes give eight pictures, each from a new view.
        for (const char *lang : {"en", "de", "ja", "th"}) {
            run(I18n::instance().setLang(lang));
            for (bool dark : {false, true}) {
                Theme::i().setDark(dark);
                QQuickView view;
                view.engine()->addImportPath("qrc:/");
                view.setResizeMode(QQuickView::SizeRootObjectToView);
                view.resize(480, 892);
                view.setSource(QUrl("qrc:/Tovimbra/" + page + ".qml"));
                QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().value(0).toString()));
                view.show();
                QVERIFY(QTest::qWaitForWindowExposed(&view));
                // Gives the page time to load its data and draw before the picture.
                testenv::spin(600);
                view.requestActivate();
                // qEnvironmentVariableIntValue gives 0 when SHOT_TABS is unset or not a number, so
                // no key is pressed then.
                for (int i = 0; i < qEnvironmentVariableIntValue("SHOT_TABS"); ++i) QTest::keyClick(&view, Qt::Key_Tab);
                testenv::spin(100);
                if (qEnvironmentVariableIsSet("SHOT_SCROLL")) {
                    auto *list = view.rootObject()->findChild<QQuickItem *>("homeList");
                    // Scrolls the list named "homeList" down by SHOT_SCROLL; nothing scrolls when
                    // no such item exists.
                    if (list) list->setProperty("contentY", list->property("contentY").toDouble() + qEnvironmentVariableIntValue("SHOT_SCROLL"));
                    testenv::spin(300);
                }
                // Each picture is named page-theme-language, for example MainShell-dark-ja.png.
                view.grabWindow().save(QString("/tmp/home-shots/%1-%2-%3.png").arg(page, dark ? "dark" : "light", lang));
            }
        }
    }
};
QTEST_MAIN(TstZShots)
#include "tst_zshots.moc"
