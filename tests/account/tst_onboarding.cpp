// The introduction's pager on the real root offscreen: a swipe moves one slide and changes the
// button's label, a short drag springs back, the ends do not move, and only the slide shown is
// built (the one beside it only while it moves in).
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

#include "app/core/i18n.h"
#include "app/core/navigator.h"
#include "app/core/startup.h"
#include "support/fakes.h"
#include "support/testenv.h"

namespace {
QObject *currentPage() {
    QObject *stack = Navigator::i().stack();
    return stack ? stack->property("currentItem").value<QObject *>() : nullptr;
}
// The names of the slides built below the pager.
QStringList slideNames(QQuickItem *pager) {
    QStringList names;
    for (QQuickItem *loader : pager->childItems())
        for (QQuickItem *it : loader->childItems())
            if (it->objectName().startsWith("slide")) names << it->objectName();
    return names;
}
int builtSlides(QQuickItem *pager) { return int(slideNames(pager).size()); }
}  // namespace

class TstOnboarding : public QObject {
    Q_OBJECT
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<QQuickView> view;
    QQuickItem *pager = nullptr;
    QObject *next = nullptr;

    int index() const { return pager->property("currentIndex").toInt(); }
    // A finger drag across the pager's middle by dx, in steps; let go unless told to hold.
    QPoint dragTo(int dx, bool letGo = true) {
        const QPointF c = pager->mapToScene(QPointF(pager->width() / 2, pager->height() / 2));
        const QPoint from = c.toPoint() - QPoint(dx / 2, 0);
        QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(view.get(), from + QPoint(dx * i / steps, 0), 16);
        if (letGo) QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(dx, 0), 16);
        return from + QPoint(dx, 0);
    }
    void drag(int dx) { dragTo(dx); }

private slots:
    void init() {
        srv = std::make_unique<devserver::TestServer>();
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp(srv->origin());
        Startup::onboarded() = false;
        view = testenv::showRoot();
        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_VERIFY(currentPage() && currentPage()->objectName() == "OnboardingScreen");
        pager = currentPage()->findChild<QQuickItem *>("pager");
        next = currentPage()->findChild<QObject *>("next");
        QVERIFY(pager && next);
        QTRY_VERIFY(pager->width() > 0);
    }
    void cleanup() {
        view.reset();
        srv.reset();
    }

    void swipesMoveOneSlideAndChangeTheLabel() {
        QCOMPARE(builtSlides(pager), 1);
        drag(-int(pager->width() / 2));
        QTRY_COMPARE(index(), 1);
        QTRY_COMPARE(builtSlides(pager), 1);  // the one it left is gone again
        drag(-int(pager->width() / 2));
        QTRY_COMPARE(index(), 2);
        QTRY_COMPARE(next->property("text").toString(), I18n::instance().t("onb_start"));
        drag(int(pager->width() / 2));
        QTRY_COMPARE(index(), 1);
        QTRY_COMPARE(next->property("text").toString(), I18n::instance().t("onb_next"));
    }

    void shortDragSpringsBackAndTheEndsHold_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<double>("fraction");  // of the width; negative pulls the next slide in
        QTest::newRow("short drag") << 0 << -0.1;
        QTest::newRow("before the first") << 0 << 0.5;
        QTest::newRow("past the last") << 2 << -0.5;
    }
    void shortDragSpringsBackAndTheEndsHold() {
        QFETCH(int, start);
        QFETCH(double, fraction);
        for (int i = 0; i < start; ++i) QMetaObject::invokeMethod(next, "clicked");
        QTRY_COMPARE(index(), start);
        QTRY_COMPARE(pager->property("target").toInt(), -1);
        const QPoint held = dragTo(int(pager->width() * fraction), false);
        // Held: a short drag follows the finger, the ends do not move at all.
        const double shift = pager->property("shift").toDouble();
        if (fraction > 0 ? start == 0 : start == 2) QCOMPARE(shift, 0.0);
        else QVERIFY(shift < 0);
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, held, 16);
        QTRY_COMPARE(pager->property("shift").toDouble(), 0.0);
        QCOMPARE(index(), start);
        QTRY_COMPARE(builtSlides(pager), 1);
    }

    void theSlideShownIsTheOnlyOneBuilt() {
        QCOMPARE(slideNames(pager), QStringList{"slide0"});
        QMetaObject::invokeMethod(next, "clicked");
        QTRY_COMPARE(index(), 1);
        QTRY_COMPARE(slideNames(pager), QStringList{"slide1"});
    }
};

QTEST_MAIN(TstOnboarding)
#include "tst_onboarding.moc"
