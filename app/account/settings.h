#pragma once
#include <QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QVariant>
#include <memory>

#include "app/core/json.h"

// A byte count as the usage card shows it: "1.5 GB" from 2^30 on, else whole "MB".
QString storageSize(double bytes);
// A decoded JSON number as plain text: integers without a point, fractions with theirs.
QString plainNumber(const QVariant &v);
// The avatar letter: the name's first grapheme cluster upper-cased, "?" for an empty name.
QString userInitial(const QString &name);
// "app_lock_auto_now" for 0, else "app_lock_auto_min" with the minutes.
QString autoLockLabel(int minutes);
// The support, privacy or terms page on the backend's site, in the interface language.
QString aboutPageUrl(const QString &base, const QString &lang, const QString &page);

// What the usage card shows for a /m/storage reply.
struct UsageView {
    double bar = 0;
    bool red = false;
    QString plan, used, stt, retention;
};
UsageView usageView(const QVariantMap &usage, const QString &lang);

// The settings tab: the signed-in user's entries, the usage card (fetched once), the
// version, the about pages and signing out.
class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(bool hasUsage READ hasUsage NOTIFY changed)
    Q_PROPERTY(double usageBar READ usageBar NOTIFY changed)
    Q_PROPERTY(bool usageRed READ usageRed NOTIFY changed)
    Q_PROPERTY(QString planLabel READ planLabel NOTIFY changed)
    Q_PROPERTY(QString usedLine READ usedLine NOTIFY changed)
    Q_PROPERTY(QString sttLine READ sttLine NOTIFY changed)
    Q_PROPERTY(QString retentionLine READ retentionLine NOTIFY changed)
    Q_PROPERTY(QString userName READ userName NOTIFY userChanged)
    Q_PROPERTY(QString userEmail READ userEmail NOTIFY userChanged)
    Q_PROPERTY(QString initial READ initial NOTIFY userChanged)
    Q_PROPERTY(bool showTeam READ showTeam NOTIFY userChanged)

public:
    explicit SettingsState(QObject *parent = nullptr);
    ~SettingsState() override;

    QString version() const { return m_version; }
    bool hasUsage() const { return m_usage.has_value(); }
    double usageBar() const { return m_view.bar; }
    bool usageRed() const { return m_view.red; }
    QString planLabel() const { return m_view.plan; }
    QString usedLine() const { return m_view.used; }
    QString sttLine() const { return m_view.stt; }
    QString retentionLine() const { return m_view.retention; }
    QString userName() const;
    QString userEmail() const;
    QString initial() const { return userInitial(userName()); }
    bool showTeam() const;

    // The tab's loads, once, when it is created.
    Q_INVOKABLE void load();
    QCoro::Task<> loadUsage();
    Q_INVOKABLE void openPage(const QString &page);
    // Withdraws push, signs out, clears the lock; then the sign-in screen alone.
    QCoro::Task<> logout();
    Q_INVOKABLE QCoro::QmlTask signOut() { return logout(); }
    // After the account was deleted: the notice and the sign-in screen alone.
    Q_INVOKABLE void accountDeleted();

signals:
    void changed();
    void userChanged();

private:
    QString m_version;
    std::optional<QVariantMap> m_usage;
    UsageView m_view;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A sheet's form: its running flag dies with it, and replies for a closed sheet change nothing.
class SheetForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString error READ error NOTIFY changed)
public:
    using QObject::QObject;
    ~SheetForm() override { *m_alive = false; }
    QString error() const { return m_error; }
signals:
    void changed();
    // The sheet closes yielding true.
    void done();

protected:
    void setError(const QString &e) {
        if (e == m_error) return;
        m_error = e;
        emit changed();
    }
    QString m_error;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class ProfileForm : public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name MEMBER m_name NOTIFY changed)
    Q_PROPERTY(QString email READ email CONSTANT)
public:
    explicit ProfileForm(QObject *parent = nullptr);
    QString email() const { return m_email; }
    QCoro::Task<> save();
    Q_INVOKABLE QCoro::QmlTask submit() { return save(); }

private:
    QString m_name, m_email;
};

class PasswordForm : public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString current MEMBER m_current NOTIFY changed)
    Q_PROPERTY(QString next MEMBER m_next NOTIFY changed)
    Q_PROPERTY(QString confirm MEMBER m_confirm NOTIFY changed)
public:
    using SheetForm::SheetForm;
    QCoro::Task<> save();
    Q_INVOKABLE QCoro::QmlTask submit() { return save(); }

private:
    QString m_current, m_next, m_confirm;
};

class DeleteAccountForm : public SheetForm {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString input MEMBER m_input NOTIFY changed)
    Q_PROPERTY(bool hasPassword READ hasPassword CONSTANT)
    Q_PROPERTY(QString email READ email CONSTANT)
public:
    explicit DeleteAccountForm(QObject *parent = nullptr);
    bool hasPassword() const { return m_hasPassword; }
    QString email() const { return m_email; }
    QCoro::Task<> save();
    Q_INVOKABLE QCoro::QmlTask submit() { return save(); }

private:
    QString m_input, m_email;
    bool m_hasPassword = true;
};

// The app-lock sheet: the biometric switch (usable only once the device is known to verify
// biometrically) and the auto-lock delay.
class AppLockSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool bioKnown READ bioKnown NOTIFY changed)
    Q_PROPERTY(bool bioAvailable READ bioAvailable NOTIFY changed)
    Q_PROPERTY(QString autoLabel READ autoLabel NOTIFY changed)

public:
    explicit AppLockSheetState(QObject *parent = nullptr);
    ~AppLockSheetState() override { *m_alive = false; }
    bool bioKnown() const { return m_bio.has_value(); }
    bool bioAvailable() const { return m_bio.value_or(false); }
    QString autoLabel() const { return autoLockLabel(lockDelay()); }

    QCoro::Task<> ask();
    QCoro::Task<> switchBio(bool on);
    QCoro::Task<> setDelay(int minutes);
    Q_INVOKABLE void start();
    Q_INVOKABLE QCoro::QmlTask setBio(bool on) { return switchBio(on); }
    Q_INVOKABLE QCoro::QmlTask setAutolock(int minutes) { return setDelay(minutes); }
    // The delay picker's values: 0, 1, 5 and 15 minutes with their labels.
    Q_INVOKABLE QVariantList delayItems() const;

signals:
    void changed();

private:
    static int lockDelay();
    std::optional<bool> m_bio;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The account, deleted and signed out, and the app lock cleared: the lock goes whether or not
// the settings tab is still there when the reply arrives.
QCoro::Task<> deleteAccountAndLock(json::Body body);
