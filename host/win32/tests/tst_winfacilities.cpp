// The Windows forms of the platform facilities, with Qt for Windows under Wine: the theme
// follows the system setting while the program runs, the settings are an INI file in the
// roaming application data, and keep-awake holds the system awake.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <optional>

#include "platform/keepawake.h"
#include "platform/kvstore.h"
#include "platform/themesource.h"

namespace {

// Turns the event loop until `done` holds, for at most 20 s.
template <typename Done>
bool SpinUntil(Done done) {
    QDeadlineTimer deadline(20000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

void SetAppsUseLightTheme(DWORD value) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                              nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof(value));
    RegCloseKey(key);
}

TEST(ThemeSource, FollowsTheSystemSettingWhileRunning) {
    SetAppsUseLightTheme(1);
    plat::SystemThemeSource source;
    std::vector<bool> seen;
    source.watch([&](bool dark) { seen.push_back(dark); });
    ASSERT_TRUE(SpinUntil([&] { return !seen.empty(); }));
    EXPECT_FALSE(seen.back());
    SetAppsUseLightTheme(0);  // as the Settings app does
    EXPECT_TRUE(SpinUntil([&] { return !seen.empty() && seen.back(); }));
    SetAppsUseLightTheme(1);
    EXPECT_TRUE(SpinUntil([&] { return !seen.back(); }));
}

TEST(KeyValueStore, IsAnIniFileInTheRoamingApplicationData) {
    plat::KeyValueStore store;
    ASSERT_TRUE(store.setString(QStringLiteral("lang"), QStringLiteral("th")));
    ASSERT_TRUE(store.setBool(QStringLiteral("onboarded_v1"), true));
    const QString expected =
        QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")) + QStringLiteral("/Tovimbra/Tovimbra.ini");
    EXPECT_EQ(QDir::fromNativeSeparators(store.fileName()), expected);
    QFile file(expected);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(expected);
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("lang=th")) << text.constData();
    EXPECT_TRUE(text.contains("onboarded_v1=true")) << text.constData();
    store.reload();
    EXPECT_EQ(store.string(QStringLiteral("lang")), QStringLiteral("th"));
    store.remove(QStringLiteral("lang"));
    store.remove(QStringLiteral("onboarded_v1"));
}

// The thread's execution state, read by setting it to what it already is.
EXECUTION_STATE CurrentExecutionState() {
    const EXECUTION_STATE now = SetThreadExecutionState(ES_CONTINUOUS);
    SetThreadExecutionState(now | ES_CONTINUOUS);
    return now;
}

TEST(KeepAwake, HoldsTheSystemAndTheDisplayAwakeUntilOff) {
    plat::KeepAwake awake;
    awake.on(QStringLiteral("recording"));
    EXPECT_TRUE(awake.active());
    const EXECUTION_STATE during = CurrentExecutionState();
    EXPECT_TRUE(during & ES_SYSTEM_REQUIRED) << during;
    EXPECT_TRUE(during & ES_DISPLAY_REQUIRED) << during;
    awake.off();
    EXPECT_FALSE(CurrentExecutionState() & ES_SYSTEM_REQUIRED);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
