#include "platform/themesource.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#else
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

namespace plat {

namespace {

#ifndef Q_OS_WIN
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal wraps the value in one or two variants depending on its version.
bool darkFromValue(QVariant v) {
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = v.toUInt(&ok);
    return ok && scheme == 1;
}

class PortalWatcher : public QObject {
    Q_OBJECT
public:
    explicit PortalWatcher(std::function<void(bool)> onDark) : m_onDark(std::move(onDark)) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            m_onDark(false);
            return;
        }
        // The slot's argument types are looked up by name when connecting: an unregistered
        // QDBusVariant would leave the connection deaf.
        qRegisterMetaType<QDBusVariant>();
        bus.connect(kPortalService, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant)));
        QDBusMessage msg = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettings,
                                                          QStringLiteral("Read"));
        msg << kNamespace << kKey;
        auto *call = new QDBusPendingCallWatcher(bus.asyncCall(msg, 2000), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusMessage reply = w->reply();
            const bool dark = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                              darkFromValue(reply.arguments().first());
            m_onDark(dark);
        });
    }

private slots:
    void onSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value) {
        if (ns == kNamespace && key == kKey) m_onDark(darkFromValue(value.variant()));
    }

private:
    std::function<void(bool)> m_onDark;
};
#else
constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

// AppsUseLightTheme 0 is dark; a missing value is light, as Windows treats it.
bool readRegistry() {
    DWORD light = 1;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light,
                     &size) != ERROR_SUCCESS)
        return false;
    return light == 0;
}

// Watches the registry key itself: the setting's change broadcast (WM_SETTINGCHANGE
// "ImmersiveColorSet") goes to top-level windows only, and Qt's view is a child of the host's
// window. The key is created when missing (a fresh profile has none until the setting is
// first changed), so that the first change is seen too.
class PortalWatcher : public QObject {
public:
    explicit PortalWatcher(std::function<void(bool)> onDark) : m_onDark(std::move(onDark)) {
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kPersonalize, 0, nullptr, 0, KEY_NOTIFY | KEY_QUERY_VALUE, nullptr,
                            &m_key, nullptr) != ERROR_SUCCESS)
            m_key = nullptr;
        m_changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_key && m_changed) {
            m_notifier = new QWinEventNotifier(m_changed, this);
            connect(m_notifier, &QWinEventNotifier::activated, this, [this] {
                arm();
                const bool dark = readRegistry();
                if (dark == m_dark) return;
                m_dark = dark;
                m_onDark(dark);
            });
            arm();
        }
        m_dark = readRegistry();
        m_onDark(m_dark);
    }
    ~PortalWatcher() override {
        delete m_notifier;
        if (m_key) RegCloseKey(m_key);
        if (m_changed) CloseHandle(m_changed);
    }

private:
    // One notification per arming: armed again before the value is read, no change is missed.
    void arm() {
        RegNotifyChangeKeyValue(m_key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_changed, TRUE);
    }

    std::function<void(bool)> m_onDark;
    bool m_dark = false;
    HKEY m_key = nullptr;
    HANDLE m_changed = nullptr;
    QWinEventNotifier *m_notifier = nullptr;
};
#endif

}  // namespace

SystemThemeSource::SystemThemeSource() = default;
SystemThemeSource::~SystemThemeSource() = default;

void SystemThemeSource::watch(std::function<void(bool dark)> onDark) {
    m_watcher = std::make_unique<PortalWatcher>(std::move(onDark));
}

}  // namespace plat

#ifndef Q_OS_WIN
#include "themesource.moc"
#endif
