#pragma once
// What the host window needs of the UI toolkit's Windows embedding library: a view
// controller that owns an engine and a view, the engine's frame and font hooks, registrars
// for the native extensions, and two process-wide services. The Qt adapter implements it on
// Windows; tests use the logging fake.
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "project_paths.h"

namespace host {

// Handed by the engine to an extension's registration entry; what is behind it is the
// embedding library's business.
class Registrar {
public:
    virtual ~Registrar() = default;
};

class Engine {
public:
    virtual ~Engine() = default;
    // The registrar for the extension of this registrar name; owned by the engine.
    virtual Registrar *RegistrarFor(std::string_view registrarName) = 0;
    // Runs `callback` once, on the UI thread, after the next frame has been drawn.
    virtual void OnNextFrame(std::function<void()> callback) = 0;
    virtual void ReloadSystemFonts() = 0;
};

class ViewController {
public:
    virtual ~ViewController() = default;  // releases the view and the engine
    virtual Engine *engine() = 0;         // null when the engine did not start
    virtual HWND viewWindow() = 0;        // the view's child window, null without a view
    // A result when the engine consumed a message of the top-level window.
    virtual std::optional<LRESULT> HandleTopLevelMessage(HWND window, UINT message, WPARAM wparam,
                                                         LPARAM lparam) = 0;
    // Schedules a frame even when nothing changed.
    virtual void ForceRedraw() = 0;
};

class Embedding {
public:
    virtual ~Embedding() = default;
    // A controller for a view of this size in physical pixels whose engine starts with these
    // paths and arguments, or null on failure.
    virtual std::unique_ptr<ViewController> CreateViewController(int width, int height,
                                                                 const ProjectPaths &project) = 0;
    virtual UINT MonitorDpi(HMONITOR monitor) = 0;  // 96 = 100 %
    // After the process got a new console: the engine writes to it from now on.
    virtual void ResyncOutputStreams() = 0;
    // The program was started with the browser sign-in's callback address: hands it to the
    // running client. Yields the exit code (0 when the client took it).
    virtual int HandOverCallback(const std::string &address) = 0;
};

// The embedding that this executable is linked with.
Embedding &SystemEmbedding();

}  // namespace host
