#pragma once
// Fakes of the platform facilities: scripted answers and a log of calls.
#include <QList>
#include <QStringList>
#include <QUrl>
#include <map>
#include <optional>

#include "platform/platform.h"

namespace fakes {

class TimeZone : public plat::TimeZoneQuery {
public:
    std::optional<QString> answer;  // nothing: the facility fails
    int calls = 0;
    QCoro::Task<QString> localTimeZoneId() override;
};

class UrlOpener : public plat::UrlOpener {
public:
    QList<QUrl> opened;
    bool result = true;
    QCoro::Task<bool> open(QUrl url) override;
};

// A credential store in memory that can be made unreachable.
class Credentials : public plat::CredentialStore {
public:
    std::map<QString, QString> entries;
    bool unreachable = false;
    QStringList log;
    QCoro::Task<std::optional<QString>> read(QString name) override;
    QCoro::Task<> write(QString name, QString value) override;
    QCoro::Task<> remove(QString name) override;
};

}  // namespace fakes
