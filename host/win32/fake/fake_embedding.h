#pragma once
// The logging fake of the embedding library: a real child window as the view, every call
// recorded in order, and a simulated frame that runs the next-frame callbacks when the view
// processes the redraw the host asked for.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "embedding.h"

namespace host::fake {

class FakeEmbedding;

// What the registration entries (fake_extensions.cpp) are handed: it knows the registrar
// name it was asked for, and logs the entry that accepted it.
class FakeRegistrar : public Registrar {
public:
    FakeRegistrar(FakeEmbedding &owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    void Accept(const char *extension);

private:
    FakeEmbedding &owner_;
    std::string name_;
};

class FakeEmbedding : public Embedding {
public:
    // Scripted answers.
    UINT dpi = 0;                    // 0: ask the system
    bool failController = false;     // no controller at all
    bool withoutEngine = false;      // a controller whose engine did not start
    bool withoutView = false;        // a controller without a view
    bool drawsFrames = true;         // false: the engine never draws
    UINT consumedMessage = 0;        // a top-level message the engine consumes (result 42)
    std::function<void(HWND root)> afterFirstFrame;

    // Every call in order, such as "create_view_controller 480x860" or "registrar web_auth".
    std::vector<std::string> calls;
    // Every top-level message handed to the engine.
    std::vector<UINT> topLevelMessages;
    ProjectPaths lastProject;
    // The process as the engine finds it when it is made: "attached" or "none" for the
    // console; "single-threaded", "multi-threaded" or "none" for the thread's COM apartment.
    std::string console;
    std::string apartment;
    HWND view = nullptr;             // the view window of the live controller

    std::unique_ptr<ViewController> CreateViewController(int width, int height, const ProjectPaths &project) override;
    UINT MonitorDpi(HMONITOR monitor) override;
    void ResyncOutputStreams() override { calls.push_back("resync_output_streams"); }
    // Logs "hand_over <address>" and yields handOverCode.
    int HandOverCallback(const std::string &address) override {
        calls.push_back("hand_over " + address);
        return handOverCode;
    }
    int handOverCode = 0;

    bool Called(const std::string &call) const;
    // The engine draws a frame when the view's queue gets to it, whether it was asked or not.
    void PostFrame();
};

}  // namespace host::fake
