#pragma once
// The session form: title, speaker, audio language and summary style of a session, in one of
// four modes: a new draft session, editing a session, starting a live recording, or uploading
// recording files (which adds the files picked). The text fields stay in the view and are
// handed to go(); the result keeps its members in the order the backend receives them.
#include <QCoroTask>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QVariant>
#include <optional>

#include "app/core/json.h"
#include "platform/filedialogs.h"

class SessionFormState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(bool live MEMBER m_live NOTIFY setUp)
    Q_PROPERTY(bool create MEMBER m_create NOTIFY setUp)
    Q_PROPERTY(QVariantMap session MEMBER m_session NOTIFY setUp)
    Q_PROPERTY(QString mode READ mode NOTIFY setUp)
    Q_PROPERTY(QString title READ initialTitle NOTIFY setUp)
    Q_PROPERTY(QString speaker READ initialSpeaker NOTIFY setUp)
    Q_PROPERTY(QString lang MEMBER m_lang NOTIFY changed)
    Q_PROPERTY(QString style MEMBER m_style NOTIFY changed)
    // [{name, path, sizeText}] in the order picked.
    Q_PROPERTY(QVariantList files READ files NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)

public:
    explicit SessionFormState(QObject *parent = nullptr);
    ~SessionFormState() override;

    // "create", "edit", "live" or "upload".
    QString mode() const;
    QString initialTitle() const { return m_title; }
    QString initialSpeaker() const { return m_speaker; }
    QString lang() const { return m_lang; }
    QString style() const { return m_style; }
    QVariantList files() const;
    QList<plat::PickedFile> pickedFiles() const { return m_files; }
    QString error() const { return m_error; }
    bool picking() const { return m_picking; }

    // Initial values from the session being edited, or the defaults of the mode.
    void start();
    void classBegin() override {}
    void componentComplete() override { start(); }

    // Audio languages and summary styles as [{value, label}], in the order offered.
    Q_INVOKABLE QVariantList languageItems() const;
    Q_INVOKABLE QVariantList styleItems() const;

    Q_INVOKABLE void pick();
    QCoro::Task<> pickFiles();
    Q_INVOKABLE void removeFile(int index);
    // Checks what the mode needs; when met, keeps the result and reports accepted().
    Q_INVOKABLE bool go(const QString &title, const QString &speaker);
    // The sheet closed, with the result when go() had accepted it.
    Q_INVOKABLE void finish();

    std::optional<json::Body> result() const { return m_result; }
    // The result as a JS object with its members in order; undefined when there is none.
    Q_INVOKABLE QJSValue resultValue() const;

    // Files chosen in the open-file dialog (empty when it was closed), or nothing when no
    // dialog could be shown.
    static QCoro::Task<std::optional<QList<plat::PickedFile>>> chooseFiles(QString dialogTitle);
    // Recording files are known by their extension, whatever its case.
    static bool isRecordingFile(const QString &name);
    // What a dialog that picks recordings is for: their remembered folder and a filter of the
    // file types the upload takes (with "All files" after it).
    static plat::FileChoice recordingChoice();
    static QList<plat::PickedFile> recordingFiles(const QList<plat::PickedFile> &chosen);
    // "12.3 MB"; a file that cannot be read counts 0 bytes.
    static QString sizeText(const QString &path);

signals:
    void setUp();
    void changed();
    void accepted();
    void finished();

private:
    bool m_live = false;
    bool m_create = false;
    QVariantMap m_session;
    QString m_title, m_speaker;
    QString m_lang = QStringLiteral("th");
    QString m_style = QStringLiteral("exec");
    QList<plat::PickedFile> m_files;
    QString m_error;
    bool m_picking = false;
    bool m_finished = false;
    std::optional<json::Body> m_result;
};

// Opens the session form as a sheet over the window of an item.
class SessionForms : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static SessionForms &i();
    static SessionForms *create(QQmlEngine *, QJSEngine *);

    // opts: {create, session}; callback(result), or callback(undefined) when the sheet closed
    // without confirming. Returns the sheet.
    Q_INVOKABLE QObject *showSessionForm(QQuickItem *from, bool live, const QVariantMap &opts,
                                         const QJSValue &callback = QJSValue());
    // The same awaited from C++: the result, or nothing when closed without confirming (or
    // when no sheet could be shown).
    static QCoro::Task<std::optional<json::Body>> ask(QPointer<QQuickItem> from, bool live, QVariantMap opts);

private:
    using QObject::QObject;
};
