// The Win32 host against real windows (under Wine in CI): creation at the monitor's DPI,
// the messages the window handles, the theme setting, the extension order, the first frame,
// the resources, and the real program started with real command lines.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>

#include "fake/fake_embedding.h"
#include "host/common/startup.h"
#include "host_window.h"
#include "resource.h"
#include "run_host.h"
#include "utils.h"
#include "tests/held_affinity.h"
#include "url_scheme.h"
#include "window_modes.h"

using host::HostWindow;
using host::ProjectPaths;
using host::Win32Window;
using host::fake::FakeEmbedding;

namespace {

// Runs the window's messages until `done` holds or the thread's queue has nothing left to do
// but wait: a guard timer on a message-only window ends the wait if nothing ever happens.
template <typename Done>
bool PumpUntil(Done done) {
    // A message-only window needs no visible parent and receives only posted and timer messages.
    // Its timer is the guard: 20000 ms means a test that never reaches `done` gives up after 20
    // seconds instead of blocking in GetMessageW forever.
    HWND guard = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    bool timedOut = false;
    SetTimer(guard, 1, 20000, nullptr);
    MSG message;
    // GetMessageW returns 0 for a quit message and -1 on failure, so either one also ends the
    // pump. `done` is checked before each fetch, so a condition that already holds fetches
    // nothing.
    while (!done() && !timedOut && GetMessageW(&message, nullptr, 0, 0) > 0) {
        // The guard's timer has no callback, so it arrives as a WM_TIMER message for the guard
        // window. It is still dispatched; the STATIC class's default handling of it is harmless.
        if (message.hwnd == guard && message.message == WM_TIMER) timedOut = true;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyWindow(guard);
    // `done` is evaluated again rather than returning !timedOut. A condition met by the same batch
    // of messages as the timeout still counts as success.
    return done();
}

// Runs every message that is waiting, and returns when none is left.
void PumpUntilIdle() {
    MSG message;
    // PM_REMOVE takes each message off the queue without waiting. The loop therefore stops as soon
    // as nothing is pending, even if timers or frames are still due later.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// The rectangle is in screen coordinates and includes the frame. If the call fails it stays all
// zero, and the rectangle comparisons that use it then fail.
RECT WindowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

bool SameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Prints position and size rather than edges. {15, 15, 735, 1305} becomes "(15, 15) 720 x 1290",
// which matches how the tests state their expectations.
std::string Describe(const RECT &r) {
    std::ostringstream s;
    s << "(" << r.left << ", " << r.top << ") " << (r.right - r.left) << " x " << (r.bottom - r.top);
    return s.str();
}

// The user's light/dark setting, set for one test and removed afterwards.
class ThemeSetting {
public:
    // The value is written on construction and deleted on destruction. Only the value is removed;
    // the key stays as RegCreateKeyExW left it.
    explicit ThemeSetting(std::optional<DWORD> appsUseLightTheme) { Set(appsUseLightTheme); }
    ~ThemeSetting() { Set(std::nullopt); }
    // Set returns void because ASSERT_EQ returns from the enclosing function on failure. A key
    // that cannot be opened then skips the write and fails the current test.
    void Set(std::optional<DWORD> value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        // &*value points at the DWORD inside the optional, which stays alive for the call. Passing
        // nullopt deletes the value, giving the "Unset" case its meaning.
        if (value)
            RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&*value),
                           sizeof(DWORD));
        else
            RegDeleteValueW(key, L"AppsUseLightTheme");
        RegCloseKey(key);
    }

private:
    // The per-user personalisation key; the host reads AppsUseLightTheme there to pick the title
    // bar colour.
    static constexpr wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
};

// What the title bar was told, through the replaceable DWM setter.
struct DwmCall {
    HWND window;
    DWORD attribute;
    BOOL value;
};
// A global, because the setter is a plain function pointer and cannot carry a capture. SetUp
// clears it for each test.
std::vector<DwmCall> g_dwmCalls;
HRESULT WINAPI RecordDwmAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size) {
    // Records the value only when it has the size of a BOOL and -1 otherwise. An attribute of
    // another size therefore never matches TRUE or FALSE in an expectation.
    g_dwmCalls.push_back({window, attribute, size == sizeof(BOOL) ? *static_cast<const BOOL *>(value) : -1});
    return S_OK;
}

class HostWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetDwmAttribute() yields an assignable slot holding the function the window calls. The
        // old pointer is kept so TearDown can put it back for later tests.
        saved_ = Win32Window::SetDwmAttribute();
        Win32Window::SetDwmAttribute() = RecordDwmAttribute;
        g_dwmCalls.clear();
    }
    void TearDown() override { Win32Window::SetDwmAttribute() = saved_; }

    std::unique_ptr<HostWindow> Make() {
        // Project paths are built from a fixed folder, so the expected data paths do not depend on
        // where the test runs. For example, the application library becomes C:\app\data\app.so.
        return std::make_unique<HostWindow>(fake, ProjectPaths::BesideExecutable(L"C:\\app"));
    }
    // Uses the program's own position and size constants, so the window starts out the same as in
    // the real program.
    bool CreateStandard(HostWindow &window) {
        return window.Create(L"Tovimbra", {host::kWindowX, host::kWindowY},
                             {host::kWindowWidth, host::kWindowHeight});
    }

    FakeEmbedding fake;
    Win32Window::DwmAttributeSetter saved_ = nullptr;
};

TEST_F(HostWindowTest, CreatesAtTheMonitorsScaleHiddenWithTheViewFillingIt) {
    // 144 dpi is 1.5 times the standard 96, so the expected outer rectangle is the standard one
    // scaled by 1.5.
    fake.dpi = 144;
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    HWND top = window->GetHandle();
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(SameRect(WindowRect(top), RECT{15, 15, 15 + 720, 15 + 1290})) << Describe(WindowRect(top));
    // Create leaves the window hidden; only a drawn frame shows it, as the later tests check.
    EXPECT_FALSE(IsWindowVisible(top));
    wchar_t className[64] = {};
    GetClassNameW(top, className, 64);
    EXPECT_STREQ(className, L"HOST_RUNNER_WIN32_WINDOW");

    RECT client;
    GetClientRect(top, &client);
    // The fake logs the controller creation with the size it was given. Building the string from
    // the actual client area proves the controller was sized to that area and not to the outer
    // window.
    const std::string size = std::to_string(client.right) + "x" + std::to_string(client.bottom);
    EXPECT_TRUE(fake.Called("create_view_controller " + size));
    EXPECT_EQ(GetParent(fake.view), top);
    // MapWindowPoints treats the RECT as two POINTs (count 2) and turns the client rectangle into
    // screen coordinates, so it can be compared with the view's window rectangle.
    EXPECT_TRUE(SameRect(WindowRect(fake.view), [&] {
        RECT r = client;
        MapWindowPoints(top, nullptr, reinterpret_cast<POINT *>(&r), 2);
        return r;
    }()));
    EXPECT_EQ(fake.lastProject.applicationLibrary, L"C:\\app\\data\\app.so");
}

