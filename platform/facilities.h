#pragma once
// Interfaces of the platform facilities that the application calls. Each has a real
// implementation here and a fake in tests/support.
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include "platform/export.h"

namespace plat {

class PLATFORM_EXPORT Facility {
public:
    virtual ~Facility();
};

// The machine's IANA time-zone identifier.
class PLATFORM_EXPORT TimeZoneQuery : public Facility {
public:
    static constexpr const char *kName = "time_zone";
    virtual QCoro::Task<QString> localTimeZoneId() = 0;
};

class PLATFORM_EXPORT SystemTimeZone : public TimeZoneQuery {
public:
    QCoro::Task<QString> localTimeZoneId() override;
};

// Opens an address in the external browser (or the registered handler of its scheme).
class PLATFORM_EXPORT UrlOpener : public Facility {
public:
    static constexpr const char *kName = "url_launcher";
    virtual QCoro::Task<bool> open(QUrl url) = 0;
};

class PLATFORM_EXPORT DesktopUrlOpener : public UrlOpener {
public:
    QCoro::Task<bool> open(QUrl url) override;
};

}  // namespace plat
