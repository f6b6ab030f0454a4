#pragma once
// The open-file dialog of the desktop.
#include <QCoroTask>
#include <QStringList>

#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

class PLATFORM_EXPORT FileDialogs : public Facility {
public:
    static constexpr const char *kName = "file_dialogs";
    // Several existing files of any type; yields their local paths in the dialog's order,
    // nothing when cancelled. Throws PlatformError when no dialog can be shown.
    virtual QCoro::Task<QStringList> openFiles(QString title) = 0;
};

// Qt Quick's own file dialog in a window of its own.
class PLATFORM_EXPORT QuickFileDialogs : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(QString title) override;
};

}  // namespace plat