TEST_F(HostWindowTest, RegistersTheTwelveExtensionsInOrderEachWithItsOwnRegistrar) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // The order is part of the contract. The DPI is read first, then the controller is made.
    // Twelve extensions follow, each getting a fresh registrar immediately before its own
    // registration. The next-frame callback and a forced redraw come last.
    const std::vector<std::string> expected = {
        "monitor_dpi",
        "create_view_controller",
        "registrar web_auth", "register web_auth with registrar web_auth",
        "registrar file_dialogs", "register file_dialogs with registrar file_dialogs",
        "registrar auth_service_client", "register auth_service_client with registrar auth_service_client",
        "registrar auth_service_app", "register auth_service_app with registrar auth_service_app",
        "registrar time_zone", "register time_zone with registrar time_zone",
        "registrar user_verification", "register user_verification with registrar user_verification",
        "registrar audio_recorder", "register audio_recorder with registrar audio_recorder",
        "registrar display_query", "register display_query with registrar display_query",
        "registrar share_sheet", "register share_sheet with registrar share_sheet",
        "registrar url_launcher", "register url_launcher with registrar url_launcher",
        "registrar window_manager", "register window_manager with registrar window_manager",
        "registrar bring_to_front", "register bring_to_front with registrar bring_to_front",
        "on_next_frame",
        "force_redraw",
    };
    std::vector<std::string> calls = fake.calls;
    // calls[1] is indexed below, so at least two entries must exist or the test stops here.
    ASSERT_GE(calls.size(), 2u);
    // "create_view_controller WxH" is cut at its first space so only the name is compared.
    calls[1] = calls[1].substr(0, calls[1].find(' '));  // the size is checked elsewhere
    EXPECT_EQ(calls, expected);
}

TEST_F(HostWindowTest, StaysHiddenUntilTheFirstFrameThenShowsOnce) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    EXPECT_FALSE(IsWindowVisible(window->GetHandle()));
    // The window becomes visible only while messages run, because the frame reaches the host
    // through the message loop.
    ASSERT_TRUE(PumpUntil([&] { return IsWindowVisible(window->GetHandle()) != FALSE; }));
    // The frame came while the window was still hidden, and it is what showed it.
    EXPECT_TRUE(fake.Called("frame"));
    // The fake logs this variant when a frame arrives after the window is already shown. Its
    // absence means the first frame came before any show.
    EXPECT_FALSE(fake.Called("frame (window already visible)"));
}

TEST_F(HostWindowTest, AWindowIsNotShownBeforeTheEngineHasDrawn) {
    // With drawing off, no frame arrives on its own. That lets the test hold the window in its
    // hidden state for as long as it likes.
    fake.drawsFrames = false;
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // Draining every pending message proves that nothing else, such as a timer or a paint, shows
    // the window.
    PumpUntilIdle();
    EXPECT_FALSE(IsWindowVisible(window->GetHandle()));
    // However long the engine takes, its frame is what shows the window.
    fake.PostFrame();
    EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(window->GetHandle()) != FALSE; }));
    EXPECT_TRUE(fake.Called("frame"));
}

TEST_F(HostWindowTest, TheWindowClassHasItsStylesIconAndArrowCursor) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    ASSERT_TRUE(GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::kClassName, &wc));
    // Exactly these two styles: the window is redrawn whole when its width or height changes.
    EXPECT_EQ(wc.style, UINT(CS_HREDRAW | CS_VREDRAW));
    EXPECT_EQ(wc.lpfnWndProc, &Win32Window::WindowProcedure);
    // Shared icons and cursors: loading them again yields the same handles.
    EXPECT_NE(wc.hIcon, nullptr);
    EXPECT_EQ(wc.hIcon, LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_APP_ICON)));
    EXPECT_NE(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hCursor, LoadCursorW(nullptr, IDC_ARROW));
    // No background brush: the system does not erase the client area with a brush, and the view
    // covers it.
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.lpszMenuName, nullptr);
    EXPECT_EQ(wc.cbClsExtra, 0);
    EXPECT_EQ(wc.cbWndExtra, 0);
}

// A global, because the replacement below must be a captureless lambda that converts to a function
// pointer.
std::vector<HWND> g_scaledWindows;
TEST_F(HostWindowTest, NonClientScalingIsTurnedOnForTheNewWindow) {
    const Win32Window::NonClientScaler saved = Win32Window::EnableNonClientScaling();
    g_scaledWindows.clear();
    Win32Window::EnableNonClientScaling() = [](HWND window) { g_scaledWindows.push_back(window); };
    auto window = Make();
    const bool created = CreateStandard(*window);
    // The hook is restored before any ASSERT can return early. That way a failed creation cannot
    // leave the recording hook in place for later tests.
    Win32Window::EnableNonClientScaling() = saved;
    ASSERT_TRUE(created);
    // Exactly one call, for the top-level handle, made during Create.
    EXPECT_EQ(g_scaledWindows, std::vector<HWND>{window->GetHandle()});
}

