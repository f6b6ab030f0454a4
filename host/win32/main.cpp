// ostrelin.exe: the Windows host of the application.
#include <windows.h>

#include "embedding.h"
#include "run_host.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) { return host::RunHost(host::SystemEmbedding()); }
