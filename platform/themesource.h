#pragma once
// The system's light/dark setting. Qt 6.4 has no API for it, so each desktop gets its own
// reader: the desktop portal on Linux, the registry value on Windows.
#include <QObject>
#include <functional>
#include <memory>

#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

class PLATFORM_EXPORT ThemeSource : public Facility {
public:
    static constexpr const char *kName = "theme_source";
    // Starts watching: onDark is called with the current setting as soon as it is known and
    // again on every change. Light until the first answer.
    virtual void watch(std::function<void(bool dark)> onDark) = 0;
};

// Linux: org.freedesktop.portal.Settings, "org.freedesktop.appearance" "color-scheme"
// (1 = prefer dark); no portal means light. Windows: AppsUseLightTheme under Personalize.
class PLATFORM_EXPORT SystemThemeSource : public ThemeSource {
public:
    SystemThemeSource();
    ~SystemThemeSource() override;
    void watch(std::function<void(bool dark)> onDark) override;

private:
    std::unique_ptr<QObject> m_watcher;
};

}  // namespace plat
