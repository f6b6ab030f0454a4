#pragma once
#include <QObject>

// Sees every pointer press and move in the window (over the lock screen too) without
// taking it from the controls below, and reports it. The app lock restarts its idle timer
// on each report.
class ActivityMonitor : public QObject {
    Q_OBJECT
public:
    static ActivityMonitor &i();
    void watch(QObject *window);

signals:
    void activity();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
