/*
 * Shows Qt's own widget file dialogs on desktops other than Windows, instead of native ones. Each
 * dialog uses the interface palette, is sized to the screen and is tied to the application's
 * window. openFiles and pickFolder both go through choose. choose builds the dialog, lists it in
 * the shared open list so closeOpen can reject it, and awaits finished. It then stores the chosen
 * folder in the key-value store under a per-purpose key, which firstFolder reads back next time.
 * LocalDates rewrites the modified-date column in the interface locale's short form.
 */
#include "platform/filedialogs.h"

#ifndef Q_OS_WIN
#include <QAbstractButton>
#include <QApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QPalette>
#include <QScopeGuard>
#include <QScreen>
#include <QTreeView>
#include <QWindow>
#include <memory>

#include "platform/kvstore.h"
#include "platform/platform.h"

namespace plat {
namespace {

// The "modified" column in the interface language's short form; the file system model writes
// the system locale's, which on a C locale is the US form whatever the interface speaks.
class LocalDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override {
        // Column 3 is the file system model's modified date. The proxy is an identity proxy, so
        // mapToSource reaches the same row.
        if (role == Qt::DisplayRole && index.column() == 3)
            if (auto *files = qobject_cast<QFileSystemModel *>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

// The interface's colours by role, as the widgets' palette.
QPalette palette(bool dark) {
    // Each colour is given as a dark value and a light value, and the flag picks one.
    const auto rgb = [dark](QRgb d, QRgb l) { return QColor::fromRgb(dark ? d : l); };
    const QColor page = rgb(0x0f1513, 0xf3f5f4), surface = rgb(0x161e1b, 0xffffff), text = rgb(0xe5ece9, 0x16211d),
                 muted = rgb(0x95a39e, 0x5d6b66), accent = rgb(0x4fc2a9, 0x0e6b5c), onAccent = rgb(0x0b1512, 0xffffff),
                 sunk = rgb(0x1d2723, 0xeaeeec), line = rgb(0x2a3632, 0xd9dfdc);
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Only the disabled group differs, with muted text and a line-coloured highlight. Active
        // and inactive share every colour, so a dialog that loses focus looks unchanged.
        const bool off = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, page);
        p.setColor(group, QPalette::WindowText, off ? muted : text);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, sunk);
        p.setColor(group, QPalette::Text, off ? muted : text);
        p.setColor(group, QPalette::Button, sunk);
        p.setColor(group, QPalette::ButtonText, off ? muted : text);
        p.setColor(group, QPalette::BrightText, onAccent);
        p.setColor(group, QPalette::PlaceholderText, muted);
        p.setColor(group, QPalette::Highlight, off ? line : accent);
        p.setColor(group, QPalette::HighlightedText, off ? muted : onAccent);
        p.setColor(group, QPalette::ToolTipBase, surface);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, accent);
        // The bevel roles are derived from line: lighter in dark mode, and darker(130) or
        // darker(160) in light mode.
        p.setColor(group, QPalette::Light, dark ? line.lighter(140) : surface);
        p.setColor(group, QPalette::Midlight, dark ? line.lighter(120) : sunk);
        p.setColor(group, QPalette::Mid, line);
        p.setColor(group, QPalette::Dark, dark ? page : line.darker(130));
        p.setColor(group, QPalette::Shadow, dark ? QColor(Qt::black) : line.darker(160));
    }
    return p;
}

// The application's window the dialog belongs to.
QWindow *hostWindow() {
    // The focused window wins. Otherwise the last visible top-level window without a transient
    // parent is used, which skips other dialogs; the result is null when none is visible.
    if (QWindow *w = QGuiApplication::focusWindow()) return w;
    QWindow *found = nullptr;
    for (QWindow *w : QGuiApplication::topLevelWindows())
        if (w->isVisible() && !w->transientParent()) found = w;
    return found;
}

// The folder remembered for the purpose when it is still there, else the usual start.
QString firstFolder(const QString &purpose) {
    // An empty purpose never uses a remembered folder. A remembered folder that was deleted, or is
    // no longer a directory, falls back to defaultDialogFolder().
    if (!purpose.isEmpty())
        if (const auto kept = Platform::i().kv().string(WidgetFileDialogs::folderKey(purpose)))
            if (QFileInfo(*kept).isDir()) return *kept;
    return defaultDialogFolder();
}

