#pragma once
#include <QCoroTask>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QTranslator>
#include <QVariant>
#include <utility>

// The interface language and its translation table. Tables are read at run time from
// <assetDir>/i18n/<lang>.json; the root rebuilds the whole interface on langChanged.
class I18n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString lang READ lang NOTIFY langChanged)
    Q_PROPERTY(QStringList codes READ codes CONSTANT)

public:
    // Placeholder values in the caller's order.
    using Params = QList<std::pair<QString, QVariant>>;

    static I18n &instance();
    static I18n *create(QQmlEngine *, QJSEngine *);
    static QStringList codes();  // th, en, zh, ja, de

    void setAssetDir(const QString &dir) { m_assetDir = dir; }
    QString assetDir() const { return m_assetDir; }

    // The engine's uiLanguage follows the interface language from now on.
    void attachEngine(QQmlEngine *engine);

    QCoro::Task<> init();
    QCoro::Task<> setLang(QString lang);

    QString lang() const { return m_lang; }
    const QHash<QString, QString> &table() const { return m_table; }

    Q_INVOKABLE QString t(const QString &key) const { return t(key, Params{}); }
    QString t(const QString &key, const Params &params) const;
    // From QML: I18n.t("hello", {n: name}); members are filled in their insertion order.
    Q_INVOKABLE QString t(const QString &key, const QJSValue &params) const;
    Q_INVOKABLE bool has(const QString &key) const { return m_table.contains(key); }

signals:
    void langChanged();

private:
    explicit I18n(QObject *parent = nullptr);
    QHash<QString, QString> load(const QString &code) const;  // throws std::runtime_error
    void apply(const QString &code, QHash<QString, QString> table);
    void applyLocale();

    QString m_lang = QStringLiteral("th");
    QHash<QString, QString> m_table;
    QString m_assetDir;
    QList<QPointer<QQmlEngine>> m_engines;
    // Qt's own texts (standard buttons, the built-in file chooser) in the interface language.
    QTranslator m_toolkitTexts;
};

// tr() of the interface: the text of a key with its placeholders filled. Named tx so it does
// not collide with QObject::tr inside QObject classes.
QString tx(const QString &key, const I18n::Params &params = {});
