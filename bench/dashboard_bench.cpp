// dashboard_bench: the dashboard offscreen against a loopback stand-in whose reply holds
// 20,000 sessions in progress. Prints the time of a reload (the three requests, the merge
// and the frame drawn after it) against the plain JSON parse of the same reply and against
// the dashboard request on its own (the client's transfer and decode, which the dashboard
// cannot go below), and what the view built and holds in memory.
//   dashboard_bench [sessions, default 20000]
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <algorithm>
#include <cstdio>

#include "app/core/api.h"
#include "app/core/i18n.h"
#include "app/core/json.h"
#include "app/core/theme.h"
#include "app/home/homestate.h"
#include "support/fakes.h"
#include "support/memory.h"
#include "support/testenv.h"

namespace {
constexpr int kRounds = 9;

// The dashboard reply; `bump` moves one session's progress so the reply differs.
std::string reply(int sessions, int bump) {
    std::string out = R"({"stats":{"events":12,"done":3,"sessions":)" + std::to_string(sessions + 3) +
                      R"(,"audioSec":7260,"openTodos":5},"active":[)";
    out.reserve(size_t(sessions) * 120);
    for (int i = 0; i < sessions; ++i) {
        if (i) out += ',';
        const int progress = (i * 7 + (i == 0 ? bump : 0)) % 100;
        out += R"({"id":"s)" + std::to_string(i) + R"(","title":"Session )" + std::to_string(i) +
               R"(","event":"Weekly product sync","status":")" + (i % 5 ? "TRANSCRIBING" : "RECORDING") +
               R"(","progress":)" + std::to_string(progress) + '}';
    }
    return out + "]}";
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Spins until the window has drawn a frame, or gives up after two seconds.
bool frameDrawn(QQuickView &view) {
    bool drawn = false;
    auto c = QObject::connect(&view, &QQuickWindow::frameSwapped, [&] { drawn = true; });
    QElapsedTimer t;
    t.start();
    while (!drawn && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(c);
    return drawn;
}

int builtRows(QQuickItem *list) {
    int n = 0;
    auto *content = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *child : content->childItems()) n += child->objectName().startsWith(QLatin1String("active_"));
    return n;
}
}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int sessions = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20000;

    devserver::TestServer srv;
    const std::string bodies[2] = {reply(sessions, 0), reply(sessions, 1)};
    int turn = 0;
    srv.on("GET", "/api/m/home", [&](const devserver::Request &) { return devserver::Response::json(200, bodies[turn]); });
    srv.on("GET", "/api/m/tasks", devserver::Response::json(200, R"({"items":[]})"));
    srv.on("GET", "/api/events", devserver::Response::json(200, R"({"items":[]})"));
    plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
    testenv::resetApp(srv.origin());
    testenv::run(I18n::instance().setLang(QStringLiteral("en")));
    Theme::i().loadFonts(testenv::distDir() + QStringLiteral("/data/ui_assets"));
    Theme::i().setAnimated(false);
    testenv::run(Api::i()._session(QVariantMap{{QStringLiteral("token"), QStringLiteral("tok")},
                                               {QStringLiteral("user"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Bench")}}}}));

    // The plain parse of the same reply: bytes to a JSON document, and on to the variant
    // the client hands its screens.
    const QByteArray bytes = QByteArray::fromStdString(bodies[0]);
    std::vector<double> parseMs, variantMs;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        parseMs.push_back(t.nsecsElapsed() / 1e6);
        const QVariant v = doc.toVariant();
        variantMs.push_back(t.nsecsElapsed() / 1e6);
        if (!v.isValid()) return 1;
    }
    std::vector<double> decodeMs;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        if (!json::decodeStrict(bytes).isValid()) return 1;
        decodeMs.push_back(t.nsecsElapsed() / 1e6);
    }

    const long rssBefore = testenv::statusKb("VmRSS:");
    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(480, 892);
    view.setSource(QUrl(QStringLiteral("qrc:/Tovimbra/HomeTab.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "dashboard_bench: %s\n", qPrintable(view.errors().value(0).toString()));
        return 1;
    }
    view.show();
    auto *st = view.rootObject()->property("homeState").value<HomeState *>();
    auto *list = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("homeList"));
    while (!st->loaded() || st->inFlight()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    frameDrawn(view);
    st->refreshTimer().stop();

    std::vector<double> changedMs, equalMs;
    for (int r = 0; r < kRounds; ++r) {
        turn = 1 - turn;  // another progress in one row: the view must redraw
        QElapsedTimer t;
        t.start();
        testenv::run(st->reload());
        const bool drawn = frameDrawn(view);
        changedMs.push_back(t.nsecsElapsed() / 1e6);
        if (!drawn) std::fprintf(stderr, "dashboard_bench: no frame after a changed reply\n");
        st->refreshTimer().stop();

        t.restart();  // the same reply again: nothing to draw
        testenv::run(st->reload());
        equalMs.push_back(t.nsecsElapsed() / 1e6);
        st->refreshTimer().stop();
    }
    const long rssAfter = testenv::statusKb("VmRSS:");

    // The request alone, as the client decodes it: the floor under any reload.
    std::vector<double> requestMs;
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        testenv::run(Api::i().home());
        requestMs.push_back(t.nsecsElapsed() / 1e6);
    }

    const double parse = median(parseMs), variant = median(variantMs);
    std::printf("sessions in progress:         %d (reply %.1f MB)\n", sessions, bytes.size() / 1e6);
    std::printf("JSON parse (fromJson):        %8.1f ms\n", parse);
    std::printf("JSON parse to QVariant:       %8.1f ms\n", variant);
    std::printf("the client's checked decode:  %8.1f ms\n", median(decodeMs));
    std::printf("reload, one row changed:      %8.1f ms  (%.2fx the parse to QVariant, %.2fx fromJson)\n",
                median(changedMs), median(changedMs) / variant, median(changedMs) / parse);
    std::printf("reload, equal reply:          %8.1f ms  (%.2fx the parse to QVariant, %.2fx fromJson)\n",
                median(equalMs), median(equalMs) / variant, median(equalMs) / parse);
    std::printf("the dashboard request alone:  %8.1f ms  (%.2fx the parse to QVariant)\n", median(requestMs),
                median(requestMs) / variant);
    std::printf("reload over the request alone: %.2fx (changed), %.2fx (equal)\n", median(changedMs) / median(requestMs),
                median(equalMs) / median(requestMs));
    std::printf("rows built by the view:       %d of %d\n", builtRows(list), st->activeList()->rowCount());
    std::printf("memory of the loaded view:    %.1f MB (resident, after the rounds)\n", (rssAfter - rssBefore) / 1024.0);
    return 0;
}
