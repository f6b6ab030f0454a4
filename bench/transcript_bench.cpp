// transcript_bench: a session page of 10,000 transcript segments, from the reply's bytes to
// the transcript shown on the session page (decoding, the page state, the list model and the
// first drawn frame of the transcript tab), against the plain JSON parse of the same reply;
// prints the ratio (target: under 2).
//   transcript_bench [segments, default 10000]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/theme.h"
#include "app/meetings/sessiondetailstate.h"
#include "app/meetings/transcriptmodel.h"
#include "support/testenv.h"

namespace {
constexpr int kRounds = 9;

QByteArray reply(int n) {
    QByteArray out = R"({"session":{"id":"s1","title":"Long meeting","status":"DONE","source":"LIVE","durationSec":)" +
                     QByteArray::number(n * 5) + R"(},"summary":{"tldr":"Long."},"segments":[)";
    for (int i = 0; i < n; ++i) {
        if (i) out += ',';
        out += R"({"idx":)" + QByteArray::number(i) + R"(,"startSec":)" + QByteArray::number(i * 5) + R"(,"endSec":)" +
               QByteArray::number(i * 5 + 5) + R"(,"text":"Segment )" + QByteArray::number(i) +
               R"( of the meeting, in which the team goes through the plan once more."})";
    }
    return out + "]}";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
    testenv::resetApp();
    Theme::i().setAnimated(false);
    const QByteArray bytes = reply(n);

    std::vector<double> parse, shown, decodeMs, adoptMs, drawMs;
    for (int round = 0; round < kRounds; ++round) {
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        parse.push_back(double(t.nsecsElapsed()) / 1e6);
        if (!doc.isObject()) return 1;

        QQuickView view;
        view.engine()->addImportPath("qrc:/");
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(480, 892);
        view.setInitialProperties({{"sessionId", "s1"}, {"title", "Long meeting"}, {"startSec", 0}});
        view.setSource(QUrl("qrc:/Tovimbra/SessionDetailScreen.qml"));
        if (view.status() != QQuickView::Ready) return 2;
        view.show();
        auto *st = qvariant_cast<SessionDetailState *>(view.rootObject()->property("detail"));
        view.grabWindow();  // the empty page drawn once, as before the reply arrives

        t.restart();
        // What the client does with the reply: decode to records as Api does, adopt, draw.
        const QVariantMap m = json::decodeStrict(bytes).toMap();
        const double a = t.nsecsElapsed() / 1e6;
        st->adopt(m);
        const double b = t.nsecsElapsed() / 1e6;
        view.grabWindow();
        decodeMs.push_back(a);
        adoptMs.push_back(b - a);
        drawMs.push_back(t.nsecsElapsed() / 1e6 - b);
        shown.push_back(double(t.nsecsElapsed()) / 1e6);
        if (st->transcript()->rowCount() != n) return 3;
        // The end point is the transcript's rows drawn, not merely its model filled.
        auto *list = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("transcriptList"));
        if (!list || !list->isVisible() || list->property("contentItem").value<QQuickItem *>()->childItems().size() < 10)
            return 4;
    }
    const double p = median(parse), s = median(shown);
    std::printf("segments: %d, reply %.1f KiB\n", n, bytes.size() / 1024.0);
    std::printf("plain JSON parse: %.2f ms\n", p);
    std::printf("reply to transcript shown: %.2f ms\n", s);
    std::printf("  of which: to records %.2f ms, page state and view %.2f ms, first frame %.2f ms\n", median(decodeMs),
                median(adoptMs), median(drawMs));
    std::printf("ratio: %.2f (target under 2)\n", s / p);
    return 0;
}
