// The capture protection that the protected document view asks for over "varnel/secure"
// reaches the host's top-level window, not the Qt view inside it.
#include <windows.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickView>

#include "platform/platform.h"
#include "platform/securewindow.h"
#include "qt/qt_windows_facilities.h"
#include "window_modes.h"

namespace {

// A system that holds the display affinity it is told, as Windows 10 2004 and later do
// (Wine keeps every window capturable).
std::vector<std::pair<HWND, DWORD>> g_affinities;
BOOL WINAPI HoldAffinity(HWND window, DWORD affinity) {
    g_affinities.emplace_back(window, affinity);
    return TRUE;
}
BOOL WINAPI ReadAffinity(HWND, DWORD *affinity) {
    *affinity = g_affinities.empty() ? WDA_NONE : g_affinities.back().second;
    return TRUE;
}

TEST(SecureWindow, TheChannelSetsAndClearsTheTopLevelWindowsProtection) {
    HWND host = CreateWindowExW(0, L"STATIC", L"host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr, nullptr, nullptr,
                                nullptr);
    QQuickView view;
    view.create();
    SetParent(reinterpret_cast<HWND>(view.winId()), host);
    SetWindowLongPtrW(reinterpret_cast<HWND>(view.winId()), GWL_STYLE, WS_CHILD | WS_VISIBLE);
    host::InstallWindowsFacilities(&view);
    ASSERT_TRUE(plat::SecureWindow::available());

    const host::window::DisplayAffinityCalls saved = host::window::DisplayAffinity();
    host::window::DisplayAffinity() = {HoldAffinity, ReadAffinity};
    g_affinities.clear();
    plat::SecureWindow::set(true);   // never waits: the handler answers at once
    const std::vector<std::pair<HWND, DWORD>> on = g_affinities;
    plat::SecureWindow::set(false);
    host::window::DisplayAffinity() = saved;
    plat::Platform::i().setChannelHandler(QString::fromLatin1(plat::SecureWindow::kChannel), nullptr);
    DestroyWindow(host);

    ASSERT_EQ(on.size(), 1u);
    EXPECT_EQ(on[0], std::make_pair(host, DWORD(WDA_EXCLUDEFROMCAPTURE)));
    ASSERT_EQ(g_affinities.size(), 2u);
    EXPECT_EQ(g_affinities[1], std::make_pair(host, DWORD(WDA_NONE)));
}

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
