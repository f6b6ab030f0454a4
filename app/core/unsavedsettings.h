#pragma once
#include <QString>

// Settings that cannot be kept: the key-value store's file or folder cannot be written (a
// read-only folder, a file where the folder should be). The app still runs, with its settings
// in memory for this run only; the user is told so once, as a notice, when the interface
// shows (or at once if it already does).
namespace UnsavedSettings {
// Watches the store: a write that fails, or a file found unwritable now, is reported.
void watch();
// The interface is up: a report waiting for it is shown now.
void interfaceReady();
}  // namespace UnsavedSettings