struct CreationFailure {
    const char *name;
    // Each case turns off one step of engine set-up: the controller, its engine or its view.
    bool failController, withoutEngine, withoutView;
};
// gtest prints a parameter through PrintTo, so failures show the case name instead of raw bytes.
void PrintTo(const CreationFailure &c, std::ostream *os) { *os << c.name; }
class CreationFailureTest : public HostWindowTest, public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, CreateYieldsFalse) {
    fake.failController = GetParam().failController;
    fake.withoutEngine = GetParam().withoutEngine;
    fake.withoutView = GetParam().withoutView;
    auto window = Make();
    EXPECT_FALSE(CreateStandard(*window));
    // No extension is registered once creation has failed.
    EXPECT_FALSE(fake.Called("registrar web_auth"));
    // Destroying the object after a failed Create must also unregister the window class. The
    // failing GetClassInfoW below checks that.
    window.reset();  // and the object goes away cleanly, the class with it
    WNDCLASSW wc;
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &wc));
}
// The third argument names each instance after its case, for example
// Failures/CreationFailureTest.CreateYieldsFalse/NoEngine.
INSTANTIATE_TEST_SUITE_P(Failures, CreationFailureTest,
                         ::testing::Values(CreationFailure{"NoController", true, false, false},
                                           CreationFailure{"NoEngine", false, true, false},
                                           CreationFailure{"NoView", false, false, true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostWindowTest, DpiChangeMovesToTheSuggestedRectangle) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // The size is arbitrary; the point is that the window takes exactly the rectangle the system
    // suggests.
    RECT suggested{200, 100, 200 + 600, 100 + 1075};
    // MAKEWPARAM(120, 120) puts the new DPI in both words, as the system does. The rectangle
    // pointer goes in lParam, and the handler must answer 0.
    EXPECT_EQ(SendMessageW(window->GetHandle(), WM_DPICHANGED, MAKEWPARAM(120, 120),
                           reinterpret_cast<LPARAM>(&suggested)),
              0);
    EXPECT_TRUE(SameRect(WindowRect(window->GetHandle()), suggested)) << Describe(WindowRect(window->GetHandle()));
}

TEST_F(HostWindowTest, ResizingKeepsTheViewFillingTheClientArea) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    HWND top = window->GetHandle();
    // 700 x 500 is the outer size, frame included.
    SetWindowPos(top, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client, view;
    GetClientRect(top, &client);
    GetClientRect(fake.view, &view);
    EXPECT_EQ(view.right, client.right);
    EXPECT_EQ(view.bottom, client.bottom);
    // The client area is narrower than the outer width, so the test shows the view was fitted to
    // the client area and not to the frame.
    EXPECT_LT(client.right, 700);  // the frame's width came off: it is the client area
}

TEST_F(HostWindowTest, ActivationGivesTheViewTheKeyboardFocus) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // Focus only moves to a visible window.
    window->Show();
    SetFocus(window->GetHandle());
    // Focus is first put on the top-level window, so the check after WM_ACTIVATE proves that
    // activation moved it to the view.
    ASSERT_NE(GetFocus(), fake.view);
    SendMessageW(window->GetHandle(), WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), fake.view);
}

TEST_F(HostWindowTest, TheEngineSeesTopLevelMessagesFirstAndFontChangesReloadItsFonts) {
    // The fake claims this one message and answers it itself. The host must return the engine's
    // answer, 42, without handling it further.
    fake.consumedMessage = WM_USER + 7;
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    EXPECT_EQ(SendMessageW(window->GetHandle(), WM_USER + 7, 0, 0), 42);
    // WM_FONTCHANGE must both reach the engine's top-level hook and make the host reload the
    // system fonts.
    SendMessageW(window->GetHandle(), WM_FONTCHANGE, 0, 0);
    EXPECT_TRUE(fake.Called("reload_system_fonts"));
    EXPECT_NE(std::find(fake.topLevelMessages.begin(), fake.topLevelMessages.end(), UINT(WM_FONTCHANGE)),
              fake.topLevelMessages.end());
}

struct ThemeCase {
    const char *name;
    std::optional<DWORD> appsUseLightTheme;
    // BOOL rather than bool, because the recorded DWM value is a BOOL.
    std::optional<BOOL> dark;  // none: the title bar is left alone
};
void PrintTo(const ThemeCase &c, std::ostream *os) { *os << c.name; }
class ThemeTest : public HostWindowTest, public ::testing::WithParamInterface<ThemeCase> {};

