#pragma once
// Finding items of a view offscreen by object name, through the visual tree (the items of
// a Repeater or a list hang there, not under a QObject parent), and opening a view.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <functional>
#include <memory>

namespace homeview {

// The first item named `name` below `root` (itself included); only shown ones unless told.
inline QQuickItem *findItem(QQuickItem *root, const QString &name, bool shownOnly = true) {
    if (!root || (shownOnly && !root->isVisible())) return nullptr;
    if (root->objectName() == name) return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name, shownOnly)) return found;
    return nullptr;
}

// A window of the desktop size showing qrc:/Tovimbra/<screen>.qml; null when it did not load.
inline std::unique_ptr<QQuickView> open(const QString &screen) {
    auto view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(480, 892);
    view->setSource(QUrl(QStringLiteral("qrc:/Tovimbra/") + screen + QStringLiteral(".qml")));
    if (view->status() != QQuickView::Ready) return nullptr;
    view->show();
    return view;
}

// Every shown item below `root` (itself included) that `want` picks, in tree order.
inline void findAll(QQuickItem *root, const std::function<bool(QQuickItem *)> &want, QList<QQuickItem *> &out) {
    if (!root || !root->isVisible()) return;
    if (want(root)) out << root;
    for (QQuickItem *child : root->childItems()) findAll(child, want, out);
}

// Fails the test when a shown text below `box` is drawn outside it. Icons are glyphs of the
// icon font, drawn centred in their own square: not text.
inline void textsInside(QQuickItem *box) {
    QList<QQuickItem *> texts;
    findAll(box, [](QQuickItem *i) {
        return i->inherits("QQuickText") && !i->property("text").toString().isEmpty() &&
               i->metaObject()->indexOfProperty("name") < 0;
    }, texts);
    for (QQuickItem *t : texts) {
        const QRectF r = t->mapRectToItem(box, QRectF(0, 0, t->width(), t->height()));
        const qreal painted = t->property("paintedHeight").toReal();
        const QRectF shown(r.x(), r.y() + (t->height() - painted) / 2,
                           qMin<qreal>(t->width(), t->property("paintedWidth").toReal()), painted);
        QVERIFY2(shown.left() >= -0.5 && shown.top() >= -0.5 && shown.right() <= box->width() + 0.5 &&
                     shown.bottom() <= box->height() + 0.5,
                 qPrintable(QStringLiteral("%1: \"%2\" at %3,%4 %5x%6 in %7x%8")
                                .arg(box->objectName(), t->property("text").toString())
                                .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())
                                .arg(box->width()).arg(box->height())));
    }
}

}  // namespace homeview
