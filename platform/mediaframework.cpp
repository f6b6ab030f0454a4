#include "platform/mediaframework.h"

#include <QString>
#include <cstdio>
#include <iterator>

#include "platform/platform.h"

#ifdef Q_OS_WIN
#include <windows.h>
// Only for MF_VERSION and MFSTARTUP_LITE: nothing here links against Media Foundation, or the
// program itself would not start where it is missing.
#include <mfapi.h>
#endif

namespace plat {

namespace {
#ifdef Q_OS_WIN
// The libraries Qt's Windows media backend imports; without any one of them it does not load.
constexpr const wchar_t *kLibraries[] = {L"mfplat.dll", L"mf.dll", L"mfreadwrite.dll", L"evr.dll"};

// Empty when the framework is there; else what is missing. When it is there its libraries
// stay loaded: the backend loads them next anyway, and the framework may still have threads
// of its own in them after its shutdown.
QString probe() {
    HMODULE loaded[std::size(kLibraries)] = {};
    QString missing;
    for (size_t i = 0; i < std::size(kLibraries) && missing.isEmpty(); ++i) {
        // From the system folder only: a DLL of that name beside the program or in the working
        // folder is not the system's.
        loaded[i] = LoadLibraryExW(kLibraries[i], nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!loaded[i]) {
            const DWORD error = GetLastError();
            missing = QStringLiteral("%1 could not be loaded, error %2").arg(QString::fromWCharArray(kLibraries[i])).arg(error);
        }
    }
    if (missing.isEmpty()) {
        using Startup = HRESULT(WINAPI *)(ULONG, DWORD);
        using Shutdown = HRESULT(WINAPI *)();
        const auto startup = reinterpret_cast<Startup>(reinterpret_cast<void *>(GetProcAddress(loaded[0], "MFStartup")));
        const auto shutdown = reinterpret_cast<Shutdown>(reinterpret_cast<void *>(GetProcAddress(loaded[0], "MFShutdown")));
        if (!startup || !shutdown) {
            missing = QStringLiteral("mfplat.dll has no MFStartup");
        } else if (const HRESULT hr = startup(MF_VERSION, MFSTARTUP_LITE); FAILED(hr)) {
            missing = QStringLiteral("MFStartup failed, 0x%1").arg(quint32(hr), 8, 16, QLatin1Char('0'));
        } else {
            shutdown();
        }
    }
    if (!missing.isEmpty())
        for (HMODULE m : loaded)
            if (m) FreeLibrary(m);
    return missing;
}
#else
QString probe() { return {}; }
#endif
}  // namespace

bool SystemMediaFramework::present() {
    static const bool there = [] {
        const QString missing = probe();
        if (missing.isEmpty()) return true;
        std::fprintf(stderr, "ostrelin: no Media Foundation (%s): recording and playback are unavailable\n",
                     qPrintable(missing));
        std::fflush(stderr);
        return false;
    }();
    return there;
}

bool mediaFrameworkPresent() {
    if (auto *installed = Platform::i().get<MediaFramework>()) return installed->present();
    static SystemMediaFramework system;
    return system.present();
}

}  // namespace plat
