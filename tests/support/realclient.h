#pragma once
// The real client (build/dist/ostrelin) as its own process on the test display, seen through
// AT-SPI as a screen reader sees it, and typed into as a user types. Needs the test
// environment's display and accessibility bus (scripts/with-test-env.sh).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/i18n.h"
#include "backend.h"
#include "platform/credentialstore.h"
#include "support/atspi.h"
#include "support/testenv.h"
#include "testserver.h"

namespace testenv {

class RealClient {
public:
    // Empty when the test environment has what the client needs, else why not.
    static QString missing() {
        if (qEnvironmentVariableIsEmpty("TOVIMBRA_TEST_DISPLAY") || qEnvironmentVariableIsEmpty("TOVIMBRA_TEST_A11Y_BUS"))
            return QStringLiteral("needs the test environment's display and accessibility bus (scripts/with-test-env.sh)");
        return {};
    }

    RealClient() : a11y(std::make_unique<atspi::Client>()) {}
    ~RealClient() { stop(); }

    // Starts the client with its settings in configHome, talking to the backend at origin,
    // with the variables of `extra` set too; false when it never appeared on the
    // accessibility bus.
    bool start(const QString &configHome, const QString &origin, const QMap<QString, QString> &extra = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = extra.cbegin(); it != extra.cend(); ++it) env.insert(it.key(), it.value());
        env.insert("DISPLAY", qEnvironmentVariable("TOVIMBRA_TEST_DISPLAY"));
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.insert("XDG_CONFIG_HOME", configHome);
        env.insert("TOVIMBRA_API_BASE", origin);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(distDir() + "/ostrelin");
        if (!process.waitForStarted()) return false;
        (void)QTest::qWaitFor([&] {
            if (auto found = a11y->application(process.processId())) app = *found;
            return !app.isNull();
        }, 10000);
        return !app.isNull();
    }
    void stop() {
        if (process.state() == QProcess::NotRunning) return;
        process.terminate();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished();
    }

