// bare_window: the yardstick of startup_bench, a 480 x 892 Qt Quick window of the same class as
// the client's (a QQuickView with a QML engine) showing one empty rectangle, that reports its
// first frame exactly as the client does (TOVIMBRA_REPORT_FIRST_FRAME=1).
#include <QGuiApplication>
#include <QQuickView>

#include "host/firstframe.h"

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    QQuickView view;
    view.setTitle(QStringLiteral("bare"));
    view.resize(480, 892);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    if (firstframe::requested()) firstframe::watch(&view);
    view.setSource(QUrl(QStringLiteral("qrc:/BareWindow/Bare.qml")));
    if (view.status() != QQuickView::Ready) return 1;
    view.show();
    return app.exec();
}
