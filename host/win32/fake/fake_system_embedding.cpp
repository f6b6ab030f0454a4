// The embedding of ostrelin-fake.exe: the logging fake, scripted through the environment, which
// writes what the host handed it to a file when the process ends, for tests that start the
// real program.
//   TOVIMBRA_FAKE_LOG         where to write the log (UTF-8, one entry a line)
//   TOVIMBRA_FAKE_FAIL=1      the view controller cannot be created
//   TOVIMBRA_FAKE_NO_FRAME=1  the engine never draws
//   TOVIMBRA_FAKE_CLOSE=1     the window is closed once the first frame has been drawn
//   TOVIMBRA_FAKE_QUIT=<code> once the first frame has been drawn, the engine ends the message
//                             loop with this code, as the application does when its start-up fails
//   TOVIMBRA_FAKE_HANDOVER=<code>  what handing over a callback address yields (0 by default)
#include <cstdio>
#include <cstdlib>

#include "fake_embedding.h"
#include "utils.h"

namespace host {
namespace {

bool Flag(const wchar_t *name) {
    const wchar_t *value = _wgetenv(name);
    return value && value[0] == L'1';
}

class LoggedFake : public fake::FakeEmbedding {
public:
    LoggedFake() {
        failController = Flag(L"TOVIMBRA_FAKE_FAIL");
        drawsFrames = !Flag(L"TOVIMBRA_FAKE_NO_FRAME");
        if (Flag(L"TOVIMBRA_FAKE_CLOSE"))
            afterFirstFrame = [](HWND root) { PostMessageW(root, WM_CLOSE, 0, 0); };
        if (const wchar_t *code = _wgetenv(L"TOVIMBRA_FAKE_QUIT"))
            afterFirstFrame = [quit = _wtoi(code)](HWND) { PostQuitMessage(quit); };
        if (const wchar_t *code = _wgetenv(L"TOVIMBRA_FAKE_HANDOVER")) handOverCode = _wtoi(code);
    }
    ~LoggedFake() override {
        const wchar_t *path = _wgetenv(L"TOVIMBRA_FAKE_LOG");
        if (!path) return;
        FILE *out = _wfopen(path, L"wb");
        if (!out) return;
        auto line = [out](const std::string &key, const std::string &value) {
            std::fprintf(out, "%s=%s\n", key.c_str(), value.c_str());
        };
        line("asset_folder", ToUtf8(lastProject.assetFolder.c_str()));
        line("icu_data_file", ToUtf8(lastProject.icuDataFile.c_str()));
        line("application_library", ToUtf8(lastProject.applicationLibrary.c_str()));
        line("entry_point", lastProject.entryPoint);
        for (const std::string &argument : lastProject.entryArguments) line("argument", argument);
        line("console", console);
        line("apartment", apartment);
        for (const std::string &call : calls) line("call", call);
        std::fclose(out);
    }
};

}  // namespace

Embedding &SystemEmbedding() {
    static LoggedFake embedding;
    return embedding;
}

}  // namespace host
