#pragma once
// Delivers chunk files a recording left behind (the program was killed, a sign-out cut the
// recording off, uploads were refused) once the user who recorded them is signed in: in index
// order, to a session that still takes chunks, with the live queue's retry rules. For a
// session that takes no more it tells that user once where the audio is kept. It lives as
// long as the interface and follows every sign-in.
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/meetings/chunkmanifest.h"

class RecClock;

class ChunkRescue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // A recording was cut off by a sign-out with audio not yet delivered: the sign-in screen
    // says so until somebody signs in.
    Q_PROPERTY(bool cutOff READ cutOff NOTIFY changed)
    // The notice about kept audio shown now (empty: none), and its folder.
    Q_PROPERTY(QString keptText READ keptText NOTIFY changed)
    Q_PROPERTY(QString keptFolder READ keptFolder NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)

public:
    static ChunkRescue &i();
    static ChunkRescue *create(QQmlEngine *, QJSEngine *);

    // Runs a pass whenever a user is signed in (a restored session included).
    Q_INVOKABLE void watch();
    // One pass over the chunk folders for the signed-in user.
    QCoro::Task<> run();

    // A recorder takes over its folder: waits until a delivery there has ended, and keeps
    // further passes out of it until unclaim.
    QCoro::Task<> claim(QString folder);
    void unclaim(const QString &folder);
    bool claimed(const QString &folder) const { return m_claimed.contains(folder); }

    // A recorder with undelivered audio went away because its user was signed out.
    void noteCutOff();

    Q_INVOKABLE void openKept();
    Q_INVOKABLE void dismissKept();

    bool cutOff() const { return m_cutOff; }
    QString keptText() const { return m_kept.isEmpty() ? QString() : m_kept.first().text; }
    QString keptFolder() const { return m_kept.isEmpty() ? QString() : m_kept.first().folder; }
    bool running() const { return m_running; }

    // Replaced by tests: the clock of the retry waits and the folder holding the chunk folders
    // (empty: the private audio folder).
    RecClock *clock = nullptr;
    QString root;

signals:
    void changed();
    // A pass ended (tests wait for it).
    void ran();
    // A delivery in a folder ended or stepped aside for a recorder.
    void released();

private:
    explicit ChunkRescue(QObject *parent = nullptr);
    struct Kept {
        QString text, folder;
    };
    enum class Outcome { Done, Kept, SignedOut, Later };
    QCoro::Task<Outcome> deliver(FoundChunks found, QString user);
    void tellKept(const FoundChunks &found, int parts);
    bool sameUser(const QString &user) const;
    RecClock &clk() const;

    QSet<QString> m_claimed;
    QString m_current;  // the folder a delivery is working in
    bool m_running = false;
    bool m_again = false;
    bool m_cutOff = false;
    bool m_watching = false;
    QList<Kept> m_kept;
};
