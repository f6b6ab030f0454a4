// The capture protection that the protected document view asks for over "varnel/secure"
// reaches the host's top-level window, not the Qt view inside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickView>

#include "platform/platform.h"
#include "platform/securewindow.h"
#include "qt/qt_windows_facilities.h"
#include "tests/held_affinity.h"
#include "window_modes.h"

namespace {

TEST(SecureWindow, TheChannelSetsAndClearsTheTopLevelWindowsProtection) {
    // A plain static window stands in for the host's top-level window, so the window that gets the
    // protection is a different handle from the Qt view's own.
    HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                                nullptr);
    QQuickView view;
    view.create();
    // Reparenting and restyling the view as a child makes it no longer top-level, so a call that
    // landed on the view's handle instead of the host's would fail the checks below.
    SetParent(reinterpret_cast<HWND>(view.winId()), host);
    SetWindowLongPtrW(reinterpret_cast<HWND>(view.winId()), GWL_STYLE, WS_CHILD | WS_VISIBLE);
    host::InstallWindowsFacilities(&view);
    ASSERT_TRUE(plat::SecureWindow::available());

    // The real affinity calls are kept and put back afterwards; in between, every call is recorded
    // in held_affinity::calls as a window and affinity pair.
    const host::window::DisplayAffinityCalls saved = host::window::DisplayAffinity();
    host::window::DisplayAffinity() = {held_affinity::Hold, held_affinity::Read};
    // Cleared so that only the calls made by the two set calls below are counted.
    held_affinity::calls.clear();
    plat::SecureWindow::set(true);   // never waits: the handler answers at once
    // Copied right after set(true), so its single call can be checked apart from the one
    // set(false) adds.
    const std::vector<std::pair<HWND, DWORD>> on = held_affinity::calls;
    plat::SecureWindow::set(false);
    host::window::DisplayAffinity() = saved;
    plat::Platform::i().setChannelHandler(QString::fromLatin1(plat::SecureWindow::kChannel), nullptr);
    DestroyWindow(host);

    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0], std::make_pair(host, DWORD(WDA_EXCLUDEFROMCAPTURE)));
    // Index 0 is set(true)'s call, and index 1 is set(false)'s, which must clear the protection on
    // the same host window.
    ASSERT_EQ(held_affinity::calls.size(), 2u);
    EXPECT_EQ(held_affinity::calls[1], std::make_pair(host, DWORD(WDA_NONE)));
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
