#include "run_host.h"

#include <objbase.h>

#include "embedding.h"
#include "host/common/startup.h"
#include "host_window.h"
#include "utils.h"

namespace host {

bool RunMessageLoop(HWND window) {
    MSG message;
    BOOL fetched;
    // GetMessage yields -1 on failure; looping on any non-zero value would spin for ever.
    while ((fetched = GetMessageW(&message, window, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return fetched == 0;
}

int RunHost(Embedding &embedding) {
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole(embedding);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Beside the executable, whatever the working directory.
    ProjectPaths project = ProjectPaths::BesideExecutable(ExecutableFolder());
    project.entryArguments = CommandLineArguments();

    auto window = std::make_unique<HostWindow>(embedding, project);
    if (!window->Create(Widen(kWindowTitle), {kWindowX, kWindowY},
                        {kWindowWidth, kWindowHeight})) {
        window.reset();
        return 1;
    }
    window->SetExitOnClose(true);
    const bool closed = RunMessageLoop();
    CoUninitialize();
    window.reset();
    return closed ? 0 : 1;
}

}  // namespace host
