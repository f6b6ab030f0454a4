#pragma once
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariant>
#include <memory>

// Transcript search: the field's text, searched 350 ms after the last change once it has
// two characters; a reply counts only while the field still holds its query.
class SearchState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY resultsChanged)
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int kDelayMs = 350;
    static constexpr int kMinLength = 2;

    explicit SearchState(QObject *parent = nullptr);
    ~SearchState() override;

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool hasResults() const { return m_hasResults; }
    QVariantList results() const { return m_results; }
    bool busy() const { return m_busy; }
    QTimer &debounce() { return m_debounce; }

    // The page properties of the session a hit opens at: sessionId, title and, when the hit
    // has one, startSec.
    Q_INVOKABLE static QVariantMap sessionProps(const QVariantMap &hit);

    QCoro::Task<> run(QString q);

signals:
    void textChanged();
    void resultsChanged();
    void busyChanged();

private:
    void setBusy(bool busy);
    QString m_text;
    QString m_pending;  // the query of the running timer
    bool m_hasResults = false;
    QVariantList m_results;
    bool m_busy = false;
    QTimer m_debounce;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