    // The showing control of that role and name, waiting for the client to draw it.
    std::optional<atspi::Node> waitFor(const QString &role, const QString &name, int ms = 10000) {
        std::optional<atspi::Node> found;
        (void)QTest::qWaitFor([&] { return (found = a11y->find(app, role, name)).has_value(); }, ms);
        return found;
    }
    // Whether an object of that role whose name starts with `prefix` shows now.
    bool showing(const QString &role, const QString &prefix) {
        for (const atspi::Node &n : a11y->walk(app))
            if (n.role == role && n.name.startsWith(prefix)) return true;
        return false;
    }
    // The first showing object of that role (any when empty) whose name starts with `prefix`,
    // waiting for the client to draw it.
    std::optional<atspi::Node> waitForPrefix(const QString &role, const QString &prefix, int ms = 15000) {
        std::optional<atspi::Node> found;
        (void)QTest::qWaitFor([&] {
            for (const atspi::Node &n : a11y->walk(app))
                if ((role.isEmpty() || n.role == role) && n.name.startsWith(prefix)) {
                    found = n;
                    return true;
                }
            return false;
        }, ms);
        return found;
    }
    // A click of the mouse in the middle of the object, as a user clicks it, once it stands
    // still: a list or page still moving takes the press to stop itself, and a loaded machine
    // draws its transitions late.
    bool click(const atspi::Node &n) {
        std::optional<QRect> r;
        (void)QTest::qWaitFor([&] {
            const auto before = a11y->extents(n.ref);
            QTest::qWait(80);
            r = a11y->extents(n.ref);
            return before && r && before == r && !r->isEmpty();
        }, 5000);
        if (!r || r->isEmpty()) return false;
        return xdotool({"mousemove", QString::number(r->center().x()), QString::number(r->center().y())}) &&
               xdotool({"click", "1"});
    }
    // A click that is to lead somewhere (`arrived`): clicked once more when, after half the
    // time, nothing came of it and the object still stands where it was clicked (the press was
    // lost, as it can be on a loaded machine); false when it never arrived.
    bool clickUntil(const atspi::Node &n, const std::function<bool()> &arrived, int ms = 20000) {
        const auto at = a11y->extents(n.ref);
        if (!click(n)) return false;
        if (QTest::qWaitFor(arrived, ms / 2)) return true;
        const auto now = a11y->extents(n.ref);
        if (now && at && now == at && !now->isEmpty() && !click(n)) return false;
        return QTest::qWaitFor(arrived, ms / 2);
    }
    // The mouse wheel turned `notches` times over the object's middle, down (or up when
    // negative), as a user scrolls what lies under the pointer.
    bool wheel(const atspi::Node &over, int notches) {
        const auto r = a11y->extents(over.ref);
        if (!r || r->isEmpty() || notches == 0) return false;
        return xdotool({"mousemove", QString::number(r->center().x()), QString::number(r->center().y())}) &&
               xdotool({"click", "--repeat", QString::number(std::abs(notches)), "--delay", "40", notches > 0 ? "5" : "4"});
    }
    QString tree() { return atspi::Client::dump(a11y->walk(app)); }
    // Signs in as a user does: waits until the e-mail field (named `emailField`) has the
    // keyboard, types the address, Tab to the password, types it and presses Enter.
    bool signInByTyping(const QString &emailField, const QString &email, const QString &password) {
        const bool ready = QTest::qWaitFor([&] {
            auto e = a11y->find(app, "text", emailField);
            return e && e->has(atspi::Focused);
        }, 15000);
        return ready && type(email) && key("Tab") && type(password) && key("Return");
    }
    // The tab (or button) of that name, pressed as a screen reader presses it; false when none
    // showed in time or it refused the press.
    bool pressTab(const QString &name, int ms = 15000) {
        std::optional<atspi::Node> tab;
        (void)QTest::qWaitFor([&] {
            for (const atspi::Node &n : a11y->walk(app))
                if (n.name == name && (n.role == "page tab" || n.role == "push button" || n.role == "radio button")) {
                    tab = n;
                    return true;
                }
            return false;
        }, ms);
        return tab && (a11y->doAction(tab->ref, "Press") || a11y->doAction(tab->ref, "Toggle"));
    }

    // The showing control of that role and name pressed from the keyboard, as a user without a
    // mouse does: given the focus, the window activated, then Space.
    bool pressByKeyboard(const QString &role, const QString &name) {
        const auto control = waitFor(role, name);
        if (!control || !a11y->doAction(control->ref, "SetFocus") || !activate()) return false;
        const bool focused = QTest::qWaitFor([&] {
            const auto now = a11y->find(app, role, name);
            return now && now->has(atspi::Focused);
        }, 5000);
        return focused && key("space");
    }

    // Keystrokes into the focused window of the test display: text, or keys as xdotool names
    // them ("Escape", "alt+Left").
    static bool type(const QString &text) { return xdotool({"type", "--delay", "15", text}); }
    static bool key(const QString &keys) { return xdotool(QStringList{"key"} + keys.split(' ')); }
    static bool xdotool(const QStringList &args, QString *out = nullptr) {
        QProcess xdo;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", qEnvironmentVariable("TOVIMBRA_TEST_DISPLAY"));
        xdo.setProcessEnvironment(env);
        xdo.start("xdotool", args);
        const bool ok = xdo.waitForFinished(20000) && xdo.exitCode() == 0;
        if (out) *out = QString::fromUtf8(xdo.readAllStandardOutput());
        return ok;
    }
    // The client's window on the display, empty when it has none showing.
    QString window() const {
        QString out;
        xdotool({"search", "--onlyvisible", "--pid", QString::number(process.processId())}, &out);
        return out.split('\n').value(0).trimmed();
    }
    // Gives the client's window the keyboard, as a click on it would.
    bool activate() const {
        const QString id = window();
        return !id.isEmpty() && xdotool({"windowactivate", "--sync", id}) && xdotool({"windowfocus", "--sync", id});
    }

