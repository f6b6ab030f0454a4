/*
 * Runs the session form sheet and lets C++ code await its answer. SessionFormState takes its
 * defaults from an optional session map in start, gathers recording files through the platform
 * file dialog, then checks the fields and packs them into a JSON result in go. It emits finished
 * once, either when closed or when destroyed. SessionForms opens the sheet through Dialogs; ask
 * then waits on the sheet's state and returns the result once finished fires. mode chooses create,
 * edit, live or upload from the flags the sheet was opened with.
 */
#include "app/meetings/sessionformstate.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <algorithm>
#include <iterator>

#include "app/core/async.h"
#include "app/core/dialogs.h"
#include "app/core/i18n.h"
#include "app/meetings/eventfmt.h"
#include "platform/platform.h"

namespace {
// The audio languages an interface language can stand for.
const char *const kSpokenLangs[] = {"th", "en", "zh", "ja", "de"};

// Builds [{value, label}] entries, each label translated from the prefix plus the value, for
// example "lang_en".
QVariantList items(std::initializer_list<const char *> values, const char *prefix) {
    QVariantList out;
    for (const char *v : values)
        out.append(QVariantMap{{QStringLiteral("value"), QString::fromLatin1(v)},
                               {QStringLiteral("label"), tx(QLatin1String(prefix) + QLatin1String(v))}});
    return out;
}
}  // namespace

SessionFormState::SessionFormState(QObject *parent) : QObject(parent) {}

SessionFormState::~SessionFormState() {
    // A sheet taken down without closing still answers its opener: with nothing.
    finish();
}

QString SessionFormState::mode() const {
    // The create flag outranks the others; a non-empty session means edit, and otherwise the live
    // flag picks live over upload.
    if (m_create) return QStringLiteral("create");
    if (!m_session.isEmpty()) return QStringLiteral("edit");
    if (m_live) return QStringLiteral("live");
    return QStringLiteral("upload");
}

void SessionFormState::start() {
    const auto field = [&](const char *name) { return textOf(m_session.value(QLatin1String(name))); };
    m_title = field("title");
    // Only a fresh live form gets a default title; edit keeps the session's title even when it is
    // empty.
    if (m_title.isEmpty() && m_session.isEmpty() && m_live) m_title = tx(QStringLiteral("live_default_title"));
    m_speaker = field("speaker");
    const QString lang = field("language"), style = field("style");
    // A new session starts in the interface language, as a live start does: the user most
    // likely speaks it (each interface language is also an audio language).
    if (!lang.isEmpty()) {
        m_lang = lang;
    } else {
        const QString ui = I18n::instance().lang();
        const bool offered = std::any_of(std::begin(kSpokenLangs), std::end(kSpokenLangs),
                                         [&](const char *v) { return ui == QLatin1String(v); });
        // An interface language outside the list falls back to "th".
        m_lang = offered ? ui : QStringLiteral("th");
    }
    m_style = style.isEmpty() ? QStringLiteral("exec") : style;
    emit setUp();
    emit changed();
}

QVariantList SessionFormState::files() const {
    QVariantList out;
    for (const auto &f : m_files)
        out.append(QVariantMap{{QStringLiteral("name"), f.name},
                               {QStringLiteral("path"), f.path},
                               {QStringLiteral("sizeText"), sizeText(f.path)}});
    return out;
}

QVariantList SessionFormState::languageItems() const { return items({"th", "en", "zh", "ja", "de", "auto"}, "lang_"); }
QVariantList SessionFormState::styleItems() const { return items({"exec", "detailed", "article"}, "style_"); }

namespace {
// The audio and video types the upload takes, by the name's last extension.
const QStringList &recordingExtensions() {
    static const QStringList extensions{"mp3", "m4a", "wav", "aac", "ogg", "oga", "opus", "flac",
                                        "webm", "mp4", "mov", "m4v", "mkv", "3gp", "amr", "caf"};
    return extensions;
}
}  // namespace

bool SessionFormState::isRecordingFile(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Takes the part after the last dot and compares it without case: "Talk.MP3" is accepted,
    // while "notes.mp3.zip" and "README" are not.
    return dot >= 0 && recordingExtensions().contains(name.mid(dot + 1), Qt::CaseInsensitive);
}

