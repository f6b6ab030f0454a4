#pragma once
// Keeps the screen saver and idle sleep away while a live recording runs (the desktop's
// org.freedesktop.ScreenSaver inhibitor; on Windows the thread's execution state). Without one
// the recording goes on; that is logged once.
#include <QString>
#include <optional>

#include "platform/export.h"

namespace plat {

class PLATFORM_EXPORT KeepAwake {
public:
    KeepAwake() = default;
    ~KeepAwake() { off(); }
    KeepAwake(const KeepAwake &) = delete;
    KeepAwake &operator=(const KeepAwake &) = delete;
    void on(const QString &reason);
    void off();
    bool active() const { return m_cookie.has_value(); }

private:
    std::optional<quint32> m_cookie;
};

}  // namespace plat
