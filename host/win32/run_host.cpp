#include "run_host.h"

#include <objbase.h>

#include <cstdio>

#include "embedding.h"
#include "host/common/startup.h"
#include "host_window.h"
#include "url_scheme.h"
#include "utils.h"

namespace host {

std::optional<int> RunMessageLoop(HWND window) {
    MSG message;
    BOOL fetched;
    // GetMessage yields -1 on failure; looping on any non-zero value would spin for ever.
    while ((fetched = GetMessageW(&message, window, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (fetched != 0) return std::nullopt;
    return static_cast<int>(message.wParam);
}

int RunHost(Embedding &embedding) {
    RestrictLibrarySearch();
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) OpenDebugConsole(embedding);
    const std::vector<std::string> arguments = CommandLineArguments();
    // Started by the browser with the sign-in's callback address: the running client gets it,
    // and this copy ends without a window. (The hand-over lets that client alone take the
    // foreground from the browser.)
    if (const std::optional<std::string> address = CallbackArgument(arguments))
        return embedding.HandOverCallback(*address);
    // The scheme leads back to this program, wherever its folder is now.
    const std::optional<std::wstring> program = ExecutablePath();
    if (!program || !RegisterUrlScheme(Widen(kCallbackScheme), *program))
        std::fputs("ostrelin: the sign-in's callback scheme could not be registered\n", stderr);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    // Beside the executable, whatever the working directory.
    const std::optional<std::wstring> folder = ExecutableFolder();
    if (!folder) {
        std::fputs("ostrelin: the program's own folder cannot be found\n", stderr);
        return 1;
    }
    ProjectPaths project = ProjectPaths::BesideExecutable(*folder);
    project.entryArguments = arguments;

    auto window = std::make_unique<HostWindow>(embedding, project);
    if (!window->Create(Widen(kWindowTitle), {kWindowX, kWindowY},
                        {kWindowWidth, kWindowHeight})) {
        window.reset();
        return 1;
    }
    window->SetExitOnClose(true);
    const std::optional<int> code = RunMessageLoop();
    CoUninitialize();
    window.reset();
    return code.value_or(1);
}

}  // namespace host
