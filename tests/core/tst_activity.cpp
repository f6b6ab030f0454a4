// Every pointer press and move reaches the activity listener, also over controls that
// handle the press themselves, and the press still reaches the control.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtTest>

#include "app/core/activity.h"

class TstActivity : public QObject {
    Q_OBJECT
private slots:
    void pressesAndMovesAreSeenAndStillDelivered() {
        QQuickView view;
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(300, 200);
        view.setSource(QUrl("data:text/plain,"));  // nothing yet
        QQmlComponent c(view.engine());
        c.setData(R"(
            import QtQuick
            import QtQuick.Controls
            Item {
                property int clicks: 0
                Button { objectName: "b"; x: 10; y: 10; width: 120; height: 60; onClicked: parent.clicks++ }
            }
        )", QUrl());
        auto *root = qobject_cast<QQuickItem *>(c.create());
        QVERIFY2(root, qPrintable(c.errorString()));
        root->setParentItem(view.contentItem());
        root->setSize(QSizeF(300, 200));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        ActivityMonitor::i().watch(&view);
        QSignalSpy spy(&ActivityMonitor::i(), &ActivityMonitor::activity);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 40));  // on the button
        QCOMPARE(root->property("clicks").toInt(), 1);  // not taken away from it
        QVERIFY(spy.count() >= 1);
        const int afterClick = spy.count();
        QTest::mouseMove(&view, QPoint(200, 150));  // over nothing
        QTest::mouseMove(&view, QPoint(210, 160));
        QVERIFY(spy.count() >= afterClick + 1);
        delete root;
    }
};

QTEST_MAIN(TstActivity)
#include "tst_activity.moc"
