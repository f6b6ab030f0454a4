// The file dialog the client draws where no desktop portal answers (Qt Widgets' one, the
// test's bus has no portal), driven as a user drives it: it saves into the folder it shows,
// picks two files with Ctrl+click, offers the recording types first and every file after
// them, opens where the last choice of the same purpose was made (also after a restart), is
// dark in the dark theme, names its icon buttons and speaks the interface's language.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTranslator>
#include <QLibraryInfo>
#include <QtTest>

#include "platform/filedialogs.h"
#include "platform/kvstore.h"
#include "platform/platform.h"
#include "support/testenv.h"

using testenv::run;

namespace {
void touch(const QString &path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

double luminance(QColor c) {
    const auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}
}  // namespace

class TstWidgetFileDialogs : public QObject {
    Q_OBJECT
    QTemporaryDir config;

    // The dialog once it shows and its list has read the folder.
    static QFileDialog *shown() {
        QFileDialog *found = nullptr;
        const bool up = QTest::qWaitFor([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible()) found = d;
            return found != nullptr;
        }, 5000);
        return up ? found : nullptr;
    }
    static QAbstractItemView *list(QFileDialog *d) { return d->findChild<QAbstractItemView *>("listView"); }
    // The names the list shows, once it shows `expected` of them.
    static QStringList rows(QFileDialog *d, int expected) {
        QStringList names;
        (void)QTest::qWaitFor([&] {
            names.clear();
            QAbstractItemView *v = list(d);
            for (int r = 0; r < v->model()->rowCount(v->rootIndex()); ++r)
                names << v->model()->index(r, 0, v->rootIndex()).data().toString();
            return names.size() == expected;
        }, 5000);
        names.sort();
        return names;
    }
    static QModelIndex row(QFileDialog *d, const QString &name) {
        QAbstractItemView *v = list(d);
        for (int r = 0; r < v->model()->rowCount(v->rootIndex()); ++r) {
            const QModelIndex i = v->model()->index(r, 0, v->rootIndex());
            if (i.data().toString() == name) return i;
        }
        return {};
    }
    static void clickRow(QFileDialog *d, const QString &name, Qt::KeyboardModifiers mods = {}) {
        QAbstractItemView *v = list(d);
        const QModelIndex i = row(d, name);
        QVERIFY2(i.isValid(), qPrintable(name));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, v->visualRect(i).center());
    }
    static QPushButton *acceptButton(QFileDialog *d) {
        return d->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Open);
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        plat::Platform::i().kv().reload();
        QVERIFY(plat::WidgetFileDialogs::available());
    }
    void cleanup() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<QFileDialog *>(w)) d->reject();
        plat::FileDialogs::setDarkAppearance(false);
    }

    // Opened on a folder with nothing selected, Save is there, reachable by Tab and saves
    // into that folder; inside a subfolder it saves there. The next dialog of the purpose,
    // after a restart too, opens where the last one saved.
    void savesIntoTheFolderShownAndRemembersIt() {
        QTemporaryDir home;
        QVERIFY(QDir(home.path()).mkpath("Reports/2025"));
        plat::Platform::i().kv().setString(plat::WidgetFileDialogs::folderKey("export"), home.path());
        {
            plat::DesktopFileDialogs dialogs;
            auto task = dialogs.pickFolder("Speichern", "Speichern", {"export", {}});
            QFileDialog *d = shown();
            QVERIFY(d);
            QCOMPARE(QDir(d->directory()).absolutePath(), QDir(home.path()).absolutePath());
            QPushButton *save = acceptButton(d);
            QVERIFY(save);
            QCOMPARE(save->text(), "Speichern");
            QVERIFY(save->isEnabled());
            QVERIFY(save->focusPolicy() & Qt::TabFocus);
            QCOMPARE(rows(d, 1), QStringList{"Reports"});
            // Into the subfolder: picked in the list, Enter goes there.
            clickRow(d, "Reports");
            QTest::keyClick(list(d), Qt::Key_Return);
            QTRY_COMPARE(QDir(d->directory()).absolutePath(), QDir(home.filePath("Reports")).absolutePath());
            QCOMPARE(rows(d, 1), QStringList{"2025"});
            QTRY_VERIFY(save->isEnabled());
            QTest::mouseClick(save, Qt::LeftButton);
            const std::optional<QString> folder = run(std::move(task));
            QVERIFY(folder);
            QCOMPARE(QDir(*folder).absolutePath(), QDir(home.filePath("Reports")).absolutePath());
        }
        // A restart: the store is read from its file anew.
        plat::Platform::i().kv().reload();
        plat::DesktopFileDialogs dialogs;
        auto task = dialogs.pickFolder("Save", "Save", {"export", {}});
        QFileDialog *d = shown();
        QVERIFY(d);
        QCOMPARE(QDir(d->directory()).absolutePath(), QDir(home.filePath("Reports")).absolutePath());
        // A path typed into the name field goes there.
        auto *name = d->findChild<QLineEdit *>("fileNameEdit");
        QVERIFY(name);
        name->setFocus();
        QTest::keyClicks(name, "2025");
        QTest::keyClick(name, Qt::Key_Return);
        const std::optional<QString> typed = run(std::move(task));
        QVERIFY(typed);
        QCOMPARE(QDir(*typed).absolutePath(), QDir(home.filePath("Reports/2025")).absolutePath());
    }

    // Ctrl+click picks a second file beside the first; the recordings' filter hides the
    // picture until "All files" is chosen; the dialog remembers the recordings' folder only.
    void picksTwoFilesThroughTheFilter() {
        QTemporaryDir folder;
        for (const char *n : {"talk.mp3", "notes.M4A", "slide.png"}) touch(folder.filePath(n));
        plat::Platform::i().kv().setString(plat::WidgetFileDialogs::folderKey("recording"), folder.path());
        plat::DesktopFileDialogs dialogs;
        auto task = dialogs.openFiles("Upload audio", true,
                                      {"recording", {"Audio and video (*.mp3 *.m4a *.MP3 *.M4A)"}});
        QFileDialog *d = shown();
        QVERIFY(d);
        auto *filters = d->findChild<QComboBox *>("fileTypeCombo");
        QVERIFY(filters);
        QCOMPARE(filters->count(), 2);
        QCOMPARE(filters->itemText(0), "Audio and video");
        QCOMPARE(filters->currentIndex(), 0);
        QCOMPARE(rows(d, 2), (QStringList{"notes.M4A", "talk.mp3"}));
        // Chosen as the keyboard chooses it.
        QTest::keyClick(filters, Qt::Key_Down);
        QCOMPARE(rows(d, 3), (QStringList{"notes.M4A", "slide.png", "talk.mp3"}));
        QTest::keyClick(filters, Qt::Key_Up);
        QCOMPARE(rows(d, 2), (QStringList{"notes.M4A", "talk.mp3"}));
        clickRow(d, "talk.mp3");
        clickRow(d, "notes.M4A", Qt::ControlModifier);
        QPushButton *open = acceptButton(d);
        QTRY_VERIFY(open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        const QList<plat::PickedFile> picked = run(std::move(task));
        QStringList names;
        for (const auto &f : picked) {
            names << f.name;
            QCOMPARE(f.path, folder.filePath(f.name));
        }
        names.sort();
        QCOMPARE(names, (QStringList{"notes.M4A", "talk.mp3"}));
        QCOMPARE(plat::Platform::i().kv().string(plat::WidgetFileDialogs::folderKey("recording")).value_or(""),
                 QDir(folder.path()).absolutePath());
    }

    // Cancel, and the lock closing it, choose nothing.
    void cancelledOrClosedChoosesNothing() {
        plat::DesktopFileDialogs dialogs;
        auto task = dialogs.openFiles("Upload audio", true, {"recording", {}});
        QFileDialog *d = shown();
        QVERIFY(d);
        dialogs.closeOpen();
        QVERIFY(run(std::move(task)).isEmpty());
        auto again = dialogs.openFiles("Upload audio", true, {"recording", {}});
        d = shown();
        QVERIFY(d);
        QTest::keyClick(d, Qt::Key_Escape);
        QVERIFY(run(std::move(again)).isEmpty());
    }

    // Dark in the dark theme, light in the light one; icon buttons and rows have names.
    void themedAndNamed_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void themedAndNamed() {
        QFETCH(bool, dark);
        QTemporaryDir folder;
        touch(folder.filePath("talk.mp3"));
        plat::Platform::i().kv().setString(plat::WidgetFileDialogs::folderKey("document"), folder.path());
        plat::FileDialogs::setDarkAppearance(dark);
        plat::DesktopFileDialogs dialogs;
        auto task = dialogs.openFiles("Add files", true, {"document", {}});
        QFileDialog *d = shown();
        QVERIFY(d);
        QCOMPARE(rows(d, 1), QStringList{"talk.mp3"});
        QVERIFY(QTest::qWaitForWindowExposed(d));
        const QImage picture = d->grab().toImage();
        const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        const QColor window = picture.pixelColor(picture.width() / 2, picture.height() - 3);
        if (dark) {
            QVERIFY2(luminance(middle) < 0.05, qPrintable(middle.name()));
            QVERIFY2(luminance(window) < 0.05, qPrintable(window.name()));
        } else {
            QVERIFY2(luminance(middle) > 0.8, qPrintable(middle.name()));
        }
        auto *up = d->findChild<QToolButton *>("toParentButton");
        QVERIFY(up);
        QVERIFY(!QAccessible::queryAccessibleInterface(up)->text(QAccessible::Name).isEmpty());
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list(d));
        QVERIFY(view);
        QStringList names;
        for (int i = 0; i < view->childCount(); ++i) names << view->child(i)->text(QAccessible::Name);
        QVERIFY2(names.contains("talk.mp3"), qPrintable(names.join(", ")));
        d->reject();
        QVERIFY(run(std::move(task)).isEmpty());
    }

    // Qt's own texts in the interface language (German here).
    void qtsOwnTexts() {
        QTranslator german;
        QVERIFY(german.load(QLocale(QLocale::German), "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
        QCoreApplication::installTranslator(&german);
        const auto away = qScopeGuard([&] { QCoreApplication::removeTranslator(&german); });
        plat::DesktopFileDialogs dialogs;
        auto task = dialogs.openFiles("Dateien", true, {"document", {}});
        QFileDialog *d = shown();
        QVERIFY(d);
        auto *filters = d->findChild<QComboBox *>("fileTypeCombo");
        QCOMPARE(filters->itemText(0), "Alle Dateien");
        QCOMPARE(acceptButton(d)->text(), "&Öffnen");
        d->reject();
        QVERIFY(run(std::move(task)).isEmpty());
    }
};

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    TstWidgetFileDialogs test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_widgetfiledialogs.moc"
