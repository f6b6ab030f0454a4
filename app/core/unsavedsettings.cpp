#include "app/core/unsavedsettings.h"

#include "app/core/i18n.h"
#include "app/core/toast.h"
#include "platform/platform.h"

namespace {
struct State {
    bool ready = false;
    bool pending = false;
    // The file the user was told about: once per file, so a run says it once.
    QString toldFor;
};
State &state() {
    static State s;
    return s;
}

void show() {
    state().pending = false;
    Toast::i().show(tx(QStringLiteral("settings_unsaved")), true);
}

void report() {
    auto &s = state();
    const QString file = plat::Platform::i().kv().fileName();
    if (s.toldFor == file) return;
    s.toldFor = file;
    if (s.ready)
        show();
    else
        s.pending = true;
}
}  // namespace

namespace UnsavedSettings {

void watch() {
    auto &kv = plat::Platform::i().kv();
    kv.onWriteFailed = [] { report(); };
    if (!kv.writable()) report();
}

void interfaceReady() {
    state().ready = true;
    if (state().pending) show();
}

}  // namespace UnsavedSettings
