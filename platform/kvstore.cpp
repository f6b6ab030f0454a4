/*
 * Wraps one QSettings object that is made on first use and dropped by reload(). Getters read
 * through it and turn values into optionals, while each setter or remove writes and then calls
 * commit(). commit() syncs to disk, narrows the file to owner read and write, and reports a failed
 * write both by returning false and through onWriteFailed.
 */
#include "platform/kvstore.h"

#include <QFile>
#include <QFileInfo>

namespace plat {

KeyValueStore::KeyValueStore() = default;
KeyValueStore::~KeyValueStore() = default;

namespace {
// The same INI file everywhere: Qt's native format is that file on Linux but the registry on
// Windows, where the file goes to the user's roaming application data (%APPDATA%\Tovimbra).
#ifdef Q_OS_WIN
constexpr QSettings::Format kFormat = QSettings::IniFormat;
#else
constexpr QSettings::Format kFormat = QSettings::NativeFormat;
#endif
}  // namespace

// Made lazily so reload() can drop it and the next call reopens the file; const callers may create
// it because m_settings is mutable.
QSettings &KeyValueStore::s() const {
    if (!m_settings)
        m_settings = std::make_unique<QSettings>(kFormat, QSettings::UserScope, QStringLiteral("Tovimbra"),
                                                 QStringLiteral("Tovimbra"));
    return *m_settings;
}

void KeyValueStore::reload() { m_settings.reset(); }

QString KeyValueStore::fileName() const { return s().fileName(); }

bool KeyValueStore::writable() const { return s().isWritable(); }

bool KeyValueStore::contains(const QString &key) const { return s().contains(key); }

std::optional<QString> KeyValueStore::string(const QString &key) const {
    // A missing key gives an invalid QVariant, hence nullopt; any present value is returned as its
    // string form.
    const QVariant v = s().value(key);
    if (!v.isValid()) return std::nullopt;
    return v.toString();
}

std::optional<bool> KeyValueStore::boolean(const QString &key) const {
    const QVariant v = s().value(key);
    if (!v.isValid()) return std::nullopt;
    // The INI backend hands booleans back as "true"/"false" strings.
    const QString t = v.toString();
    if (t == QLatin1String("true")) return true;
    if (t == QLatin1String("false")) return false;
    // Any other stored text, such as "1" or "yes", reads as unset rather than as a boolean.
    return std::nullopt;
}

std::optional<qint64> KeyValueStore::integer(const QString &key) const {
    const QVariant v = s().value(key);
    if (!v.isValid()) return std::nullopt;
    bool ok = false;
    // Parsed from the string form, so "42" gives 42 while "12abc" or "" gives nullopt.
    const qint64 n = v.toString().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return n;
}

bool KeyValueStore::setString(const QString &key, const QString &value) {
    s().setValue(key, value);
    return commit();
}

bool KeyValueStore::setBool(const QString &key, bool value) {
    s().setValue(key, value);
    return commit();
}

bool KeyValueStore::setInteger(const QString &key, qint64 value) {
    s().setValue(key, value);
    return commit();
}

bool KeyValueStore::remove(const QString &key) {
    s().remove(key);
    return commit();
}

bool KeyValueStore::commit() {
    // Sync first: the file may only exist after this, and the permissions and status below must
    // describe what reached the disk.
    s().sync();
    const QString path = s().fileName();
    // After a remove that left nothing to write the file may not exist, and then there is nothing
    // to narrow.
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // status() reflects the sync just done, so a full disk or unwritable folder shows up here.
    const bool written = s().status() == QSettings::NoError;
    if (!written && onWriteFailed) onWriteFailed();
    return written;
}

}  // namespace plat
