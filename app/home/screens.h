#pragma once
#include <QObject>
#include <QQmlEngine>

#include "app/core/navigator.h"  // hasScreen

// Which screens this build has, for views that offer a way to one only when it is there.
class Screens : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE bool has(const QString &name) const { return hasScreen(name); }
};
