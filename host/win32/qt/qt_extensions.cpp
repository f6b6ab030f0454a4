// The registration entries of the Qt build: each installs its facility from platform/, the way
// the Linux host does; the window's own two (window manager, bring-to-front) act on the host's
// top-level window. An extension this build has no facility for registers nothing.
#include "host/extensions.h"
#include "native_extensions.h"
#include "platform/platform.h"
#include "qt/qt_registrar.h"
#include "qt/qt_windows_facilities.h"

namespace host::extensions {
namespace {
QQuickView *View(Registrar *registrar) { return static_cast<QtRegistrar *>(registrar)->view; }
void Install(Registrar *registrar, std::string_view name) { installNativeExtension(name, View(registrar)); }
}  // namespace

void RegisterWebAuth(Registrar *r) { Install(r, "web_auth"); }
void RegisterFileDialogs(Registrar *r) { Install(r, "file_dialogs"); }
void RegisterAuthServiceClient(Registrar *r) { Install(r, "auth_service_client"); }
void RegisterAuthServiceApp(Registrar *r) { Install(r, "auth_service_app"); }
void RegisterTimeZone(Registrar *r) { Install(r, "time_zone"); }
void RegisterUserVerification(Registrar *r) { Install(r, "user_verification"); }
void RegisterAudioRecorder(Registrar *r) { Install(r, "audio_recorder"); }
void RegisterDisplayQuery(Registrar *r) { Install(r, "display_query"); }
void RegisterShareSheet(Registrar *r) { Install(r, "share_sheet"); }
void RegisterUrlLauncher(Registrar *r) { Install(r, "url_launcher"); }
void RegisterWindowManager(Registrar *r) {
    plat::Platform::i().install<plat::WindowControl>(std::make_shared<Win32WindowControl>(View(r)));
}
void RegisterBringToFront(Registrar *r) {
    plat::Platform::i().install<plat::BringToFront>(std::make_shared<Win32BringToFront>(View(r)));
}

}  // namespace host::extensions
