#include "app/home/shellstate.h"

#include "app/documents/filesintent.h"

ShellState::ShellState(QObject *parent) : QObject(parent) {
    // A request for the files tab shows that tab; the tab itself takes and clears it, so
    // no reload is counted here.
    connect(&FilesIntent::i(), &FilesIntent::changed, this, [this] {
        if (FilesIntent::i().pending()) select(kFilesTab);
    });
}

void ShellState::go(int index) {
    if (index < 0 || index > kSettingsTab) return;
    if (index < kSettingsTab) {
        ++m_counters[index];
        emit refreshChanged();
    }
    select(index);
}

void ShellState::select(int index) {
    if (index == m_current) return;
    m_current = index;
    emit currentChanged();
}
