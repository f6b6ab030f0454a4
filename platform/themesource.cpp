#include "platform/themesource.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#ifdef Q_OS_WIN
#include <QSettings>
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
bool readRegistry() {
    const QSettings s(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    return s.value(QStringLiteral("AppsUseLightTheme"), 1).toInt() == 0;
}

// Windows announces a changed setting to every top-level window; Qt passes it on to the
// application as a theme or palette change, and the value is read again then.
class PortalWatcher : public QObject {
public:
    explicit PortalWatcher(std::function<void(bool)> onDark) : m_onDark(std::move(onDark)) {
        m_dark = readRegistry();
        m_onDark(m_dark);
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::ThemeChange || e->type() == QEvent::ApplicationPaletteChange) {
            const bool dark = readRegistry();
            if (dark != m_dark) {
                m_dark = dark;
                m_onDark(dark);
            }
        }
        return QObject::eventFilter(o, e);
    }

private:
    std::function<void(bool)> m_onDark;
    bool m_dark = false;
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
