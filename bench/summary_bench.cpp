// summary_bench: a session page whose summary holds several megabytes of text (short summary
// and article), from the reply's bytes to the summary tab drawn: the time it takes and the
// process's peak memory (targets: a 5 MB summary shown within 2 s, under 300 MiB), and how
// many paragraphs the tab built for it.
//   summary_bench [megabytes, default 5] [picture.png: the tab as shown, then scrolled to the end]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <cstdio>

#include "app/core/json.h"
#include "app/core/theme.h"
#include "app/meetings/sessiondetailstate.h"
#include "support/memory.h"
#include "support/testenv.h"

namespace {
// Paragraphs of ordinary sentences up to about `bytes`.
QByteArray prose(qint64 bytes) {
    const QByteArray sentence = "The team went through the plan once more and agreed on who does what by Friday. ";
    QByteArray out;
    out.reserve(bytes + 1024);
    for (int i = 0; out.size() < bytes; ++i) out += sentence + (i % 6 == 5 ? "\\n" : "");
    return out;
}

int built(QQuickItem *item) {
    int n = 0;
    if (item->objectName() == QLatin1String("paragraphs"))
        return int(item->property("contentItem").value<QQuickItem *>()->childItems().size());
    for (QQuickItem *c : item->childItems()) n += built(c);
    return n;
}
}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double mb = argc > 1 ? std::max(0.1, atof(argv[1])) : 5.0;
    plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
    testenv::resetApp();
    Theme::i().setAnimated(false);
    const qint64 total = qint64(mb * 1024 * 1024);
    const QByteArray bytes = R"({"session":{"id":"s1","title":"Long meeting","status":"DONE","source":"LIVE","durationSec":3600},)"
                             R"("summary":{"tldr":")" + prose(total / 5) + R"(","article":")" + prose(total - total / 5) +
                             R"(","points":["One","Two"]},"segments":[]})";

    QQuickView view;
    view.engine()->addImportPath("qrc:/");
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(480, 892);
    view.setInitialProperties({{"sessionId", "s1"}, {"title", "Long meeting"}});
    view.setSource(QUrl("qrc:/Tovimbra/SessionDetailScreen.qml"));
    if (view.status() != QQuickView::Ready) return 2;
    view.show();
    auto *st = qvariant_cast<SessionDetailState *>(view.rootObject()->property("detail"));
    view.grabWindow();  // the empty page drawn once, as before the reply arrives
    const long before = testenv::statusKb("VmRSS:");
    const bool peakReset = testenv::resetPeak();

    QElapsedTimer t;
    t.start();
    const QVariantMap m = json::decodeStrict(bytes).toMap();
    const double decoded = t.nsecsElapsed() / 1e6;
    st->adopt(m);
    const QImage first = view.grabWindow();
    const double shown = t.nsecsElapsed() / 1e6;
    auto *tab = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("summaryTab"));
    if (!tab || !tab->isVisible()) return 3;
    const int paragraphs = built(tab);
    // Scrolled to the article's end: only the paragraphs there are built.
    t.restart();
    // The paragraphs follow the scroll once it has settled (a few turns of the event loop).
    for (int i = 0; i < 5; ++i) {
        tab->setProperty("contentY", std::max(0.0, tab->property("contentHeight").toReal() - tab->height()));
        QCoreApplication::processEvents();
    }
    const QImage last = view.grabWindow();
    const double scrolled = t.nsecsElapsed() / 1e6;
    if (argc > 2) {
        QImage both(first.width() * 2, first.height(), QImage::Format_RGB32);
        QPainter p(&both);
        p.drawImage(0, 0, first);
        p.drawImage(first.width(), 0, last);
        p.end();
        both.save(QString::fromLocal8Bit(argv[2]));
    }

    std::printf("summary text: %.1f MiB, reply %.1f MiB\n", total / 1048576.0, bytes.size() / 1048576.0);
    std::printf("reply to summary shown: %.0f ms (of which decoding %.0f ms); target under 2000 ms\n", shown, decoded);
    std::printf("scroll to the end and draw: %.0f ms\n", scrolled);
    std::printf("memory: %.0f MiB before the reply, peak %s%.0f MiB, now %.0f MiB; target under 300 MiB\n",
                before / 1024.0, peakReset ? "" : "(since start) ", testenv::statusKb("VmHWM:") / 1024.0,
                testenv::statusKb("VmRSS:") / 1024.0);
    std::printf("paragraphs built when shown: %d, after the scroll: %d\n", paragraphs, built(tab));
    return 0;
}