TEST_P(ThemeTest, TheTitleBarFollowsAppsUseLightTheme) {
    ThemeSetting setting(GetParam().appsUseLightTheme);
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // With the setting absent the title bar is not touched at all, not even to set light.
    if (!GetParam().dark) {
        EXPECT_TRUE(g_dwmCalls.empty());
        return;
    }
    // A single call during Create: the window handle, attribute 20 and the wanted value. A 0 in
    // AppsUseLightTheme means dark, so TRUE is expected.
    ASSERT_EQ(g_dwmCalls.size(), 1u);
    EXPECT_EQ(g_dwmCalls[0].window, window->GetHandle());
    EXPECT_EQ(g_dwmCalls[0].attribute, 20u);
    EXPECT_EQ(g_dwmCalls[0].value, *GetParam().dark);
}
INSTANTIATE_TEST_SUITE_P(Settings, ThemeTest,
                         ::testing::Values(ThemeCase{"Dark", 0, TRUE}, ThemeCase{"Light", 1, FALSE},
                                           ThemeCase{"Unset", std::nullopt, std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(HostWindowTest, ColourisationChangeAppliesTheNewSetting) {
    ThemeSetting setting(1);
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // The setting changes after creation, and the window learns of it only from the colourisation
    // message.
    setting.Set(0);
    // Calls made during Create are dropped, so exactly the call caused by the message is counted.
    g_dwmCalls.clear();
    EXPECT_EQ(SendMessageW(window->GetHandle(), WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0), 0);
    ASSERT_EQ(g_dwmCalls.size(), 1u);
    EXPECT_EQ(g_dwmCalls[0].value, TRUE);
}

TEST_F(HostWindowTest, ClosingReleasesTheEngineAndEndsTheLoop) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // With exit-on-close set, destroying the window posts a quit message with code 0. That is what
    // ends the loop below.
    window->SetExitOnClose(true);
    PostMessageW(window->GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(host::RunMessageLoop(), 0);
    // The handle is cleared once the window is destroyed, and the controller is released with it.
    EXPECT_EQ(window->GetHandle(), nullptr);
    EXPECT_TRUE(fake.Called("release_controller"));
    WNDCLASSW wc;
    // The window is gone but its class stays registered while the object lives; the class is
    // unregistered only when the object is destroyed.
    EXPECT_TRUE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &wc));  // the object lives
    window.reset();
    EXPECT_FALSE(GetClassInfoW(GetModuleHandleW(nullptr), Win32Window::kClassName, &wc));
}

TEST(MessageLoop, EndsWhenFetchingFails) {
    // A window handle that no longer exists makes GetMessage fail (-1) instead of waiting.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    // Fetching for a handle that no longer exists fails, and the loop reports that as no code at
    // all rather than as 0.
    EXPECT_EQ(host::RunMessageLoop(gone), std::nullopt);
}

TEST(MessageLoop, YieldsTheCodeTheLoopWasEndedWith) {
    // The quit message is posted before the loop starts. The loop needs no window and returns the
    // quit code, here 3.
    PostQuitMessage(3);
    EXPECT_EQ(host::RunMessageLoop(), 3);
}

// Keys reach the view as characters too: the loop translates what it dispatches.
std::vector<wchar_t> g_characters;
TEST(MessageLoop, TranslatesKeysIntoCharacters) {
    // A global, because the window procedure must be a captureless lambda convertible to WNDPROC.
    g_characters.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        if (message == WM_CHAR) g_characters.push_back(static_cast<wchar_t>(wparam));
        return DefWindowProcW(window, message, wparam, lparam);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TOVIMBRA_TEST_KEYS";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // lParam carries a repeat count of 1 in its low bits and the scan code from bit 16.
    // TranslateMessage needs the scan code to produce a character.
    const UINT scan = MapVirtualKeyW('A', MAPVK_VK_TO_VSC);
    // Without Shift, the 'A' key translates to a lowercase L'a' in WM_CHAR.
    PostMessageW(window, WM_KEYDOWN, 'A', 1 | (scan << 16));
    // The quit message is handled only once the queue holds nothing else. The key message and the
    // WM_CHAR it produces are therefore dispatched before the loop ends.
    PostQuitMessage(0);
    EXPECT_EQ(host::RunMessageLoop(), 0);
    DestroyWindow(window);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
    // Exactly one character: the translated key message, and nothing from the quit.
    EXPECT_EQ(g_characters, std::vector<wchar_t>{L'a'});
}

struct Utf8Case {
    const char *name;
    const wchar_t *text;
    std::string utf8;
};
void PrintTo(const Utf8Case &c, std::ostream *os) { *os << c.name; }
class ToUtf8Test : public ::testing::TestWithParam<Utf8Case> {};

// Both a null and an empty input give "". A text that is not valid UTF-16, as in the unpaired
// surrogate case, also gives "" as a whole, rather than a partial conversion.
TEST_P(ToUtf8Test, Converts) { EXPECT_EQ(host::ToUtf8(GetParam().text), GetParam().utf8); }

INSTANTIATE_TEST_SUITE_P(
    Texts, ToUtf8Test,
    ::testing::Values(Utf8Case{"Absent", nullptr, ""}, Utf8Case{"Empty", L"", ""},
                      Utf8Case{"Ascii", L"--lang=en", "--lang=en"},
                      Utf8Case{"Thai", L"\u0e20\u0e32\u0e29\u0e32", "\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2"},
                      Utf8Case{"German", L"Gr\u00fc\u00dfe", "Gr\xc3\xbc\xc3\x9f" "e"},
                      Utf8Case{"SurrogatePair", L"a\U0001F600b", "a\xf0\x9f\x98\x80" "b"},
                      Utf8Case{"UnpairedSurrogate", L"a\xd800z", ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The icon group, the manifest and the version block of the executable.
TEST(Resources, IconGroupHasSevenSizesAt32Bits) {
    // The icon group is a 6-byte header with the image count at offset 4, followed by one 14-byte
    // entry per image.
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(IDI_APP_ICON), RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto *bytes = static_cast<const BYTE *>(LockResource(LoadResource(self, group)));
    const WORD count = *reinterpret_cast<const WORD *>(bytes + 4);
    std::vector<int> sizes;
    for (WORD i = 0; i < count; ++i) {
        // Entry i starts at 6 + 14 * i, so the third entry (i = 2) starts at byte 34. Byte 0 is
        // the width and the WORD at offset 6 is the bit count.
        const BYTE *entry = bytes + 6 + 14 * i;  // width, height, colours, reserved, planes, bits, ...
        // A width byte of 0 means 256, because one byte cannot hold 256.
        sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
        EXPECT_EQ(*reinterpret_cast<const WORD *>(entry + 6), 32) << "image " << i;
    }
    // The sizes are sorted, so the resource may list its images in any order.
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 64, 128, 256}));
}

TEST(Resources, ManifestAsksForPerMonitorV2AsInvoker) {
    HMODULE self = GetModuleHandleW(nullptr);
    // The manifest is the resource with id 1 of type RT_MANIFEST.
    HRSRC manifest = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST);
    ASSERT_NE(manifest, nullptr);
    // The manifest is not NUL-terminated, so its length comes from SizeofResource.
    const std::string text(static_cast<const char *>(LockResource(LoadResource(self, manifest))),
                           SizeofResource(self, manifest));
    EXPECT_NE(text.find("PerMonitorV2"), std::string::npos);
    EXPECT_NE(text.find("level=\"asInvoker\" uiAccess=\"false\""), std::string::npos);
    // The GUID is matched as written; the test requires only its presence.
    EXPECT_NE(text.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

TEST(Resources, VersionBlock) {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A size of 0 means the executable has no version block, and the next assertion stops the test
    // there.
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path, nullptr));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000003u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000003u);
    const std::pair<const wchar_t *, const wchar_t *> strings[] = {
        {L"FileVersion", L"1.0.0+3"},       {L"ProductVersion", L"1.0.0+3"},
        {L"ProductName", L"Tovimbra"},      {L"FileDescription", L"Tovimbra"},
        {L"InternalName", L"ostrelin"},     {L"OriginalFilename", L"ostrelin.exe"},
    };
    for (const auto &[name, value] : strings) {
        wchar_t *found = nullptr;
        // The string table is looked up under the one language and code page block the resource is
        // expected to have.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
        // ASSERT inside the loop stops at the first missing string and names it.
        ASSERT_TRUE(VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void **>(&found), &length)) << host::ToUtf8(name);
        EXPECT_STREQ(found, value);
    }
}

// The real program (ostrelin-fake.exe: the host's own entry point with the logging fake).
struct ProgramRun {
    DWORD exitCode = 0;
    std::string standardError;
    std::vector<std::pair<std::string, std::string>> log;
    // Returns every value logged under `key`, in the order the program wrote them, so repeated
    // keys such as "call" keep their order.
    std::vector<std::string> Values(const std::string &key) const {
        std::vector<std::string> values;
        for (const auto &[k, v] : log)
            if (k == key) values.push_back(v);
        return values;
    }
};

// One argument quoted the way CommandLineToArgvW splits it back.
std::wstring Quote(const std::wstring &argument) {
    // Backslashes are counted and written only once the next character is known. Before a quote
    // they are doubled plus one, before anything else they stay as they are, and before the
    // closing quote they are doubled.
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // For say "hi", each quote with no preceding backslashes gets one backslash, so the quoted
        // result is "say \"hi\"".
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    // An empty argument becomes "", so it still counts as an argument.
    return quoted + L"\"";
}

std::wstring TempFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    wchar_t name[MAX_PATH];
    // GetTempFileNameW with 0 creates a new empty file with a unique name. That file is deleted
    // and a folder of the same name made in its place.
    GetTempFileNameW(base, L"tov", 0, name);
    DeleteFileW(name);
    CreateDirectoryW(name, nullptr);
    return name;
}

