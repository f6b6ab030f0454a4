#pragma once
#include <string_view>

class QQuickView;

// Installs the platform facility of the native extension with this registrar name into the
// registry; false when this build has none (file dialogs, the authentication service, ...).
bool installNativeExtension(std::string_view name, QQuickView *view);

// Installs every facility this build has, in the order every host shares.
void registerNativeExtensions(QQuickView *view);
