#pragma once
// Whether the system's media framework, which recording and playback stand on, is there. On
// Windows that is Media Foundation, which the N editions lack until their Media Feature Pack is
// installed: Qt Multimedia's Windows backend then does not load, and Qt falls back to one that
// plays nothing and lists no microphone. Elsewhere Qt's own backends serve, and it is there.
#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

class PLATFORM_EXPORT MediaFramework : public Facility {
public:
    static constexpr const char *kName = "media_framework";
    virtual bool present() = 0;
};

// The system's answer, found out the first time it is asked and kept for the run. On Windows
// it loads the framework's libraries from the system folder (as Qt's backend does right after)
// and starts the framework once; that takes milliseconds. When it is missing, one line says why.
class PLATFORM_EXPORT SystemMediaFramework : public MediaFramework {
public:
    bool present() override;
};

// The installed facility's answer, or the system's when none is installed.
PLATFORM_EXPORT bool mediaFrameworkPresent();

}  // namespace plat
