#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QVariant>
#include <memory>

// The share sheet's list of people with access (an event's members or a file's shares),
// adding addresses and removing people.
class ShareSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY itemsChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY itemsChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY addingChanged)

public:
    explicit ShareSheetState(QObject *parent = nullptr);
    ~ShareSheetState() override;

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool loaded() const { return m_loaded; }
    QVariantList items() const { return m_items; }
    bool adding() const { return m_adding; }

    Q_INVOKABLE void load();
    // Sends the trimmed text as one `emails` value; one add at a time.
    Q_INVOKABLE QCoro::QmlTask add(const QString &text) { return addTask(text); }
    Q_INVOKABLE void remove(const QVariant &entryId);

    // The lines of a share list entry: name (or email), then the email with "invited" unless joined.
    Q_INVOKABLE static QString entryTitle(const QVariantMap &entry);
    Q_INVOKABLE static QString entrySubtitle(const QVariantMap &entry);
    // The share list of an event ("/events/<id>/members") or of one file ("/docs/<id>/shares").
    Q_INVOKABLE static QString eventPath(const QVariant &eventId);
    Q_INVOKABLE static QString filePath(const QVariant &docId);

    QCoro::Task<> reload();
    QCoro::Task<> addTask(QString text);
    QCoro::Task<> removeTask(QVariant entryId);

signals:
    void pathChanged();
    void itemsChanged();
    void addingChanged();
    // The add went through: the field empties.
    void added();

private:
    QString m_path;
    bool m_loaded = false;
    QVariantList m_items;
    bool m_adding = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
