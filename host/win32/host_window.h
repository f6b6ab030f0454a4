#pragma once
// The host's top-level window with the engine's view as its content: creates the view
// controller, registers the native extensions, and shows the window on the engine's first
// frame, never before: what the user first sees is the application, not an empty frame.
#include <memory>

#include "embedding.h"
#include "project_paths.h"
#include "win32_window.h"

namespace host {

class HostWindow : public Win32Window {
public:
    HostWindow(Embedding &embedding, ProjectPaths project);
    ~HostWindow() override;

protected:
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;
    bool OnCreated() override;
    void OnDestroying() override;

private:
    void ShowOnce();

    ProjectPaths project_;
    std::unique_ptr<ViewController> controller_;
    bool shown_ = false;
};

// Registers the twelve native extensions with the engine, in their fixed order, each through
// its own registration entry with the registrar the engine gives for its registrar name.
void RegisterNativeExtensions(Engine &engine);

}  // namespace host