    // Minimises the window and brings it back until `cameBack` holds (a lock showing, say). The
    // window returns only once the client has seen itself lose the focus, and a round that still
    // went unnoticed (a loaded display can hand the window back before the client has read its
    // state) is tried again, at most three times.
    bool minimiseAndRestore(const std::function<bool()> &cameBack) {
        const QString id = window();
        if (id.isEmpty()) return false;
        for (int round = 0; round < 3; ++round) {
            if (!xdotool({"windowminimize", "--sync", id})) return false;
            (void)QTest::qWaitFor([&] { return !frameActive(); }, 3000);
            if (!xdotool({"windowactivate", "--sync", id})) return false;
            if (QTest::qWaitFor(cameBack, 6000)) return true;
        }
        return false;
    }
    // The client's window has the focus, as the client itself tells it.
    bool frameActive() {
        for (const atspi::Ref &child : a11y->children(app))
            if (a11y->states(child) & (quint64(1) << atspi::Active)) return true;
        return false;
    }

    std::unique_ptr<atspi::Client> a11y;
    QProcess process;
    atspi::Ref app;
};

// A document of one event in the stand-in's data: a copy of its first document under that id
// and name; false when it has none to copy.
inline bool addEventDoc(devserver::Backend &backend, const std::string &id, const std::string &name,
                        const std::string &eventId) {
    auto &docs = backend.db["docs"];
    if (!docs.is_array() || docs.empty()) return false;
    auto doc = docs.at(0);
    doc["id"] = id;
    doc["name"] = name;
    doc["eventId"] = eventId;
    docs.push_back(doc);
    return true;
}

// A picture of the whole test display as `<TOVIMBRA_SHOTS>/<name>.png`, when that folder is
// set (for looking at a walk afterwards); false when the picture could not be taken.
inline bool shot(const QString &name) {
    const QString dir = qEnvironmentVariable("TOVIMBRA_SHOTS");
    if (dir.isEmpty()) return true;
    QProcess import;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", qEnvironmentVariable("TOVIMBRA_TEST_DISPLAY"));
    import.setProcessEnvironment(env);
    import.start("import", {"-window", "root", QStringLiteral("%1/%2.png").arg(dir, name)});
    return import.waitForFinished(20000);
}

// The demo stand-in behind a recording test server, so that a test can put routes of its own in
// front of it (newer rules win), with the demo user's session token in the credential store
// and settings in `config` that skip the introduction: the real client started with `config`
// and `srv->origin()` is signed in. The token leaves the store with the fixture.
struct FrontedDemo {
    std::unique_ptr<devserver::TestServer> srv;
    std::unique_ptr<devserver::Backend> backend;
    QTemporaryDir config;
    bool tokenStored = false;

    // False when the settings could not be written.
    bool start() {
        resetApp();
        run(I18n::instance().setLang(QStringLiteral("en")));
        srv = std::make_unique<devserver::TestServer>();
        backend = std::make_unique<devserver::Backend>(srv->origin());
        for (const char *verb : {"GET", "POST", "PUT", "PATCH", "DELETE"})
            srv->on(verb, "/api/*", [this](const devserver::Request &r) { return backend->handle(r); });
        srv->on("GET", "/files/*", [this](const devserver::Request &r) { return backend->handle(r); });
        if (!QDir().mkpath(config.path() + QStringLiteral("/Tovimbra"))) return false;
        QFile conf(config.path() + QStringLiteral("/Tovimbra/Tovimbra.conf"));
        if (!conf.open(QIODevice::WriteOnly) || conf.write("[General]\nlang=en\nonboarded_v1=true\n") < 0) return false;
        conf.close();
        run(plat::KeychainStore().write(QStringLiteral("token"), QString::fromStdString(backend->newToken("u1"))));
        tokenStored = true;
        return true;
    }
    ~FrontedDemo() {
        if (tokenStored) run(plat::KeychainStore().remove(QStringLiteral("token")));
    }
};

}  // namespace testenv
