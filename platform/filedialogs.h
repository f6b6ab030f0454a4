#pragma once
// Choosing files and folders. On Linux the desktop portal's file chooser
// (org.freedesktop.portal.FileChooser) where the desktop runs one, else Qt Quick's own dialog
// drawn over the application's window.
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <optional>

#include "platform/export.h"
#include "platform/facilities.h"

namespace plat {

struct PickedFile {
    QString name;  // the file's name as the user sees it
    QString path;  // its local path; empty when the file is not on this machine
};

class PLATFORM_EXPORT FileDialogs : public Facility {
public:
    static constexpr const char *kName = "file_dialogs";
    // The files chosen (empty when the user closed the dialog). Throws PlatformError when no
    // dialog can be shown.
    virtual QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple) = 0;
    // The folder chosen, or nothing when the user closed the dialog; acceptLabel names the
    // dialog's button (the system's word when empty). Where the dialog browses folders, the
    // folder chosen is the one shown, not a subfolder merely highlighted in it. Throws like
    // openFiles.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) = 0;
    // Closes the dialogs of this facility that other programs show beside the application's
    // window, and drops their answers: the waiting calls end as if the user had closed them.
    // For the app lock: nothing chosen there while the window is locked is acted on.
    virtual void closeOpen() {}
};

class PLATFORM_EXPORT PortalFileDialogs : public FileDialogs {
public:
    QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) override;
    // Asks the portal to close each open request (its Request.Close) and ignores what it
    // answers afterwards.
    void closeOpen() override;

    using Open = QList<QPointer<QObject>>;

private:
    std::shared_ptr<Open> m_open = std::make_shared<Open>();
};

// Qt Quick's own dialogs, drawn inside the application's window.
class PLATFORM_EXPORT QuickFileDialogs : public FileDialogs {
public:
    QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) override;
};

// The portal's chooser, and Qt Quick's dialog when no portal answers.
class PLATFORM_EXPORT DesktopFileDialogs : public FileDialogs {
public:
    QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel) override;
    void closeOpen() override { m_portal.closeOpen(); }

private:
    PortalFileDialogs m_portal;
    QuickFileDialogs m_quick;
};

}  // namespace plat
