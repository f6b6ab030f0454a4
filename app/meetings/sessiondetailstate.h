#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QQmlEngine>
#include <QRect>
#include <QTimer>
#include <QVariant>
#include <memory>
#include <optional>

#include "app/core/json.h"
#include "app/meetings/actionitemsmodel.h"
#include "app/meetings/sessionheader.h"
#include "app/meetings/sessionplayback.h"
#include "app/meetings/sessionquestions.h"
#include "app/meetings/sessionreadaloud.h"
#include "app/meetings/sessionsummary.h"
#include "app/meetings/sessionupload.h"
#include "app/meetings/transcriptmodel.h"

// The session page: one session as the backend has it, reloaded while the backend works on
// it, with its header and menu and the session's actions (record or upload into it, continue
// or finish a recording, edit, delete, re-summarise, copy, share, export, tasks from its
// action items). Each load hands its parts their slice of the reply: the header's fields, the
// summary, the transcript rows, the recording's player, the read-aloud, the questions and the
// action items; an upload into the session shows its progress through its own part.
class SessionDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY changed)
    Q_PROPERTY(int startSec READ startSec WRITE setStartSec NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QVariantList menu READ menu NOTIFY menuChanged)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(SessionHeader *header READ header CONSTANT)
    Q_PROPERTY(SessionSummary *summary READ summary CONSTANT)
    Q_PROPERTY(SessionUpload *uploading READ uploading CONSTANT)
    Q_PROPERTY(TranscriptModel *transcript READ transcript CONSTANT)
    Q_PROPERTY(SessionPlayback *playback READ playback CONSTANT)
    Q_PROPERTY(SessionReadAloud *readAloud READ readAloud CONSTANT)
    Q_PROPERTY(SessionQuestions *questions READ questions CONSTANT)
    Q_PROPERTY(ActionItemsModel *actionItems READ actionItems CONSTANT)

public:
    static constexpr int kRecordingPollMs = 4000;
    static constexpr int kProcessingPollMs = 5000;

    explicit SessionDetailState(QObject *parent = nullptr);
    ~SessionDetailState() override;

    QString sessionId() const { return m_id; }
    void setSessionId(const QString &id);
    int startSec() const { return m_startSec; }  // -1: none
    void setStartSec(int s);

    bool loaded() const { return m_data.has_value(); }
    QString failure() const { return m_err; }
    // Which body the page shows: "loading", "error", "new", "recording", "done", "waiting".
    QString view() const;
    // [{value, label, icon, danger}] in order; empty when no menu is offered.
    QVariantList menu() const { return m_menu; }
    int tab() const { return m_tab; }
    void setTab(int t);
    SessionHeader *header() { return &m_header; }
    SessionSummary *summary() { return &m_summary; }
    SessionUpload *uploading() { return &m_upload; }
    TranscriptModel *transcript() { return &m_transcript; }
    SessionPlayback *playback() { return &m_playback; }
    SessionReadAloud *readAloud() { return &m_readAloud; }
    SessionQuestions *questions() { return &m_questions; }
    ActionItemsModel *actionItems() { return &m_actionItems; }

    // Continuing a live recording: the next chunk index and the second it starts at.
    std::pair<qint64, qint64> continuation() const;
    // The plain-text form of the session (headings translated), with or without the transcript.
    Q_INVOKABLE QString markdown(bool withTranscript = true) const;

    QTimer &pollTimer() { return m_poll; }

    QCoro::Task<> reload();
    // Takes a loaded page in: the data, the reload timer, and each part's slice of it.
    void adopt(const QVariantMap &page);
    QCoro::Task<> recordHere();
    QCoro::Task<> uploadHere();
    QCoro::Task<> finishNow();
    QCoro::Task<> saveEdit(json::Body result);
    QCoro::Task<> removeSession();
    QCoro::Task<> share(QRect origin);
    QCoro::Task<> sharePdf(QRect origin);
    QCoro::Task<> resum(std::optional<QString> style);
    QCoro::Task<> makeTasks();

    Q_INVOKABLE void load();
    Q_INVOKABLE void record() { start(recordHere()); }
    Q_INVOKABLE void upload() { start(uploadHere()); }
    Q_INVOKABLE void continueHere();
    Q_INVOKABLE QCoro::QmlTask finish();
    Q_INVOKABLE void edit(const QJSValue &result);
    Q_INVOKABLE void remove() { start(removeSession()); }
    Q_INVOKABLE void copy();
    Q_INVOKABLE void shareText(const QRect &origin) { start(share(origin)); }
    Q_INVOKABLE void exportPdf(const QRect &origin) { start(sharePdf(origin)); }
    // An empty style re-summarises without one.
    Q_INVOKABLE QCoro::QmlTask resummarize(const QString &style);
    Q_INVOKABLE void createTasks() { start(makeTasks()); }
    // A time mark: the transcript tab shows, and the recording plays from there.
    Q_INVOKABLE void jump(double sec);

signals:
    // Everything but the menu, which has its own (as the parts do): a reload that leaves it as
    // it was rebuilds nothing of it.
    void changed();
    void menuChanged();
    void tabChanged();
    // Open the recording screen on the session, from that chunk and second; replace: in place
    // of this page.
    void openRecording(const QVariantMap &session, qint64 startIdx, qint64 startElapsed, bool replace);
    // Open the create-tasks sheet.
    void openCreateTasks(const QString &eventId, const QVariantList &items, const QString &sessionId,
                         const QStringList &existing);
    // The session was deleted: the page closes.
    void deleted();

private:
    void start(QCoro::Task<> task);
    QVariantList buildMenu() const;

    QString m_id;
    int m_startSec = -1;
    std::optional<QVariantMap> m_data;
    QVariantList m_menu;
    QString m_err;
    QTimer m_poll;
    int m_tab = 0;
    SessionHeader m_header;
    SessionSummary m_summary;
    SessionUpload m_upload;
    // In this order: the read-aloud pauses the recording's player, and goes first.
    TranscriptModel m_transcript;
    SessionPlayback m_playback{&m_transcript};
    SessionReadAloud m_readAloud{&m_playback};
    SessionQuestions m_questions;
    ActionItemsModel m_actionItems;
    // Overlapping loads: only the newest one applies its reply.
    quint64 m_loadGen = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
