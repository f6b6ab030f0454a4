#pragma once
#include <string_view>

class QQuickView;

// Installs the platform facility of the native extension with this registrar name into the
// registry; false when this build has none (file dialogs, the authentication service, ...).
bool installNativeExtension(std::string_view name, QQuickView *view);

// Installs every facility this build has, in the order every host shares, then the ones that
// are not the window's extensions (installSystemFacilities).
void registerNativeExtensions(QQuickView *view);

// The facilities that are not among the window's extensions: the system's light/dark setting.
// Installed before the application's entry point runs, which starts watching it.
void installSystemFacilities();

// What every host does once the application object exists and before it makes its window:
// registers Qt Quick's types and starts reading the credentials the start-up needs.
void prepareStart();
