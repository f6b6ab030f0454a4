#pragma once
// What every host (Linux and Windows) starts with: the folder beside the executable that
// holds the application, the first window, and the order in which the native extensions are
// registered. Plain C++ so that the Qt host and the Win32 host both include it.
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The installed program is a folder: the executable beside data/.
inline constexpr std::string_view kDataFolder = "data";
inline constexpr std::string_view kAssetFolder = "ui_assets";
inline constexpr std::string_view kIcuDataFile = "icudtl.dat";
inline constexpr std::string_view kAppLibrary = "app.so";

// The first window, in logical pixels. The application pins the size and centres the window
// before its first frame, so this size is never seen.
inline constexpr std::string_view kWindowTitle = "Tovimbra";
inline constexpr int kWindowX = 10;
inline constexpr int kWindowY = 10;
inline constexpr int kWindowWidth = 480;
inline constexpr int kWindowHeight = 860;

// The native extensions, by registrar name, in the order they are registered. A host that
// has no implementation of one (the phone-only authentication service, say) skips it and
// keeps the order of the rest.
inline constexpr std::array<std::string_view, 12> kNativeExtensionOrder = {
    "web_auth",             // a separate web-view window: web sign-in
    "file_dialogs",         // choosing recordings and documents
    "auth_service_client",  // the authentication service (phones)
    "auth_service_app",     // its app set-up (phones)
    "time_zone",            // the local time-zone identifier
    "user_verification",    // the operating system's user verification
    "audio_recorder",
    "display_query",        // displays, for window placement
    "share_sheet",
    "url_launcher",         // opening addresses in the browser
    "window_manager",
    "bring_to_front",       // after the browser sign-in returns
};

// The protected entries the start-up sequence reads (the session token, then the app lock's
// PIN). The host asks the credential store for them before it makes the window, so the
// answers are there when the sequence needs them.
inline constexpr std::array<std::string_view, 2> kStartupSecrets = {"token", "lock_pin"};

// The custom scheme the browser sign-in ends on. The system starts the program with one
// address of it as its only argument; that copy hands the address to the running client.
inline constexpr std::string_view kCallbackScheme = "quennet";

// The address, when the program's arguments are exactly one address of the callback scheme.
inline std::optional<std::string> CallbackArgument(const std::vector<std::string> &arguments) {
    if (arguments.size() != 1) return std::nullopt;
    const std::string &address = arguments.front();
    if (address.size() <= kCallbackScheme.size() + 1 || address[kCallbackScheme.size()] != ':') return std::nullopt;
    for (size_t i = 0; i < kCallbackScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(address[i])) != kCallbackScheme[i]) return std::nullopt;
    return address;
}

}  // namespace host
