#pragma once
#include <windows.h>

namespace host {

class Embedding;

// The whole program: console, COM, the host window with the engine, the message loop.
// Yields the exit code: 0 after a normal close, 1 when the window could not be created or
// the message loop failed.
int RunHost(Embedding &embedding);

// Translates and dispatches messages until the quit message (true) or until fetching a
// message fails (false). `window` narrows the fetch to one window; the program uses none.
bool RunMessageLoop(HWND window = nullptr);

}  // namespace host
