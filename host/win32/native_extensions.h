#pragma once
// The registration entries of the native extensions, one per extension. The Qt build's
// (qt/qt_extensions.cpp) install the facilities of platform/; tests link recording stand-ins.
#include <array>
#include <string_view>

namespace host {

class Registrar;

namespace extensions {
void RegisterWebAuth(Registrar *registrar);
void RegisterFileDialogs(Registrar *registrar);
void RegisterAuthServiceClient(Registrar *registrar);
void RegisterAuthServiceApp(Registrar *registrar);
void RegisterTimeZone(Registrar *registrar);
void RegisterUserVerification(Registrar *registrar);
void RegisterAudioRecorder(Registrar *registrar);
void RegisterDisplayQuery(Registrar *registrar);
void RegisterShareSheet(Registrar *registrar);
void RegisterUrlLauncher(Registrar *registrar);
void RegisterWindowManager(Registrar *registrar);
void RegisterBringToFront(Registrar *registrar);
}  // namespace extensions

struct NativeExtension {
    std::string_view registrarName;
    void (*registerWith)(Registrar *);
};

// In the order every host registers them (host/common/startup.h).
extern const std::array<NativeExtension, 12> kNativeExtensions;

}  // namespace host
