// The Windows forms of the platform facilities, with Qt for Windows under Wine: the theme
// follows the system setting while the program runs, the settings are an INI file in the
// roaming application data, keep-awake holds the system awake, and the browser sign-in's
// address crosses the named pipe between two programs of the same user, the second letting
// only the waiting one take the foreground; Media Foundation is found where Windows has it and
// found missing where its DLLs cannot be loaded, as on the N editions.
#include <windows.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/browsersignin.h"
#include "platform/keepawake.h"
#include "platform/mediaframework.h"
#include "platform/platform.h"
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

// Stands for the system browser: notes the page and says it opened.
class NotingOpener : public plat::UrlOpener {
public:
    QList<QUrl> opened;
    QCoro::Task<bool> open(QUrl url) override {
        opened << url;
        co_return true;
    }
};

TEST(BrowserSignIn, TheAddressCrossesTheNamedPipeToTheWaitingProgram) {
    auto opener = std::make_shared<NotingOpener>();
    plat::Platform::i().install<plat::UrlOpener>(opener);
    plat::BrowserWebSignIn signIn;  // the per-user pipe name, as the program uses it
    QUrl got;
    bool done = false;
    auto flow = [&]() -> QCoro::Task<> {
        try {
            got = co_await signIn.authenticate(QUrl(QStringLiteral("https://accounts.example/authorize")), QStringLiteral("quennet"));
        } catch (...) {
        }
        done = true;
    };
    auto running = flow();
    ASSERT_TRUE(SpinUntil([&] { return signIn.listening(); }));
    // The second program, started with the address; blocking, away from this event loop.
    plat::HandOver handed;
    std::unique_ptr<QThread> second(QThread::create([&] {
        handed = plat::handOverCallback(QStringLiteral("quennet://cb?google=connected&code=x1"));
    }));
    second->start();
    EXPECT_TRUE(SpinUntil([&] { return done && second->isFinished(); }));
    second->wait();
    EXPECT_EQ(handed.exitCode, 0) << qPrintable(handed.line);
    EXPECT_EQ(got, QUrl(QStringLiteral("quennet://cb?google=connected&code=x1")));
    plat::Platform::i().uninstall<plat::UrlOpener>();
}

// Every process the hand-over lets take the foreground.
std::vector<DWORD> foregroundGrants;
BOOL WINAPI NoteForegroundGrant(DWORD processId) {
    foregroundGrants.push_back(processId);
    return TRUE;
}

// The second program, as the browser starts it: hands the address over and prints the
// processes it let take the foreground, one a line.
int HandOverAsSecondProgram(const QString &address, const QString &serverName) {
    plat::foregroundGrant() = NoteForegroundGrant;
    const plat::HandOver handed = plat::handOverCallback(address, serverName, std::chrono::milliseconds(2000));
    for (DWORD pid : foregroundGrants) std::printf("granted %lu\n", static_cast<unsigned long>(pid));
    std::fflush(stdout);
    return handed.exitCode;
}

// The second program lets the waiting client (the pipe's other end), and no other process,
// take the foreground; with nobody waiting, nobody.
TEST(BrowserSignIn, LetsOnlyTheWaitingProgramTakeTheForeground) {
    auto opener = std::make_shared<NotingOpener>();
    plat::Platform::i().install<plat::UrlOpener>(opener);
    plat::BrowserWebSignIn signIn(QStringLiteral("tovimbra-foreground-%1").arg(GetCurrentProcessId()));
    bool done = false;
    auto flow = [&]() -> QCoro::Task<> {
        try {
            co_await signIn.authenticate(QUrl(QStringLiteral("https://accounts.example/authorize")), QStringLiteral("quennet"));
        } catch (...) {
        }
        done = true;
    };
    // The second program's exit code and what it printed.
    auto second = [&](const QString &address) {
        QProcess program;
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hand-over"), address, signIn.serverName()});
        const bool ended = SpinUntil([&] { return program.state() == QProcess::NotRunning; });
        if (!ended) program.kill();
        program.waitForFinished();
        return std::make_pair(ended ? program.exitCode() : -1, program.readAllStandardOutput().trimmed().toStdString());
    };
    auto running = flow();
    ASSERT_TRUE(SpinUntil([&] { return signIn.listening(); }));
    const auto [code, printed] = second(QStringLiteral("quennet://cb?google=connected&code=x1"));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(printed, "granted " + std::to_string(GetCurrentProcessId()));
    EXPECT_TRUE(SpinUntil([&] { return done; }));

    const auto [alone, none] = second(QStringLiteral("quennet://cb?google=connected&code=x2"));
    EXPECT_EQ(alone, 1);
    EXPECT_EQ(none, "");
    plat::Platform::i().uninstall<plat::UrlOpener>();
}

// What this program finds of Windows' media framework: the check's answer, and whether Qt's
// media backend of the folder, which stands on the same DLLs, loads.
std::string MediaFrameworkSeen() {
    const bool present = plat::SystemMediaFramework().present();
    const QString plugin =
        QDir::toNativeSeparators(qEnvironmentVariable("QT_PLUGIN_PATH") + QStringLiteral("/multimedia/windowsmediaplugin.dll"));
    HMODULE backend = LoadLibraryW(reinterpret_cast<const wchar_t *>(plugin.utf16()));
    if (backend) FreeLibrary(backend);
    return std::string(present ? "present" : "missing") + (backend ? " loads" : " fails");
}

// Set by --media-missing: this run was given Wine's override of Media Foundation's DLLs
// (mfplat,mf,mfreadwrite,evr=d), under which loading them fails as on an N edition of Windows
// without its Media Feature Pack.
bool mediaMissing = false;

// Found as this Windows has it; missing, the check says why once, in one line.
TEST(MediaFramework, FoundAsWindowsHasIt) {
    testing::internal::CaptureStderr();
    const std::string seen = MediaFrameworkSeen();
    plat::SystemMediaFramework().present();  // asked again: the first answer, said no more
    const QStringList said = QString::fromStdString(testing::internal::GetCapturedStderr())
                                 .split('\n', Qt::SkipEmptyParts)
                                 .filter(QRegularExpression(QStringLiteral("^ostrelin: ")));
    if (!mediaMissing) {
        EXPECT_EQ(seen, "present loads");
        EXPECT_TRUE(said.isEmpty()) << qPrintable(said.join('\n'));
        return;
    }
    EXPECT_EQ(seen, "missing fails");
    ASSERT_EQ(said.size(), 1) << qPrintable(said.join('\n'));
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("ostrelin: no Media Foundation (mfplat.dll could not be loaded, error ")))
        << qPrintable(said[0]);
}

}  // namespace

int main(int argc, char **argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--hand-over"))
        return HandOverAsSecondProgram(arguments[2], arguments[3]);
    mediaMissing = arguments.contains(QLatin1String("--media-missing"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
