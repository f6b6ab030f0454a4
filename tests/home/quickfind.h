#pragma once
// Finding items of a view offscreen by object name, through the visual tree (the items of
// a Repeater or a list hang there, not under a QObject parent), and opening a view.
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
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

}  // namespace homeview
