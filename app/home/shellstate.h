#pragma once
#include <QObject>
#include <QQmlEngine>

// The main shell's state: which of the five tabs shows, and a refresh counter for each of
// the first four (selecting a tab, also the one shown, reloads it; settings never).
class ShellState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int current READ current NOTIFY currentChanged)
    Q_PROPERTY(int homeRefresh READ homeRefresh NOTIFY refreshChanged)
    Q_PROPERTY(int eventsRefresh READ eventsRefresh NOTIFY refreshChanged)
    Q_PROPERTY(int tasksRefresh READ tasksRefresh NOTIFY refreshChanged)
    Q_PROPERTY(int filesRefresh READ filesRefresh NOTIFY refreshChanged)

public:
    static constexpr int kFilesTab = 3;
    static constexpr int kSettingsTab = 4;

    explicit ShellState(QObject *parent = nullptr);

    int current() const { return m_current; }
    int homeRefresh() const { return m_counters[0]; }
    int eventsRefresh() const { return m_counters[1]; }
    int tasksRefresh() const { return m_counters[2]; }
    int filesRefresh() const { return m_counters[3]; }

    Q_INVOKABLE void go(int index);

signals:
    void currentChanged();
    void refreshChanged();

private:
    void select(int index);
    int m_current = 0;
    int m_counters[4] = {0, 0, 0, 0};
};
