#include "app/core/i18n.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSValueIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <stdexcept>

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
}  // namespace

I18n::I18n(QObject *parent) : QObject(parent) {
    m_assetDir = QCoreApplication::applicationDirPath() + QStringLiteral("/data/ui_assets");
}

I18n &I18n::instance() {
    static I18n *inst = new I18n;
    return *inst;
}

I18n *I18n::create(QQmlEngine *, QJSEngine *) {
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

QStringList I18n::codes() {
    return {QStringLiteral("th"), QStringLiteral("en"), QStringLiteral("zh"), QStringLiteral("ja"),
            QStringLiteral("de")};
}

QHash<QString, QString> I18n::load(const QString &code) const {
    QFile f(m_assetDir + QStringLiteral("/i18n/") + code + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("translation table missing: " + code.toStdString());
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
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
    for (const auto &[name, value] : params)
        text.replace(QLatin1Char('{') + name + QLatin1Char('}'), textOf(value));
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
