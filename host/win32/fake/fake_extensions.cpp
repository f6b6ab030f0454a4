// Stand-ins for the extension libraries' registration entries: each says which registrar it
// was handed.
#include "fake_embedding.h"
#include "native_extensions.h"

namespace host::extensions {
namespace {
// Only a FakeRegistrar records anything: any other Registrar, or a null one, fails the
// dynamic_cast and the call does nothing.
void Accept(Registrar *registrar, const char *extension) {
    if (auto *fake = dynamic_cast<fake::FakeRegistrar *>(registrar)) fake->Accept(extension);
}
}  // namespace

// Each entry passes the same name that its row in kNativeExtensionTable carries, so the log shows
// which registrar name reached which entry and in what order.
void RegisterWebAuth(Registrar *r) { Accept(r, "web_auth"); }
void RegisterFileDialogs(Registrar *r) { Accept(r, "file_dialogs"); }
void RegisterAuthServiceClient(Registrar *r) { Accept(r, "auth_service_client"); }
void RegisterAuthServiceApp(Registrar *r) { Accept(r, "auth_service_app"); }
void RegisterTimeZone(Registrar *r) { Accept(r, "time_zone"); }
void RegisterUserVerification(Registrar *r) { Accept(r, "user_verification"); }
void RegisterAudioRecorder(Registrar *r) { Accept(r, "audio_recorder"); }
void RegisterDisplayQuery(Registrar *r) { Accept(r, "display_query"); }
void RegisterShareSheet(Registrar *r) { Accept(r, "share_sheet"); }
void RegisterUrlLauncher(Registrar *r) { Accept(r, "url_launcher"); }
void RegisterWindowManager(Registrar *r) { Accept(r, "window_manager"); }
void RegisterBringToFront(Registrar *r) { Accept(r, "bring_to_front"); }

}  // namespace host::extensions
