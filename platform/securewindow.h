#pragma once
// Keeping the window's content out of screen captures, asked of the native side over the
// channel "varnel/secure". Best effort: set() never fails towards its caller.
#include <QCoroTask>

#include "platform/export.h"

namespace plat {

class PLATFORM_EXPORT SecureWindow {
public:
    static constexpr const char *kChannel = "varnel/secure";
    static constexpr const char *kMethod = "setSecure";
    // Sends "setSecure" with `on` and waits for the answer; every failure is swallowed.
    static QCoro::Task<> set(bool on);
    // Whether anything answers the channel on this machine. The Windows host answers it (the
    // window's display affinity); the Linux build registers no handler: X11 and Wayland offer
    // an application no way to keep its window out of another program's screenshot, so the
    // request is made and has no effect there.
    static bool available();
};

}  // namespace plat