// The fallback makes every derived path fail visibly instead of falling back to the working
// folder.
std::wstring TestFolder() { return host::ExecutableFolder().value_or(L"<none>"); }
std::wstring FakeProgram() { return TestFolder() + L"\\ostrelin-fake.exe"; }

ProgramRun StartProgram(const std::vector<std::wstring> &arguments, const std::vector<std::wstring> &environment,
                        const std::wstring &workingFolder, const std::wstring &program = FakeProgram(),
                        DWORD creationFlags = 0) {
    // Each run writes its log into its own working folder, so runs do not read each other's logs.
    const std::wstring logPath = workingFolder + L"\\fake.log";
    std::wstring commandLine = Quote(program);
    for (const std::wstring &argument : arguments) commandLine += L" " + Quote(argument);

    // This process's environment plus the fake's script.
    std::wstring block;
    wchar_t *own = GetEnvironmentStringsW();
    // Inherited TOVIMBRA_FAKE_ variables are left out, so only this run's script reaches the fake.
    // 14 is the length of that prefix.
    for (const wchar_t *p = own; *p; p += wcslen(p) + 1)
        if (wcsncmp(p, L"TOVIMBRA_FAKE_", 14) != 0) block += std::wstring(p) + L'\0';
    FreeEnvironmentStringsW(own);
    // The log path is set here; caller entries that come later can add any other fake setting.
    block += L"TOVIMBRA_FAKE_LOG=" + logPath + L'\0';
    for (const std::wstring &entry : environment) block += entry + L'\0';
    // The extra NUL ends the block: each entry is NUL-terminated and the whole block is closed by
    // an empty one.
    block += L'\0';

    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readErr, writeErr;
    // The write end is created inheritable so the child can write to it.
    CreatePipe(&readErr, &writeErr, &inherit, 0);
    // The read end is made non-inheritable so the child does not hold a copy of it.
    SetHandleInformation(readErr, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = writeErr;
    // Standard output and standard error share the pipe, so both land in standardError.
    startup.hStdOutput = writeErr;
    PROCESS_INFORMATION process{};
    ProgramRun run;
    // commandLine.data() is passed because CreateProcessW may write into the command-line buffer,
    // so it must be mutable.
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        CREATE_UNICODE_ENVIRONMENT | creationFlags, block.data(), workingFolder.c_str(), &startup,
                                        &process);
    // This process's copy of the write end is closed straight away; only the child's copy remains.
    CloseHandle(writeErr);
    EXPECT_TRUE(started) << "could not start " << host::ToUtf8(program.c_str());
    if (!started) {
        CloseHandle(readErr);
        return run;
    }
    // A program that hangs fails its test rather than the whole run.
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 99);
        ADD_FAILURE() << "the program did not end within 60 s";
        // Waiting after TerminateProcess ensures the exit code read below is final.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    // What it wrote stays in the pipe (a few lines) until it has ended. Read only what is
    // there: a process it started (Wine starts its desktop from the first window program)
    // may hold the pipe open for longer.
    char buffer[4096];
    DWORD available = 0, got = 0;
    // PeekNamedPipe reports how many bytes are waiting, and the loop reads only those. Reading
    // until end-of-file could block while some other process still holds the write end.
    while (PeekNamedPipe(readErr, nullptr, 0, nullptr, &available, nullptr) && available &&
           ReadFile(readErr, buffer, std::min<DWORD>(available, sizeof(buffer)), &got, nullptr) && got)
        run.standardError.append(buffer, got);
    CloseHandle(readErr);
    GetExitCodeProcess(process.hProcess, &run.exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);

    std::string text;
    if (FILE *log = _wfopen(logPath.c_str(), L"rb")) {
        // The log is read in binary mode, byte by byte, so its UTF-8 text reaches the parser
        // unchanged.
        for (int c; (c = std::fgetc(log)) != EOF;) text += static_cast<char>(c);
        std::fclose(log);
    }
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        // Each line splits at its first '=', so a value may itself contain '='. Lines without one
        // are skipped.
        if (eq != std::string::npos) run.log.emplace_back(line.substr(0, eq), line.substr(eq + 1));
    }
    return run;
}

struct ArgumentsCase {
    const char *name;
    std::vector<std::wstring> arguments;
    std::vector<std::string> utf8;
};
void PrintTo(const ArgumentsCase &c, std::ostream *os) { *os << c.name; }
class ProgramArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArgumentsTest, ArriveIntactAndTheDataFolderIsBesideTheExecutable) {
    // Because the working folder is a fresh temporary one, the data paths below can come only from
    // the executable's folder.
    const std::wstring elsewhere = TempFolder();  // the working directory must not matter
    const ProgramRun run = StartProgram(GetParam().arguments, {L"TOVIMBRA_FAKE_CLOSE=1"}, elsewhere);
    EXPECT_EQ(run.exitCode, 0u) << run.standardError;
    EXPECT_EQ(run.Values("argument"), GetParam().utf8);
    // The expected data paths are built from the test executable's folder, which is where the fake
    // program is also started from.
    const std::string data = host::ToUtf8(TestFolder().c_str()) + "\\data\\";
    EXPECT_EQ(run.Values("asset_folder"), std::vector<std::string>{data + "ui_assets"});
    EXPECT_EQ(run.Values("icu_data_file"), std::vector<std::string>{data + "icudtl.dat"});
    EXPECT_EQ(run.Values("application_library"), std::vector<std::string>{data + "app.so"});
    // The entry point is logged as empty, so the application's default is used.
    EXPECT_EQ(run.Values("entry_point"), std::vector<std::string>{""});
    const std::vector<std::string> calls = run.Values("call");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "frame"), calls.end());
    // Releasing the controller is the last thing the engine sees, after a frame has been drawn.
    EXPECT_EQ(calls.back(), "release_controller");
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, ProgramArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"None", {}, {}},
        ArgumentsCase{"SpacesQuotesAndBackslashes",
                      {L"plain", L"with space", L"say \"hi\"", L"C:\\folder with space\\", L""},
                      {"plain", "with space", "say \"hi\"", "C:\\folder with space\\", ""}},
        ArgumentsCase{"NonAscii",
                      {L"\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22", L"\u65e5\u672c\u8a9e \u30c6\u30b9\u30c8", L"\U0001F600"},
                      {"\xe0\xb8\xa0\xe0\xb8\xb2\xe0\xb8\xa9\xe0\xb8\xb2\xe0\xb9\x84\xe0\xb8\x97\xe0\xb8\xa2",
                       "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88", "\xf0\x9f\x98\x80"}},
        // Not valid UTF-16: arrives as the empty text, and the others keep their places.
        ArgumentsCase{"UnpairedSurrogate", {L"before", L"a\xd800z", L"after"}, {"before", "", "after"}}),
    [](const auto &info) { return std::string(info.param.name); });