// Shows the dialog and yields what it chose; nothing when it was cancelled or closed.
QCoro::Task<std::optional<QStringList>> choose(QString title, QFileDialog::FileMode mode, QString acceptLabel,
                                               FileChoice choice, std::shared_ptr<WidgetFileDialogs::Open> open) {
    // Without a widget parent the dialog is owned by the unique_ptr and destroyed when choose
    // ends; the window link comes from the transient parent below.
    auto dialog = std::make_unique<QFileDialog>(nullptr, title);
    // The palette, the proxy model and the child-widget tweaks below all act on Qt's own dialog
    // widgets.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(mode);
    if (mode == QFileDialog::Directory) {
        dialog->setOption(QFileDialog::ShowDirsOnly);
    } else {
        // The named filter first (its patterns in the name would fill the box), then every file.
        dialog->setOption(QFileDialog::HideNameFilterDetails);
        // Filters {"PDF (*.pdf)"} become PDF followed by All Files, with PDF selected; with no
        // filters, All Files alone is selected.
        QStringList filters = choice.filters;
        filters << QFileDialog::tr("All Files (*)");
        dialog->setNameFilters(filters);
        dialog->selectNameFilter(filters.first());
    }
    if (!acceptLabel.isEmpty()) dialog->setLabelText(QFileDialog::Accept, acceptLabel);
    // The proxy is a child of the dialog and is destroyed with it.
    dialog->setProxyModel(new LocalDates(dialog.get()));
    dialog->setPalette(palette(FileDialogs::darkAppearance()));
    dialog->setDirectory(firstFolder(choice.purpose));
    // Icon-only buttons (up, back, new folder, views) are named by their tool tips.
    for (QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->accessibleName().isEmpty() && b->text().isEmpty() && !b->toolTip().isEmpty())
            b->setAccessibleName(b->toolTip());
    // The name takes the room the size, type and date leave it: those stay whole.
    if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // Columns 0 to 3 are name, size, type and date; only the name stretches.
        details->header()->setStretchLastSection(false);
        details->header()->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < 4; ++column)
            details->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog->setWindowModality(Qt::ApplicationModal);
    QWindow *host = hostWindow();
    const QScreen *screen = host ? host->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The dialog is at most 820 by 580 and shrinks on small screens: an available 800 by 600 gives
    // 720 by 510.
    dialog->resize(std::min(820, room.width() * 9 / 10), std::min(580, room.height() * 85 / 100));
    // winId() creates the native window now, so that windowHandle() exists for setting the
    // transient parent before show.
    dialog->winId();
    if (host && dialog->windowHandle()) dialog->windowHandle()->setTransientParent(host);

    open->append(dialog.get());
    // The scope guard removes the dialog from the open list on every exit, including when the
    // coroutine is destroyed while waiting.
    const auto forget = qScopeGuard([&] { open->removeAll(dialog.get()); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    // finished fires on accept, on reject or when the window is closed; result() tells which one.
    co_await qCoro(dialog.get(), &QDialog::finished);
    if (dialog->result() != QDialog::Accepted) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty()) co_return std::nullopt;
    // An empty purpose stores nothing.
    if (!choice.purpose.isEmpty()) {
        // A folder chosen is remembered itself; files by the folder they are in.
        const QString folder = mode == QFileDialog::Directory ? chosen.first()
                                                              : QFileInfo(chosen.first()).absolutePath();
        Platform::i().kv().setString(WidgetFileDialogs::folderKey(choice.purpose), folder);
    }
    co_return chosen;
}

}  // namespace

WidgetFileDialogs::WidgetFileDialogs() = default;
WidgetFileDialogs::~WidgetFileDialogs() = default;

// Widget dialogs need a QApplication, so a program with only a QGuiApplication reports them as
// unavailable.
bool WidgetFileDialogs::available() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }

// The purpose export gives the key dialog_folder_export.
QString WidgetFileDialogs::folderKey(const QString &purpose) { return QStringLiteral("dialog_folder_") + purpose; }

QCoro::Task<QList<PickedFile>> WidgetFileDialogs::openFiles(QString title, bool multiple, FileChoice choice) {
    QList<PickedFile> out;
    // A cancel yields an empty list, not an error; each entry pairs the file name with the full
    // path.
    const auto chosen = co_await choose(title, multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile, {},
                                        choice, m_open);
    if (chosen)
        for (const QString &path : *chosen) out.append({QFileInfo(path).fileName(), path});
    co_return out;
}

QCoro::Task<std::optional<QString>> WidgetFileDialogs::pickFolder(QString title, QString acceptLabel, FileChoice choice) {
    const auto chosen = co_await choose(title, QFileDialog::Directory, acceptLabel, choice, m_open);
    // The result is also empty when the chosen entry is not a directory.
    if (!chosen || !QFileInfo(chosen->first()).isDir()) co_return std::nullopt;
    co_return chosen->first();
}

void WidgetFileDialogs::closeOpen() {
    // The list is copied first because rejecting may resume choose, whose guard removes that
    // dialog from the list. An entry whose dialog is gone casts to null and is skipped.
    const Open open = *m_open;
    for (const auto &o : open)
        if (auto *dialog = qobject_cast<QFileDialog *>(o.data())) dialog->reject();
}

}  // namespace plat
#endif
