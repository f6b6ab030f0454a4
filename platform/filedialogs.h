#pragma once
// Choosing files and folders. On Linux the desktop portal's file chooser
// (org.freedesktop.portal.FileChooser) where the desktop runs one, else Qt Widgets' file
// dialog in the application's colours; on Windows Qt Quick's dialogs (the system's own there).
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

// What a dialog is for. Where the application draws the dialog itself, it opens in the folder
// last chosen for the same purpose (kept across runs) and offers the filters; the desktop's
// own choosers keep their own ways.
// Where a dialog opens when it has nothing better: the user's documents folder, else the home
// folder (not the working folder the program happened to be started in).
PLATFORM_EXPORT QString defaultDialogFolder();

struct FileChoice {
    QString purpose;      // names the remembered folder: "recording", "document", "export"
    QStringList filters;  // name filters, "Audio and video (*.mp3 *.m4a)"; the first one is chosen
};

class PLATFORM_EXPORT FileDialogs : public Facility {
public:
    static constexpr const char *kName = "file_dialogs";
    // The files chosen (empty when the user closed the dialog). Throws PlatformError when no
    // dialog can be shown.
    virtual QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple, FileChoice choice = {}) = 0;
    // The folder chosen, or nothing when the user closed the dialog; acceptLabel names the
    // dialog's button (the system's word when empty). Where the dialog browses folders, the
    // folder chosen is the one shown, not a subfolder merely highlighted in it. Throws like
    // openFiles.
    virtual QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel,
                                                           FileChoice choice = {}) = 0;
    // Closes the dialogs of this facility that other programs show beside the application's
    // window, and drops their answers: the waiting calls end as if the user had closed them.
    // For the app lock: nothing chosen there while the window is locked is acted on.
    virtual void closeOpen() {}

    // The interface's brightness, for the dialogs the application draws itself.
    static void setDarkAppearance(bool dark);
    static bool darkAppearance();
};

class PLATFORM_EXPORT PortalFileDialogs : public FileDialogs {
public:
    QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple, FileChoice choice = {}) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel, FileChoice choice = {}) override;
    // Asks the portal to close each open request (its Request.Close) and ignores what it
    // answers afterwards.
    void closeOpen() override;

    using Open = QList<QPointer<QObject>>;

private:
    std::shared_ptr<Open> m_open = std::make_shared<Open>();
};

// Qt Quick's own dialogs: the system's dialogs on Windows.
class PLATFORM_EXPORT QuickFileDialogs : public FileDialogs {
public:
    QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple, FileChoice choice = {}) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel, FileChoice choice = {}) override;
};

#ifndef Q_OS_WIN
// Qt Widgets' file dialog (needs a QApplication), in a window of its own beside the
// application's: the interface's colours, Qt's texts in the interface language, several
// files at once, a typed path, the filters, the last folder per purpose. It never blocks the
// event loop: the call waits for the dialog's answer.
class PLATFORM_EXPORT WidgetFileDialogs : public FileDialogs {
public:
    WidgetFileDialogs();
    ~WidgetFileDialogs() override;
    QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple, FileChoice choice = {}) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel, FileChoice choice = {}) override;
    // Closes the open dialog as a click on Cancel would.
    void closeOpen() override;
    // Whether this program can show it (its application object is a QApplication).
    static bool available();
    // The key-value store's key of a purpose's remembered folder.
    static QString folderKey(const QString &purpose);

    using Open = QList<QPointer<QObject>>;

private:
    std::shared_ptr<Open> m_open = std::make_shared<Open>();
};
#endif

// The portal's chooser; when no portal answers, Qt Widgets' dialog where the program can show
// it, else Qt Quick's.
class PLATFORM_EXPORT DesktopFileDialogs : public FileDialogs {
public:
    QCoro::Task<QList<PickedFile>> openFiles(QString title, bool multiple, FileChoice choice = {}) override;
    QCoro::Task<std::optional<QString>> pickFolder(QString title, QString acceptLabel, FileChoice choice = {}) override;
    void closeOpen() override;

private:
    PortalFileDialogs m_portal;
    QuickFileDialogs m_quick;
#ifndef Q_OS_WIN
    WidgetFileDialogs m_widgets;
#endif
};

}  // namespace plat