// With the controller failing, the program reports on its output and exits with 1 before any
// extension is registered.
TEST(Program, ExitsWithOneWhenTheViewControllerCannotBeCreated) {
    const ProgramRun run = StartProgram({}, {L"TOVIMBRA_FAKE_FAIL=1"}, TempFolder());
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.standardError.find("Failed to create view controller."), std::string::npos) << run.standardError;
    const std::vector<std::string> calls = run.Values("call");
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "registrar web_auth"), calls.end());
}

TEST(Program, ExitsWithTheCodeTheApplicationEndedWith) {
    // The application's failed start-up ends the host's own loop, not Qt's (there is none).
    const ProgramRun run = StartProgram({}, {L"TOVIMBRA_FAKE_QUIT=1"}, TempFolder());
    // The application ends the loop itself after its first frame, and its quit code becomes the
    // exit code.
    EXPECT_EQ(run.exitCode, 1u) << run.standardError;
    const std::vector<std::string> calls = run.Values("call");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "frame"), calls.end());
}

TEST(Program, SetsUpCOMForASingleThreadedApartmentBeforeTheEngine) {
    const ProgramRun run = StartProgram({}, {L"TOVIMBRA_FAKE_CLOSE=1"}, TempFolder());
    EXPECT_EQ(run.exitCode, 0u) << run.standardError;
    // The program logs its COM apartment once, and it must be single-threaded.
    EXPECT_EQ(run.Values("apartment"), std::vector<std::string>{"single-threaded"});
}

TEST(Program, TakesTheConsoleOfTheProgramThatStartedIt) {
    // A console of this test's own, and the program started without it: only attaching to its
    // parent's console gives it one.
    const bool hadConsole = GetConsoleWindow() != nullptr;
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    // DETACHED_PROCESS starts the program without this console, so it ends up with one only by
    // attaching to its parent's.
    const ProgramRun run = StartProgram({}, {L"TOVIMBRA_FAKE_CLOSE=1"}, TempFolder(), FakeProgram(), DETACHED_PROCESS);
    FreeConsole();
    // The test's own console is given up before reattaching, which leaves this process as it
    // started.
    if (hadConsole) AttachConsole(ATTACH_PARENT_PROCESS);
    EXPECT_EQ(run.exitCode, 0u) << run.standardError;
    EXPECT_EQ(run.Values("console"), std::vector<std::string>{"attached"});
}

