/*
 * A recording fake of the Windows embedding for host tests: each call the host makes is appended
 * to the owner's `calls` list, and the owner's flags choose failures such as no controller, no
 * engine or no view. Frames are simulated with a private message posted to the view window, so a
 * frame is only drawn when the test's message loop dispatches it, as a real engine would draw on
 * its own schedule. Drawing a frame runs the callbacks queued by OnNextFrame and, on the first
 * frame only, the owner's afterFirstFrame hook. The view is a child window kept under a hidden
 * parking window until the host reparents it.
 */
#include "fake_embedding.h"

#include <objbase.h>

#include <algorithm>

namespace host::fake {
namespace {

constexpr UINT kDrawFrame = WM_APP + 1;
constexpr wchar_t kViewClass[] = L"TOVIMBRA_FAKE_ENGINE_VIEW";
constexpr wchar_t kParkingClass[] = L"TOVIMBRA_FAKE_ENGINE_PARKING";

class FakeEngine;

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Once per process: the view class sends kDrawFrame to its controller, and the parking class has
// only default handling.
void RegisterClasses() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSW view{};
    view.lpfnWndProc = ViewProcedure;
    view.hInstance = GetModuleHandleW(nullptr);
    view.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    view.lpszClassName = kViewClass;
    RegisterClassW(&view);
    WNDCLASSW parking{};
    parking.lpfnWndProc = DefWindowProcW;
    parking.hInstance = GetModuleHandleW(nullptr);
    parking.lpszClassName = kParkingClass;
    RegisterClassW(&parking);
    registered = true;
}

class FakeEngine : public Engine {
public:
    explicit FakeEngine(FakeEmbedding &owner) : owner_(owner) {}

    // A repeated name still makes a new registrar; the engine owns them all, so the pointers stay
    // valid as long as the controller.
    Registrar *RegistrarFor(std::string_view name) override {
        owner_.calls.push_back("registrar " + std::string(name));
        registrars_.push_back(std::make_unique<FakeRegistrar>(owner_, std::string(name)));
        return registrars_.back().get();
    }
    void OnNextFrame(std::function<void()> callback) override {
        owner_.calls.push_back("on_next_frame");
        pending_.push_back(std::move(callback));
    }
    void ReloadSystemFonts() override { owner_.calls.push_back("reload_system_fonts"); }

    // A frame has been drawn: the callbacks waiting for it run, once.
    void FrameDrawn(HWND view) {
        // Before the host adopts the view, its root is the hidden parking window; afterwards, the
        // log shows whether the host window was visible before this frame.
        HWND root = GetAncestor(view, GA_ROOT);
        owner_.calls.push_back(IsWindowVisible(root) ? "frame (window already visible)" : "frame");
        // Taking the queue before running it means a callback that calls OnNextFrame waits for the
        // following frame. The clear is needed because a moved-from vector's contents are
        // unspecified.
        auto callbacks = std::move(pending_);
        pending_.clear();
        for (auto &callback : callbacks) callback();
        // The hook runs once per engine, after that frame's callbacks.
        if (!first_frame_done_) {
            first_frame_done_ = true;
            if (owner_.afterFirstFrame) owner_.afterFirstFrame(root);
        }
    }

private:
    FakeEmbedding &owner_;
    std::vector<std::unique_ptr<FakeRegistrar>> registrars_;
    std::vector<std::function<void()>> pending_;
    bool first_frame_done_ = false;
};

class FakeController : public ViewController {
public:
    FakeController(FakeEmbedding &owner, int width, int height) : owner_(owner), engine_(owner) {
        RegisterClasses();
        // Views are child windows; until the host adopts it, this one waits under a hidden parent.
        parking_ = CreateWindowExW(0, kParkingClass, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
        if (!owner.withoutView) {
            view_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parking_, nullptr,
                                    GetModuleHandleW(nullptr), nullptr);
            // ViewProcedure reads this pointer to find the controller.
            SetWindowLongPtrW(view_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        }
        owner_.view = view_;
    }
    // The view is destroyed before its parking parent, and the owner's view is reset so that
    // PostFrame posts nothing afterwards.
    ~FakeController() override {
        owner_.calls.push_back("release_controller");
        if (view_) DestroyWindow(view_);
        DestroyWindow(parking_);
        owner_.view = nullptr;
    }

    Engine *engine() override { return owner_.withoutEngine ? nullptr : &engine_; }
    HWND viewWindow() override { return view_; }
    std::optional<LRESULT> HandleTopLevelMessage(HWND, UINT message, WPARAM, LPARAM) override {
        owner_.topLevelMessages.push_back(message);
        // A message of 0 never counts as consumed, so 0 means no message is consumed.
        if (owner_.consumedMessage && message == owner_.consumedMessage) return 42;
        return std::nullopt;
    }
    void ForceRedraw() override {
        owner_.calls.push_back("force_redraw");
        // The engine draws on its own schedule: the frame is there once the view's queue gets to it.
        if (owner_.drawsFrames && view_) PostMessageW(view_, kDrawFrame, 0, 0);
    }

    void DrawFrame() { engine_.FrameDrawn(view_); }

private:
    FakeEmbedding &owner_;
    FakeEngine engine_;
    HWND parking_ = nullptr;
    HWND view_ = nullptr;
};

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kDrawFrame) {
        // A view without a stored controller ignores the frame.
        if (auto *controller = reinterpret_cast<FakeController *>(GetWindowLongPtrW(window, GWLP_USERDATA)))
            controller->DrawFrame();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void FakeRegistrar::Accept(const char *extension) {
    owner_.calls.push_back("register " + std::string(extension) + " with registrar " + name_);
}

std::unique_ptr<ViewController> FakeEmbedding::CreateViewController(int width, int height,
                                                                    const ProjectPaths &project) {
    calls.push_back("create_view_controller " + std::to_string(width) + "x" + std::to_string(height));
    lastProject = project;
    DWORD processes[2];
    // The count is 0 when the process has no console, so this records whether one was attached
    // when the controller was asked for.
    console = GetConsoleProcessList(processes, 2) > 0 ? "attached" : "none";
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    // This records the COM apartment of the calling thread; a failed query, as on a thread without
    // COM, is recorded as none.
    if (FAILED(CoGetApartmentType(&type, &qualifier)))
        apartment = "none";
    else
        apartment = (type == APTTYPE_STA || type == APTTYPE_MAINSTA) ? "single-threaded" : "multi-threaded";
    // The console and apartment are recorded even when creation is made to fail.
    if (failController) return nullptr;
    return std::make_unique<FakeController>(*this, width, height);
}

UINT FakeEmbedding::MonitorDpi(HMONITOR monitor) {
    calls.push_back("monitor_dpi");
    // A nonzero `dpi` overrides the screen's; otherwise the monitor argument is not consulted and
    // the system DPI is used, or 96 when that is not positive.
    if (dpi) return dpi;
    HDC screen = GetDC(nullptr);
    const int system = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return system > 0 ? static_cast<UINT>(system) : 96;
}

// Unlike ForceRedraw, this records no call and ignores drawsFrames.
void FakeEmbedding::PostFrame() {
    if (view) PostMessageW(view, kDrawFrame, 0, 0);
}

bool FakeEmbedding::Called(const std::string &call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

}  // namespace host::fake
