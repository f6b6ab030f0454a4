#pragma once
#include <QAbstractListModel>
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QRect>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/json.h"
#include "app/meetings/sessionplayer.h"

// The transcript rows of a session: only what the list shows, built once per load, so a
// transcript of many thousand segments costs a list view only its visible rows.
class TranscriptModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the session page")
public:
    enum Role { IdxRole = Qt::UserRole + 1, StartRole, TsRole, TextRole };
    struct Row {
        qint64 idx = 0;
        qint64 startSec = 0;
        QString text;
        bool operator==(const Row &o) const { return idx == o.idx && startSec == o.startSec && text == o.text; }
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // Replaces the rows; the same rows again change nothing and draw nothing, and rows added
    // at the end are inserted, not reset.
    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return m_rows; }

private:
    QList<Row> m_rows;
};

// The session page: one session as the backend has it, reloaded while the backend works on
// it; its actions (record or upload into it, continue or finish a recording, edit, delete),
// the summary's action items and questions, the recording player and the read-aloud, and
// copying, sharing, the PDF export and re-summarising.
class SessionDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString sessionId READ sessionId WRITE setSessionId NOTIFY changed)
    Q_PROPERTY(QString openTitle READ openTitle WRITE setOpenTitle NOTIFY changed)
    Q_PROPERTY(int startSec READ startSec WRITE setStartSec NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString view READ view NOTIFY changed)
    Q_PROPERTY(QString head READ head NOTIFY changed)
    Q_PROPERTY(bool viewer READ viewer NOTIFY changed)
    Q_PROPERTY(QVariantMap session READ session NOTIFY changed)
    Q_PROPERTY(QVariantMap summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool hasSummary READ hasSummary NOTIFY summaryChanged)
    Q_PROPERTY(QVariantList todos READ todos NOTIFY todosChanged)
    Q_PROPERTY(QVariantList menu READ menu NOTIFY menuChanged)
    Q_PROPERTY(int partialCount READ partialCount NOTIFY changed)
    Q_PROPERTY(bool audioExpired READ audioExpired NOTIFY changed)
    Q_PROPERTY(bool hasAudio READ hasAudio NOTIFY changed)
    Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY playerChanged)
    Q_PROPERTY(double pos READ pos NOTIFY playerChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playerChanged)
    // "loading" while the recording is fetched and checked, "ready", "failed"; empty: no player.
    Q_PROPERTY(QString playerStatus READ playerStatus NOTIFY playerChanged)
    // How much of the recording has arrived, 0 to 1; -1 while its size is not known.
    Q_PROPERTY(double loadFrac READ loadFrac NOTIFY playerChanged)
    Q_PROPERTY(QString playerError READ playerError NOTIFY playerChanged)
    // Play was pressed (or a time mark) before the recording was there: it plays once it is.
    Q_PROPERTY(bool playPending READ playPending NOTIFY playerChanged)
    Q_PROPERTY(double duration READ duration NOTIFY changed)
    Q_PROPERTY(qint64 currentIdx READ currentIdx NOTIFY playerChanged)
    Q_PROPERTY(QString tts READ tts NOTIFY playerChanged)
    Q_PROPERTY(bool ttsPlaying READ ttsPlaying NOTIFY playerChanged)
    Q_PROPERTY(QString upLabel READ upLabel NOTIFY changed)
    Q_PROPERTY(double upFrac READ upFrac NOTIFY changed)
    Q_PROPERTY(int tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(TranscriptModel *transcript READ transcript CONSTANT)
    Q_PROPERTY(QVariantMap answer READ answer NOTIFY askChanged)
    Q_PROPERTY(QString askError READ askError NOTIFY askChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY askChanged)

public:
    using ms = std::chrono::milliseconds;
    static constexpr int kRecordingPollMs = 4000;
    static constexpr int kProcessingPollMs = 5000;
    static constexpr int kTtsChecks = 90;
    static constexpr ms kTtsGap{2000};

    explicit SessionDetailState(QObject *parent = nullptr);
    ~SessionDetailState() override;

    QString sessionId() const { return m_id; }
    void setSessionId(const QString &id);
    QString openTitle() const { return m_openTitle; }
    void setOpenTitle(const QString &t);
    int startSec() const { return m_startSec; }  // -1: none
    void setStartSec(int s);

    bool loaded() const { return m_data.has_value(); }
    QString failure() const { return m_err; }
    QString title() const;
    QString status() const;
    // Which body the page shows: "loading", "error", "new", "recording", "done", "waiting".
    QString view() const;
    QString head() const;
    bool viewer() const;
    QVariantMap session() const;
    QVariantMap summary() const;
    bool hasSummary() const;
    QVariantList todos() const;
    // [{value, label, icon, danger}] in order; empty when no menu is offered.
    QVariantList menu() const { return m_menu; }
    int partialCount() const;  // -1: the summary is whole
    bool audioExpired() const;
    bool hasAudio() const { return !m_audioUrl.isEmpty(); }
    bool hasPlayer() const { return !m_player.isNull(); }
    double pos() const { return m_pos; }
    bool playing() const { return m_playing; }
    QString playerStatus() const;
    double loadFrac() const { return m_loadFrac; }
    QString playerError() const { return m_playerError; }
    bool playPending() const { return m_playPending; }
    double duration() const;
    qint64 currentIdx() const;  // -1: no current row
    QString tts() const { return m_tts; }
    bool ttsPlaying() const { return m_ttsPlaying; }
    QString upLabel() const { return m_upLabel.value_or(QString()); }
    double upFrac() const { return m_upFrac; }
    int tab() const { return m_tab; }
    void setTab(int t);
    TranscriptModel *transcript() { return &m_transcript; }
    QVariantMap answer() const { return m_answer; }
    QString askError() const { return m_askError; }
    bool asking() const { return m_asking > 0; }

    // Continuing a live recording: the next chunk index and the second it starts at.
    std::pair<qint64, qint64> continuation() const;
    // The plain-text form of the session (headings translated), with or without the transcript.
    Q_INVOKABLE QString markdown(bool withTranscript = true) const;
    // A session title as a file name that is safe on every desktop ("summary" when nothing is left).
    static QString safeFileName(const QString &title);
    // The per-user folder (0700) the PDF exports go to.
    static QString exportDir();
    // The PDF export of one session: a folder of its own under exportDir (named by a hash of
    // the id, so no two sessions share it whatever their titles), holding the title's name.
    static QString exportPath(const QString &sessionId, const QString &title);

    QTimer &pollTimer() { return m_poll; }
    // Waits between read-aloud checks; tests replace it so they need not wait.
    std::function<QCoro::Task<>(ms)> sleeper;
    SessionPlayer *player() const { return m_player; }
    SessionPlayer *ttsPlayer() const { return m_ttsPlayer; }

    QCoro::Task<> reload();
    // Takes a loaded page in: the data, the transcript rows, the reload timer, the player.
    void adopt(const QVariantMap &page);
    QCoro::Task<> recordHere();
    QCoro::Task<> uploadHere();
    QCoro::Task<> finishNow();
    QCoro::Task<> saveEdit(json::Body result);
    QCoro::Task<> removeSession();
    QCoro::Task<> share(QRect origin);
    QCoro::Task<> sharePdf(QRect origin);
    QCoro::Task<> resum(std::optional<QString> style);
    QCoro::Task<> setTodo(int index, bool done);
    QCoro::Task<> makeTasks();
    QCoro::Task<> askQuestion(QString q);
    QCoro::Task<> listen();
    QCoro::Task<> jumpTo(double sec);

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
    Q_INVOKABLE void tick(int index, bool done);
    Q_INVOKABLE void createTasks() { start(makeTasks()); }
    Q_INVOKABLE QCoro::QmlTask ask(const QString &q);
    Q_INVOKABLE void readAloud() { start(listen()); }
    Q_INVOKABLE void playPause();
    Q_INVOKABLE void seekTo(double sec);
    Q_INVOKABLE void jump(double sec) { start(jumpTo(sec)); }

signals:
    // Everything but the summary, its action items and the menu, which have their own: a
    // reload that leaves them as they were rebuilds nothing of them.
    void changed();
    void summaryChanged();
    void todosChanged();
    void menuChanged();
    void playerChanged();
    void tabChanged();
    void askChanged();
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
    QCoro::Task<> initAudio(QString address);
    SessionPlayer *makePlayer();
    void releasePlayer(QPointer<SessionPlayer> &p);
    // Pauses the recording, and drops a wish to play it once loaded.
    void pauseRecording();
    QCoro::Task<> drainTodos(int index);
    QList<TranscriptModel::Row> segsWithText() const;
    void updateCurrent();
    QVariantList buildMenu() const;

    QString m_id, m_openTitle;
    int m_startSec = -1;
    std::optional<QVariantMap> m_data;
    QVariantList m_menu;
    QString m_err;
    QTimer m_poll;
    int m_tab = 0;
    QPointer<SessionPlayer> m_player;
    QString m_audioUrl;
    double m_pos = 0;
    qint64 m_currentIdx = -1;  // the played row's idx at m_pos
    bool m_playing = false;
    enum class PlayerStatus { Loading, Ready, Failed } m_playerStatus = PlayerStatus::Loading;
    double m_loadFrac = -1;
    QString m_playerError;
    bool m_playPending = false;
    qint64 m_pendingSeekMs = -1;  // a time mark pressed while loading
    QPointer<SessionPlayer> m_ttsPlayer;
    QString m_tts;
    bool m_ttsPlaying = false;
    std::optional<QString> m_upLabel;
    double m_upFrac = 0;
    TranscriptModel m_transcript;
    QVariantMap m_answer;
    QString m_askError;
    int m_asking = 0;
    // Overlapping loads and questions: only the newest one applies its reply.
    quint64 m_loadGen = 0, m_askGen = 0;
    // Ticks of one action item wait for the one before: the backend sees them in order.
    QHash<int, QList<bool>> m_todoQueue;
    QHash<int, bool> m_todoSending;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
