#pragma once
#include <windows.h>

#include <optional>

namespace host {

class Embedding;

// The whole program: console, COM, the host window with the engine, the message loop.
// Yields the exit code: 0 after a normal close, the code of the quit message when the
// application ended the loop itself (1 after a failed start-up), 1 when the window could not
// be created or the message loop failed.
int RunHost(Embedding &embedding);

// Translates and dispatches messages until the quit message (its code) or until fetching a
// message fails (none). `window` narrows the fetch to one window; the program uses none.
std::optional<int> RunMessageLoop(HWND window = nullptr);

}  // namespace host
