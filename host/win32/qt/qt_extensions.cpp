// The registration entries of the Qt build: each installs its facility from platform/, the way
// the Linux host does; an extension this build has no facility for registers nothing.
#include "host/extensions.h"
#include "native_extensions.h"
#include "qt/qt_registrar.h"

namespace host::extensions {
namespace {
void Install(Registrar *registrar, std::string_view name) {
    installNativeExtension(name, static_cast<QtRegistrar *>(registrar)->view);
}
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
void RegisterWindowManager(Registrar *r) { Install(r, "window_manager"); }
void RegisterBringToFront(Registrar *r) { Install(r, "bring_to_front"); }

}  // namespace host::extensions