plat::FileChoice SessionFormState::recordingChoice() {
    // The dialog's filter may match case-sensitively: both common spellings.
    QStringList patterns;
    // For "mp3" this adds both "*.mp3" and "*.MP3".
    for (const QString &e : recordingExtensions()) patterns << QStringLiteral("*.") + e << QStringLiteral("*.") + e.toUpper();
    return {QStringLiteral("recording"),
            {tx(QStringLiteral("filter_recordings")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')}};
}

QList<plat::PickedFile> SessionFormState::recordingFiles(const QList<plat::PickedFile> &chosen) {
    QList<plat::PickedFile> out;
    for (const auto &f : chosen)
        if (isRecordingFile(f.name)) out.append(f);
    return out;
}

QString SessionFormState::sizeText(const QString &path) {
    const QFileInfo info(path);
    // A missing path or something that is not a file gives "0.0 MB"; 1,572,864 bytes gives "1.5
    // MB".
    const double mb = !path.isEmpty() && info.isFile() ? double(info.size()) / (1024.0 * 1024.0) : 0.0;
    return QString::number(mb, 'f', 1) + QStringLiteral(" MB");
}

void SessionFormState::pick() { detached(pickFiles()); }

QCoro::Task<std::optional<QList<plat::PickedFile>>> SessionFormState::chooseFiles(QString dialogTitle) {
    auto *dialogs = plat::Platform::i().get<plat::FileDialogs>();
    if (!dialogs) co_return std::nullopt;
    // Any exception from the dialog is treated like having no dialog, and gives nullopt.
    try {
        co_return std::optional<QList<plat::PickedFile>>(co_await dialogs->openFiles(dialogTitle, true, recordingChoice()));
    } catch (...) {
    }
    co_return std::nullopt;
}

QCoro::Task<> SessionFormState::pickFiles() {
    // A second pick while the dialog is open is ignored.
    if (m_picking) co_return;
    const QPointer<SessionFormState> self(this);
    m_picking = true;
    emit changed();
    const std::optional<QList<plat::PickedFile>> chosen = co_await chooseFiles(tx(QStringLiteral("pick_file")));
    // The form may be deleted while the dialog is up; self is then null, and nothing of the form
    // is touched.
    if (!self) co_return;
    m_picking = false;
    const QList<plat::PickedFile> accepted = chosen ? recordingFiles(*chosen) : QList<plat::PickedFile>();
    // nullopt (no dialog, or a failure) shows a generic error. A non-empty pick with no recordings
    // shows the type error. A mixed pick keeps only its recordings and drops the rest without a
    // message.
    if (!chosen) {
        m_error = tx(QStringLiteral("err_generic"));
    } else if (!chosen->isEmpty() && accepted.isEmpty()) {
        m_error = tx(QStringLiteral("err_file_type"));
    } else {
        // A closed dialog adds nothing, but clears an old message as a pick does.
        m_files.append(accepted);
        m_error.clear();
    }
    emit changed();
}

void SessionFormState::removeFile(int index) {
    // Out-of-range indexes are ignored, and then no change is signalled.
    if (index < 0 || index >= m_files.size()) return;
    m_files.removeAt(index);
    emit changed();
}

bool SessionFormState::go(const QString &title, const QString &speaker) {
    const QString m = mode();
    const QString t = title.trimmed();
    // Only create requires a title; edit, live and upload accept an empty one after trimming.
    if (m == QLatin1String("create") && t.isEmpty()) {
        m_error = tx(QStringLiteral("err_title_required"));
        emit changed();
        return false;
    }
    // Upload needs at least one file, and the pick_file prompt is reused as the error text.
    if (m == QLatin1String("upload") && m_files.isEmpty()) {
        m_error = tx(QStringLiteral("pick_file"));
        emit changed();
        return false;
    }
    // The result has the shape {title, speaker, language, style}, plus files [{name, path}] for
    // uploads.
    json::Body r = json::Body::object();
    r["title"] = t.toStdString();
    r["speaker"] = speaker.trimmed().toStdString();
    r["language"] = m_lang.toStdString();
    r["style"] = m_style.toStdString();
    if (m == QLatin1String("upload")) {
        json::Body list = json::Body::array();
        for (const auto &f : m_files) list.push_back({{"name", f.name.toStdString()}, {"path", f.path.toStdString()}});
        r["files"] = std::move(list);
    }
    m_result = std::move(r);
    emit accepted();
    return true;
}

void SessionFormState::finish() {
    // The guard means the opener hears finished only once, whether it comes from closing or from
    // the destructor.
    if (m_finished) return;
    m_finished = true;
    emit finished();
}

QJSValue SessionFormState::resultValue() const {
    QJSEngine *engine = qjsEngine(this);
    // With no result or no JS engine, QML gets undefined.
    if (!m_result || !engine) return QJSValue(QJSValue::UndefinedValue);
    return json::toJs(*engine, *m_result);
}

SessionForms &SessionForms::i() {
    // Created on first use and never deleted, so it lasts as long as the program.
    static SessionForms *instance = new SessionForms;
    return *instance;
}

SessionForms *SessionForms::create(QQmlEngine *, QJSEngine *) {
    // C++ ownership keeps the QML engine from deleting the shared instance.
    QJSEngine::setObjectOwnership(&i(), QJSEngine::CppOwnership);
    return &i();
}

QObject *SessionForms::showSessionForm(QQuickItem *from, bool live, const QVariantMap &opts, const QJSValue &callback) {
    QVariantMap props{{QStringLiteral("live"), live},
                      {QStringLiteral("create"), opts.value(QStringLiteral("create")).toBool()},
                      {QStringLiteral("callback"), QVariant::fromValue(callback)}};
    const QVariant session = opts.value(QStringLiteral("session"));
    // Only a non-empty session map is passed on, so an empty one never switches the form into edit
    // mode.
    if (session.canConvert<QVariantMap>() && !session.toMap().isEmpty())
        props.insert(QStringLiteral("session"), session.toMap());
    return Dialogs::open(from, QStringLiteral("SessionForm"), props);
}

namespace {
// Wakes the awaiting coroutine once the sheet has answered.
class Answer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void done();
};
}  // namespace

QCoro::Task<std::optional<json::Body>> SessionForms::ask(QPointer<QQuickItem> from, bool live, QVariantMap opts) {
    if (!from) co_return std::nullopt;
    QObject *sheet = i().showSessionForm(from, live, opts);
    // The state is looked up among the sheet's children; with no sheet or no state the answer is
    // nullopt.
    auto *state = sheet ? sheet->findChild<SessionFormState *>() : nullptr;
    if (!state) co_return std::nullopt;
    // answer and out live in the coroutine frame, so the lambda's references stay valid until it
    // resumes. The connection's context is answer, so it is dropped when the frame ends.
    Answer answer;
    std::optional<json::Body> out;
    // Read the result while the state still exists: the sheet is deleted once closed.
    QObject::connect(state, &SessionFormState::finished, &answer, [&out, state, &answer] {
        out = state->result();
        emit answer.done();
    });
    // The state's destructor calls finish, so the wait also ends when the sheet is torn down
    // without being closed.
    co_await qCoro(&answer, &Answer::done);
    co_return out;
}

#include "sessionformstate.moc"
