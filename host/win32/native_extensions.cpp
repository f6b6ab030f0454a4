/*
 * Pairs each registrar name with its registration entry in one table and checks at compile time
 * that the names follow the shared kNativeExtensionOrder. Registration walks the table in that
 * order and asks the engine for a registrar for each name.
 */
#include "native_extensions.h"

#include "embedding.h"
#include "host/common/startup.h"
#include "host_window.h"

namespace host {

constexpr std::array<NativeExtension, 12> kNativeExtensionTable = {{
    {"web_auth", extensions::RegisterWebAuth},
    {"file_dialogs", extensions::RegisterFileDialogs},
    {"auth_service_client", extensions::RegisterAuthServiceClient},
    {"auth_service_app", extensions::RegisterAuthServiceApp},
    {"time_zone", extensions::RegisterTimeZone},
    {"user_verification", extensions::RegisterUserVerification},
    {"audio_recorder", extensions::RegisterAudioRecorder},
    {"display_query", extensions::RegisterDisplayQuery},
    {"share_sheet", extensions::RegisterShareSheet},
    {"url_launcher", extensions::RegisterUrlLauncher},
    {"window_manager", extensions::RegisterWindowManager},
    {"bring_to_front", extensions::RegisterBringToFront},
}};

// Compares position by position, so a swapped or renamed name stops the build at the static_assert
// below.
constexpr bool InSharedOrder() {
    for (size_t i = 0; i < kNativeExtensionTable.size(); ++i)
        if (kNativeExtensionTable[i].registrarName != kNativeExtensionOrder[i]) return false;
    return true;
}
static_assert(InSharedOrder(), "the Windows host registers its extensions in the order every host shares");

const std::array<NativeExtension, 12> kNativeExtensions = kNativeExtensionTable;

// Every extension receives the registrar that RegistrarFor returns for its own name; what that
// registrar is depends on the engine.
void RegisterNativeExtensions(Engine &engine) {
    for (const NativeExtension &extension : kNativeExtensions)
        extension.registerWith(engine.RegistrarFor(extension.registrarName));
}

}  // namespace host
