#pragma once
#include <QUrl>

// Hands a web address to the desktop's browser, not waited for. When none takes it (no
// browser, no handler, the launcher failed), an error notice says so in the window: the user
// pressed something and must see why nothing opened.
void openInBrowser(const QUrl &url);
