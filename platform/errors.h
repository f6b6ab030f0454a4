#pragma once
#include <QString>
#include <stdexcept>

#include "platform/export.h"

namespace plat {

// A facility failed or nothing answers it. Callers decide whether that matters.
class PLATFORM_EXPORT PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

}  // namespace plat
