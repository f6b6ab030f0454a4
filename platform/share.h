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

class PLATFORM_EXPORT ShareSheet : public Facility {
public:
    static constexpr const char *kName = "share_sheet";
    // origin: where the sheet is anchored on screen; empty when unknown.
    virtual QCoro::Task<> shareText(QString text, QString subject, QRect origin) = 0;
    virtual QCoro::Task<> shareFiles(QStringList paths, QString mimeType, QString subject, QRect origin) = 0;
};

class PLATFORM_EXPORT DesktopShareSheet : public ShareSheet {
public:
    QCoro::Task<> shareText(QString text, QString subject, QRect origin) override;
    QCoro::Task<> shareFiles(QStringList paths, QString mimeType, QString subject, QRect origin) override;
};

}  // namespace plat