bool FileExists(const std::wstring &path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

TEST(Program, DoesNotLoadASystemDllPlantedBesideIt) {
    // A downloads folder holding the program and a dwmapi.dll of someone else's.
    const std::wstring folder = TempFolder();
    // The program and a DLL named like a system library sit in the same folder.
    ASSERT_TRUE(CopyFileW(FakeProgram().c_str(), (folder + L"\\ostrelin-fake.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW((TestFolder() + L"\\planted.dll").c_str(), (folder + L"\\dwmapi.dll").c_str(), FALSE));
    // A dark setting makes the program set the title bar, so it calls into the library the planted
    // DLL is named after.
    ThemeSetting dark(0);  // the title bar is set, through the desktop window manager
    // The working folder is a different temporary folder, so only the program's own folder could
    // supply the planted DLL.
    const ProgramRun run = StartProgram({}, {L"TOVIMBRA_FAKE_CLOSE=1"}, TempFolder(), folder + L"\\ostrelin-fake.exe");
    EXPECT_EQ(run.exitCode, 0u) << run.standardError;
    // The planted DLL writes a marker next to itself when loaded, so no marker means it was never
    // loaded.
    EXPECT_FALSE(FileExists(folder + L"\\planted-loaded.txt"));
}

TEST(LibrarySearch, TheWorkingFolderIsNotSearched) {
    const std::wstring folder = TempFolder();
    ASSERT_TRUE(CopyFileW((TestFolder() + L"\\planted.dll").c_str(), (folder + L"\\tovimbra-planted.dll").c_str(), FALSE));
    wchar_t saved[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, saved);
    // The working folder holds the planted DLL when the load is attempted.
    SetCurrentDirectoryW(folder.c_str());
    host::RestrictLibrarySearch();
    HMODULE loaded = LoadLibraryW(L"tovimbra-planted.dll");
    // The working folder is restored before any expectation, so a failure cannot leave it changed
    // for later tests.
    SetCurrentDirectoryW(saved);
    if (loaded) FreeLibrary(loaded);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_FALSE(FileExists(folder + L"\\planted-loaded.txt"));
    // What the system folder holds is still found by name.
    HMODULE system = host::SystemLibrary(L"dwmapi.dll");
    EXPECT_NE(system, nullptr);
    if (system) FreeLibrary(system);
}

// The registry value of the current user's key, or none.
std::optional<std::wstring> ReadString(const std::wstring &key, const wchar_t *name) {
    DWORD type = 0, bytes = 0;
    // The first call passes no buffer and only learns the size in bytes, including the terminating
    // NUL.
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, &type, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // bytes / sizeof(wchar_t) wide characters hold the value and its NUL.
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, &type, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The NUL that RegGetValueW stored is cut off, so an empty registry string compares equal to
    // std::wstring().
    value.resize(wcslen(value.c_str()));
    return value;
}

TEST(UrlScheme, RegistersTheQuotedProgramForTheCurrentUser) {
    const std::wstring scheme = L"tovimbra-test-scheme";
    const std::wstring program = L"C:\\Program Files\\Tovimbra 1\\ostrelin.exe";
    ASSERT_TRUE(host::RegisterUrlScheme(scheme, program));
    const std::wstring root = L"Software\\Classes\\" + scheme;
    // URL Protocol must exist with an empty value; a missing value would give none instead.
    EXPECT_EQ(ReadString(root, L"URL Protocol"), std::wstring());
    // A null value name reads the key's default value. Its expected command is the quoted program
    // followed by "%1", also in quotes.
    EXPECT_EQ(ReadString(root + L"\\shell\\open\\command", nullptr),
              std::wstring(L"\"C:\\Program Files\\Tovimbra 1\\ostrelin.exe\" \"%1\""));
    // A path that would break out of its quotes is never written.
    EXPECT_FALSE(host::RegisterUrlScheme(scheme, L"C:\\x.exe\" \"--evil"));
    EXPECT_EQ(ReadString(root + L"\\shell\\open\\command", nullptr),
              std::wstring(L"\"C:\\Program Files\\Tovimbra 1\\ostrelin.exe\" \"%1\""));
    // The test's scheme is removed from the current user's registry afterwards.
    RegDeleteTreeW(HKEY_CURRENT_USER, root.c_str());
}

TEST(Program, RegistersItsOwnPathForTheCallbackScheme) {
    const std::wstring key = L"Software\\Classes\\quennet\\shell\\open\\command";
    // The key is deleted first, so a passing run shows the program wrote it itself.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\quennet");
    const ProgramRun run = StartProgram({}, {L"TOVIMBRA_FAKE_CLOSE=1"}, TempFolder());
    EXPECT_EQ(run.exitCode, 0u) << run.standardError;
    EXPECT_EQ(ReadString(L"Software\\Classes\\quennet", L"URL Protocol"), std::wstring());
    // The registered program is the fake's own full path, quoted.
    EXPECT_EQ(ReadString(key, nullptr), L"\"" + FakeProgram() + L"\" \"%1\"");
}

// Started by the system for a callback address: the address goes to the running client and
// the program ends with what that yielded, before any window or engine exists.
TEST(Program, HandsACallbackAddressOverWithoutAWindow) {
    // Each handover result, 0 and 1, must come back as the exit code, and the hand-over must be
    // the only call.
    for (const wchar_t *code : {L"0", L"1"}) {
        // The capitalised scheme shows the address is recognised whatever its case.
        const ProgramRun run = StartProgram({L"QUENNET://callback?google=connected"},
                                            {std::wstring(L"TOVIMBRA_FAKE_HANDOVER=") + code}, TempFolder());
        EXPECT_EQ(run.exitCode, static_cast<DWORD>(_wtoi(code))) << run.standardError;
        EXPECT_EQ(run.Values("call"), std::vector<std::string>{"hand_over QUENNET://callback?google=connected"});
    }
    // Anything else starts the client with its arguments, as always.
    const ProgramRun other = StartProgram({L"quennet://callback", L"more"}, {L"TOVIMBRA_FAKE_CLOSE=1"}, TempFolder());
    EXPECT_EQ(other.exitCode, 0u) << other.standardError;
    EXPECT_EQ(other.Values("argument"), (std::vector<std::string>{"quennet://callback", "more"}));
}

struct CallbackCase {
    const char *name;
    std::vector<std::string> arguments;
    bool handedOver;
};
void PrintTo(const CallbackCase &c, std::ostream *os) { *os << c.name; }
class CallbackArgumentTest : public ::testing::TestWithParam<CallbackCase> {};
TEST_P(CallbackArgumentTest, OnlyOneAddressOfTheScheme) {
    EXPECT_EQ(host::CallbackArgument(GetParam().arguments).has_value(), GetParam().handedOver);
}
INSTANTIATE_TEST_SUITE_P(
    Arguments, CallbackArgumentTest,
    ::testing::Values(CallbackCase{"Address", {"quennet://cb?google=connected"}, true},
                      CallbackCase{"CapitalScheme", {"Quennet:cb"}, true},
                      CallbackCase{"OtherScheme", {"https://quennet.example/"}, false},
                      CallbackCase{"SchemePrefix", {"quennetx://cb"}, false},
                      CallbackCase{"SchemeAlone", {"quennet:"}, false},
                      CallbackCase{"WithMoreArguments", {"quennet://cb", "--x"}, false},
                      CallbackCase{"None", {}, false}),
    [](const auto &info) { return std::string(info.param.name); });

struct FolderCase {
    const char *name;
    std::wstring path;
    std::optional<std::wstring> folder;
};
void PrintTo(const FolderCase &c, std::ostream *os) { *os << c.name; }
class FolderOfTest : public ::testing::TestWithParam<FolderCase> {};
// FolderOf drops the last path part, and a path with no folder of its own gives none. The working
// folder is never used as a fallback.
TEST_P(FolderOfTest, NeverTheWorkingFolder) { EXPECT_EQ(host::FolderOf(GetParam().path), GetParam().folder); }
INSTANTIATE_TEST_SUITE_P(Paths, FolderOfTest,
                         ::testing::Values(FolderCase{"Full", L"C:\\Program Files\\Tovimbra\\ostrelin.exe",
                                                      L"C:\\Program Files\\Tovimbra"},
                                           FolderCase{"Unc", L"\\\\server\\share\\ostrelin.exe", L"\\\\server\\share"},
                                           FolderCase{"BareName", L"ostrelin.exe", std::nullopt},
                                           FolderCase{"Empty", L"", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

// The window modes as the application sets them, through the engine's view: every step must
// reach the host's top-level window.
namespace window = host::window;

void Lock(HWND any, SIZE size) {
    // The limits are first opened wide and resizing allowed, so SetSize is not clamped by an
    // earlier lock. Going from a 480 x 892 lock to 380 x 112 would otherwise be held at the old
    // minimum.
    window::SetResizable(any, true);
    window::SetMinimumSize(any, {100, 60});
    window::SetMaximumSize(any, {10000, 10000});
    window::SetSize(any, size);
    // Only after the size is set are the minimum and maximum pinned to it, and then resizing is
    // turned off.
    window::SetMinimumSize(any, size);
    window::SetMaximumSize(any, size);
    window::SetResizable(any, false);
}

SIZE ClientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    // A client rectangle starts at (0, 0), so its right and bottom edges are the width and height.
    return {r.right, r.bottom};
}

// True only when every requested bit is set.
bool HasStyle(HWND window, LONG_PTR bits) { return (GetWindowLongPtrW(window, GWL_STYLE) & bits) == bits; }

void EnterNormal(HWND view) {
    const RECT area = window::WorkArea();
    // The frame margins are read before Lock takes away the resizing border, so the centring can
    // be off by that border.
    const RECT frame = window::FrameMargins(view);
    Lock(view, {480, 892});
    // The outer size is the 480 x 892 client size plus the frame margins on each side.
    const LONG outerW = 480 + frame.left + frame.right, outerH = 892 + frame.top + frame.bottom;
    // With a work area 1040 high and an outer height 932, the top edge lands at 54. When the
    // window is taller than the area, std::max keeps it at the area's top rather than above the
    // screen.
    window::SetFramePosition(view, {area.left + (area.right - area.left - outerW) / 2,
                                    std::max(area.top, area.top + (area.bottom - area.top - outerH) / 2)});
}

TEST_F(HostWindowTest, TheNormalWindowIs480By892CentredAndCannotBeMaximisedOrResized) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    HWND top = window->GetHandle();
    // The maximise box is turned off separately; Lock does not touch it.
    window::SetMaximizable(fake.view, false);
    EnterNormal(fake.view);
    const SIZE client = ClientSize(top);
    EXPECT_EQ(client.cx, 480);
    EXPECT_EQ(client.cy, 892);
    // The view must follow the new client size as well.
    EXPECT_EQ(ClientSize(fake.view).cx, 480);  // the view still fills it
    EXPECT_EQ(ClientSize(fake.view).cy, 892);
    EXPECT_TRUE(HasStyle(top, WS_CAPTION));
    EXPECT_FALSE(HasStyle(top, WS_MAXIMIZEBOX));
    EXPECT_FALSE(HasStyle(top, WS_THICKFRAME));
    // Centred by the frame measured before the lock took the resizing border away: off by
    // that border's few pixels at most.
    const RECT area = window::WorkArea(), outer = WindowRect(top);
    EXPECT_LE(std::abs((outer.left - area.left) - (area.right - outer.right)), 8) << Describe(outer);
    EXPECT_LE(std::abs((outer.top - area.top) - (area.bottom - outer.bottom)), 8) << Describe(outer);
    // The system is told the same limits when it asks.
    MINMAXINFO limits{};
    // The fake MINMAXINFO starts zeroed. The host fills in the track limits, and both must equal
    // the locked outer size.
    SendMessageW(top, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, outer.right - outer.left);
    EXPECT_EQ(limits.ptMaxTrackSize.y, outer.bottom - outer.top);
}

TEST_F(HostWindowTest, TheCompactWindowIs380By112OnTopTopRightWithoutTitleBarAndComesBack) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    HWND top = window->GetHandle();
    // The window is shown, so the test can also check that the compact mode keeps it visible.
    window->Show();
    window::SetMaximizable(fake.view, false);
    EnterNormal(fake.view);

    // The title bar is hidden before the lock, so the 380 x 112 size is applied to a window with
    // no caption.
    window::SetTitleBarHidden(fake.view, true);
    Lock(fake.view, {380, 112});
    window::SetAlwaysOnTop(fake.view, true);
    const RECT area = window::WorkArea();
    // The frame is placed at area.right - 380. With no title bar the outer width equals the 380
    // client width, so the right edge meets the work area's right edge.
    window::SetFramePosition(fake.view, {area.right - 380, area.top});
    EXPECT_EQ(ClientSize(top).cx, 380);
    EXPECT_EQ(ClientSize(top).cy, 112);
    EXPECT_FALSE(HasStyle(top, WS_CAPTION));
    EXPECT_TRUE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
    const RECT outer = WindowRect(top);
    EXPECT_EQ(outer.right, area.right) << Describe(outer);
    EXPECT_EQ(outer.top, area.top) << Describe(outer);
    EXPECT_TRUE(IsWindowVisible(top));

    // Coming back reverses the steps: always-on-top goes off and the title bar returns before the
    // normal lock.
    window::SetAlwaysOnTop(fake.view, false);
    window::SetTitleBarHidden(fake.view, false);
    EnterNormal(fake.view);
    EXPECT_EQ(ClientSize(top).cx, 480);
    EXPECT_EQ(ClientSize(top).cy, 892);
    // The caption, system menu and minimise box all return, while the maximise box stays off.
    EXPECT_TRUE(HasStyle(top, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX));
    EXPECT_FALSE(HasStyle(top, WS_MAXIMIZEBOX));
    EXPECT_FALSE(GetWindowLongPtrW(top, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(HostWindowTest, BringingToTheFrontRestoresTheMinimisedWindow) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    window->Show();
    // Minimising is possible only once the window has been shown.
    ShowWindow(window->GetHandle(), SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window->GetHandle()));
    // The call is given the view, yet it must act on and restore the top-level window.
    window::BringToFront(fake.view);
    EXPECT_FALSE(IsIconic(window->GetHandle()));
}

TEST_F(HostWindowTest, CaptureProtectionIsSetOnTheTopLevelWindowAndReadBack) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // DisplayAffinity() yields the replaceable setter and reader pair. The real pair is kept and
    // put back before any expectation.
    const window::DisplayAffinityCalls saved = window::DisplayAffinity();
    held_affinity::calls.clear();
    // The held_affinity pair records every set and reads back the last one, standing for a system
    // that keeps the request.
    window::DisplayAffinity() = {held_affinity::Hold, held_affinity::Read};
    const bool on = window::SetCaptureProtection(fake.view, true);
    const bool off = window::SetCaptureProtection(fake.view, false);
    window::DisplayAffinity() = saved;
    EXPECT_TRUE(on);
    EXPECT_TRUE(off);
    // Both calls are aimed at the top-level handle even though the view was passed: on sets
    // exclude-from-capture and off sets none.
    const std::vector<std::pair<HWND, DWORD>> expected = {{window->GetHandle(), WDA_EXCLUDEFROMCAPTURE},
                                                          {window->GetHandle(), WDA_NONE}};
    EXPECT_EQ(held_affinity::calls, expected);
}

// A system that takes the request and keeps the window as it was.
BOOL WINAPI IgnoreAffinity(HWND, DWORD) { return TRUE; }
// Reads back none whatever was set, so SetCaptureProtection sees from the read-back that the
// request did not hold.
BOOL WINAPI ReadNoAffinity(HWND, DWORD *affinity) {
    *affinity = WDA_NONE;
    return TRUE;
}

TEST_F(HostWindowTest, CaptureProtectionThatTheSystemDidNotKeepIsNotClaimed) {
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    const window::DisplayAffinityCalls saved = window::DisplayAffinity();
    window::DisplayAffinity() = {IgnoreAffinity, ReadNoAffinity};
    const bool on = window::SetCaptureProtection(fake.view, true);
    window::DisplayAffinity() = saved;
    // A set that reported success but did not hold must not count as protected.
    EXPECT_FALSE(on);
}

TEST_F(HostWindowTest, CaptureProtectionIsNotClaimedWhereTheSystemDoesNotHoldIt) {
    // Wine answers the request but keeps every window capturable; a real Windows holds it.
    auto window = Make();
    ASSERT_TRUE(CreateStandard(*window));
    // The window is shown before the real system is asked.
    window->Show();
    const bool on = window::SetCaptureProtection(fake.view, true);
    // The initial value is all ones, so a read that writes nothing cannot pass for WDA_NONE.
    DWORD affinity = ~DWORD(0);
    ASSERT_TRUE(GetWindowDisplayAffinity(window->GetHandle(), &affinity));
    // The result must agree with what the system reports; either protecting affinity counts as
    // held.
    EXPECT_EQ(on, affinity == WDA_EXCLUDEFROMCAPTURE || affinity == WDA_MONITOR);
    // Protection is turned off again, so the window leaves no setting behind for later steps.
    window::SetCaptureProtection(fake.view, false);
}

}  // namespace
