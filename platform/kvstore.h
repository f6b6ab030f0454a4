#pragma once
#include <QSettings>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "platform/export.h"

namespace plat {

// The key-value store kept across runs: QSettings, organisation and application "Tovimbra",
// an INI file (Linux: $XDG_CONFIG_HOME/Tovimbra/Tovimbra.conf; Windows:
// %APPDATA%\Tovimbra\Tovimbra.ini). The file is kept at mode 0600. Writes are synced at once, so a value the
// caller was told is written survives a kill.
class PLATFORM_EXPORT KeyValueStore {
public:
    KeyValueStore();
    ~KeyValueStore();

    std::optional<QString> string(const QString &key) const;
    std::optional<bool> boolean(const QString &key) const;
    std::optional<qint64> integer(const QString &key) const;
    bool contains(const QString &key) const;

    // Each returns false when the value could not be written to disk.
    bool setString(const QString &key, const QString &value);
    bool setBool(const QString &key, bool value);
    bool setInteger(const QString &key, qint64 value);
    bool remove(const QString &key);

    QString fileName() const;
    // Whether the file can be written (its folder made, the file opened for writing), tried
    // without writing anything.
    bool writable() const;
    // Runs after every write that did not reach the disk.
    std::function<void()> onWriteFailed;
    // Drops the cached settings object so the next call reads the file anew (tests switch
    // XDG_CONFIG_HOME between cases).
    void reload();

private:
    bool commit();
    QSettings &s() const;
    mutable std::unique_ptr<QSettings> m_settings;
};

}  // namespace plat
