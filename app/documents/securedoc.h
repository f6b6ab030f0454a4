#pragma once
#include "app/core/textcap.h"
// The protected view of a view-only document: the backend's page images, listed one below
// the other, while the window is asked to stay out of screen captures.
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>
#include <chrono>

class SecureDocState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap record READ record WRITE setRecord NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    // -1 until the page information has been read.
    Q_PROPERTY(int pages READ pages NOTIFY changed)
    Q_PROPERTY(bool unsupported READ unsupported NOTIFY changed)
    Q_PROPERTY(bool unavailable READ unavailable NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds kInfoTimeout{60000};
    static constexpr qint64 kMaxInfoBytes = 1024 * 1024;
    // More pages than any real document has: a count beyond it is cut to it.
    static constexpr int kMaxPages = 5000;

    explicit SecureDocState(QObject *parent = nullptr);
    // Releases the protection whatever state the view reached.
    ~SecureDocState() override;

    QVariantMap record() const { return m_record; }
    void setRecord(const QVariantMap &r) {
        m_record = r;
        emit changed();
    }
    // As shown: bidirectional controls taken out.
    QString name() const { return shownFileName(m_record.value(QStringLiteral("name")).toString()); }
    int pages() const { return m_pages; }
    bool unsupported() const { return m_unsupported; }
    bool unavailable() const { return m_unavailable; }

    // The page count of a page-information reply: whole part, 0 for none, never below 0 or
    // above kMaxPages.
    static int pageCount(const QVariant &pages);

    // Asks for the protection (without waiting for it) and loads the page information.
    Q_INVOKABLE void open();
    // The image address of the page at 0-based position i.
    Q_INVOKABLE QString pageUrl(int i) const;
    QCoro::Task<> load();

signals:
    void changed();

private:
    QVariantMap m_record;
    int m_pages = -1;
    bool m_unsupported = false;
    bool m_unavailable = false;
    bool m_opened = false;
};
