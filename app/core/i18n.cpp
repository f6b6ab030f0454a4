#include "app/core/i18n.h"

#include "app/core/textcap.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJSValueIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlEngine>
#include <optional>
#include <stdexcept>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/platform.h"

namespace {
const QString kLangKey = QStringLiteral("lang");

QString textOf(const QVariant &v) {
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == qint64(d)) return QString::number(qint64(d));
    }
    return v.toString();
}
// A table is a regular file of at most this size; anything else counts as missing.
constexpr qint64 kMaxTable = 4 * 1024 * 1024;

// Reads a table without trusting what sits at its path: a FIFO would block start-up and a
// device such as /dev/zero would never end.
std::optional<QByteArray> readTable(const QString &path) {
#ifdef Q_OS_UNIX
    // Opened without blocking (a FIFO with no writer would wait for one), then checked on
    // the open descriptor, so the file cannot be swapped between check and read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTable) {
        ::close(fd);
        return std::nullopt;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxTable) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
#endif
    // Read one byte past the limit: a file that grew since the check is refused as well.
    QByteArray bytes = f.read(kMaxTable + 1);
    if (bytes.size() > kMaxTable) return std::nullopt;
    return bytes;
}
}  // namespace

I18n::I18n(QObject *parent) : QObject(parent) {
    m_assetDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data/ui_assets");
}

I18n &I18n::instance() {
    static I18n *inst = new I18n;
    return *inst;
}

I18n *I18n::create(QQmlEngine *engine, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    instance().attachEngine(engine);
    return &instance();
}

QStringList I18n::codes() {
    return {QStringLiteral("th"), QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ja"),
            QStringLiteral("de")};
}

QHash<QString, QString> I18n::load(const QString &code) const {
    const auto bytes = readTable(m_assetDir + QStringLiteral("/i18n/") + code + QStringLiteral(".json"));
    if (!bytes) throw std::runtime_error("translation table missing: " + code.toStdString());
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw std::runtime_error("translation table unreadable: " + code.toStdString());
    QHash<QString, QString> table;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it) table.insert(it.key(), textOf(it.value().toVariant()));
    return table;
}

void I18n::apply(const QString &code, QHash<QString, QString> table) {
    m_table = std::move(table);
    m_lang = code;
    applyLocale();
}

void I18n::attachEngine(QQmlEngine *engine) {
    if (!engine) return;
    m_engines.removeAll(nullptr);
    if (!m_engines.contains(engine)) m_engines.append(engine);
    engine->setUiLanguage(m_lang);
}

void I18n::applyLocale() {
    // The toolkit follows the interface language: standard components, calendars and
    // number formats, in C++ (QLocale()) and in QML (Qt.locale(), Qt.uiLanguage).
    QLocale::setDefault(QLocale(m_lang));
    // Where Qt ships its texts in this language (not for Thai); otherwise they stay English.
    QCoreApplication::removeTranslator(&m_toolkitTexts);
    if (m_toolkitTexts.load(QLocale(m_lang), QStringLiteral("qt"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_toolkitTexts);
    m_engines.removeAll(nullptr);
    for (const auto &engine : std::as_const(m_engines)) engine->setUiLanguage(m_lang);
}

QCoro::Task<> I18n::init() {
    std::optional<QString> stored = plat::Platform::i().kv().string(kLangKey);
    // A stored value that is not one of ours counts as no choice.
    if (stored && !codes().contains(*stored)) stored.reset();
    const QString platformCode = QLocale::languageToCode(QLocale::system().language());
    const QString code = stored ? *stored : (codes().contains(platformCode) ? platformCode : QStringLiteral("th"));
    QHash<QString, QString> table;
    try {
        table = load(code);
    } catch (const std::exception &) {
        // Without a table the keys themselves are shown; the program still starts.
    }
    apply(code, std::move(table));
    co_return;
}

QCoro::Task<> I18n::setLang(QString lang) {
    if (!codes().contains(lang) || lang == m_lang) co_return;
    QHash<QString, QString> table = load(lang);  // a failure leaves everything as it was
    apply(lang, std::move(table));
    plat::Platform::i().kv().setString(kLangKey, lang);
    emit langChanged();
}

QString I18n::t(const QString &key, const Params &params) const {
    QString text = m_table.value(key, key);
    // A count n of exactly one takes the table's singular form, key + "_one", where the
    // language has one ("{n} task" beside "{n} tasks"); other languages keep the one text.
    // A count of none takes key + "_zero" where the table words it ("No sessions", not
    // "0 sessions").
    for (const auto &[name, value] : params)
        if (name == QLatin1String("n")) {
            const QString n = textOf(value);
            if (n == QLatin1String("1")) text = m_table.value(key + QLatin1String("_one"), text);
            else if (n == QLatin1String("0")) text = m_table.value(key + QLatin1String("_zero"), text);
            break;
        }
    // A name put into a sentence stays in its own place there, whatever letters, controls or
    // stacks of marks it holds.
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), isolatedName(capMarks(textOf(value))));
    return text;
}

QString I18n::t(const QString &key, const QJSValue &params) const {
    Params p;
    if (params.isObject()) {
        QJSValueIterator it(params);
        while (it.hasNext()) {
            it.next();
            p.append({it.name(), it.value().toVariant()});
        }
    }
    return t(key, p);
}

QString tx(const QString &key, const I18n::Params &params) { return I18n::instance().t(key, params); }
