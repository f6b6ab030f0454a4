#pragma once
#include <QObject>
#include <QQmlEngine>
#include <QString>

// A request for the files tab from elsewhere (notification routing): a search text and a
// scope ("all", "mine", "shared"), or nothing. The shell switches to the files tab when one
// arrives; the tab takes it and clears it.
class FilesIntent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString q READ q NOTIFY changed)
    Q_PROPERTY(QString scope READ scope NOTIFY changed)

public:
    static FilesIntent &i();
    static FilesIntent *create(QQmlEngine *, QJSEngine *);

    bool pending() const { return m_pending; }
    QString q() const { return m_q; }
    QString scope() const { return m_scope; }

    // Setting an equal request, or clearing an empty one, notifies nobody.
    Q_INVOKABLE void request(const QString &q, const QString &scope);
    Q_INVOKABLE void clear();

signals:
    void changed();

private:
    // Private and explicit: an inherited constructor would be public, and QML would then
    // build a second instance instead of asking create() for this one.
    explicit FilesIntent(QObject *parent = nullptr) : QObject(parent) {}
    bool m_pending = false;
    QString m_q, m_scope;
};
