#pragma once
// Handing text or files to another program. Desktops have no share sheet, so on Linux a text
// goes to the clipboard and a file is saved into a folder the user picks (or, when no folder
// dialog can be shown, opened with its default program).
#include <QCoroTask>
#include <QRect>
#include <QString>
#include <QStringList>

#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

// What became of what was shared, so the user can be told.
struct Shared {
    bool copied = false;  // the text is on the clipboard
    QStringList places;   // where the files are now; empty when the user closed the dialog
};

class PLATFORM_EXPORT ShareSheet : public Facility {
public:
    static constexpr const char *kName = "share_sheet";
    // origin: where the sheet is anchored on screen; empty when unknown. saveLabel: the
    // interface's word for saving, for the title and button of a dialog that saves the files.
    virtual QCoro::Task<Shared> shareText(QString text, QString subject, QRect origin) = 0;
    virtual QCoro::Task<Shared> shareFiles(QStringList paths, QString mimeType, QString subject, QRect origin,
                                           QString saveLabel) = 0;
};

// A file saved into a folder that already holds one of its name never replaces it: the copy
// becomes "Name (2).pdf", "Name (3).pdf", ...
class PLATFORM_EXPORT DesktopShareSheet : public ShareSheet {
public:
    QCoro::Task<Shared> shareText(QString text, QString subject, QRect origin) override;
    QCoro::Task<Shared> shareFiles(QStringList paths, QString mimeType, QString subject, QRect origin,
                                   QString saveLabel) override;
    // Writes the bytes of `source` to a new file named after it in `folder`; its path.
    static QString saveCopy(const QString &source, const QString &folder);
};

}  // namespace plat
