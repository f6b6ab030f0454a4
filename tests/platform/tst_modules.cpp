// The modules beside the platform library, as the program loads them: the recorder module
// yields a working capture facility, and a missing module or entry fails with its reason
// instead of taking the program down.
#include <QtTest>

#include "platform/errors.h"
#include "platform/modules.h"

class TstModules : public QObject {
    Q_OBJECT

private slots:
    void audioModuleMakesRecorders() {
        QVERIFY(QFile::exists(plat::modulePath("tovimbra_audio")));
        plat::OnDemandAudioCapture capture;
        auto first = capture.create();
        QVERIFY(first);
        QVERIFY(!first->isRecording());
        QVERIFY(capture.create());  // the module stays loaded; each call makes a new recorder
    }

    void failuresSayWhy_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no such module") << "tovimbra_nothing" << "x" << "could not be loaded";
        QTest::newRow("no such entry") << "tovimbra_audio" << "tovimbra_nothing" << "has no tovimbra_nothing";
    }
    void failuresSayWhy() {
        QFETCH(QString, module);
        QFETCH(QString, symbol);
        QFETCH(QString, reason);
        try {
            plat::moduleSymbol(module, symbol.toLatin1().constData());
            QFAIL("no error");
        } catch (const plat::PlatformError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
        }
    }
};

QTEST_GUILESS_MAIN(TstModules)
#include "tst_modules.moc"
