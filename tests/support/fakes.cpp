#include "support/fakes.h"

namespace fakes {

QCoro::Task<QString> TimeZone::localTimeZoneId() {
    ++calls;
    if (!answer) throw plat::PlatformError(QStringLiteral("no time zone"));
    co_return *answer;
}

QCoro::Task<bool> UrlOpener::open(QUrl url) {
    opened.append(url);
    co_return result;
}

QCoro::Task<std::optional<QString>> Credentials::read(QString name) {
    log << QStringLiteral("read ") + name;
    if (unreachable) throw plat::PlatformError(QStringLiteral("unreachable"));
    const auto it = entries.find(name);
    if (it == entries.end()) co_return std::nullopt;
    co_return std::optional<QString>(it->second);  // a copy: co_return of an lvalue moves from it
}

QCoro::Task<> Credentials::write(QString name, QString value) {
    log << QStringLiteral("write ") + name;
    if (unreachable) throw plat::PlatformError(QStringLiteral("unreachable"));
    entries[name] = value;
    co_return;
}

QCoro::Task<> Credentials::remove(QString name) {
    log << QStringLiteral("remove ") + name;
    if (unreachable) throw plat::PlatformError(QStringLiteral("unreachable"));
    entries.erase(name);
    co_return;
}

}  // namespace fakes
