// The desktop's share facility: a text goes to the clipboard; a file is saved into the folder
// the user picks, and never over a file of the same name that is already there.
#include <QtTest>
#include <QClipboard>
#include <QGuiApplication>

#include "platform/platform.h"
#include "platform/share.h"
#include "support/fakes.h"
#include "support/testenv.h"

using testenv::run;

class TstDesktopShare : public QObject {
    Q_OBJECT
    std::shared_ptr<fakes::FileDialogs> dialogs;

    static void write(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QByteArray read(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private slots:
    void init() {
        dialogs = std::make_shared<fakes::FileDialogs>();
        plat::Platform::i().install<plat::FileDialogs>(dialogs);
    }
    void cleanup() { plat::Platform::i().uninstall<plat::FileDialogs>(); }

    void textGoesToTheClipboard() {
        plat::DesktopShareSheet sheet;
        QVERIFY(run(sheet.shareText("# Weekly sync", "Weekly sync", {})).copied);
        QCOMPARE(QGuiApplication::clipboard()->text(), "# Weekly sync");
    }

    void savedFilesNeverReplaceTheUsersOwn() {
        QTemporaryDir exports, folder;
        const QString exported = exports.filePath("Weekly sync.pdf");
        write(exported, "%PDF export");
        write(folder.filePath("Weekly sync.pdf"), "the user's own");
        dialogs->folder = folder.path();
        plat::DesktopShareSheet sheet;
        QStringList places;
        for (int i = 0; i < 2; ++i)
            places << run(sheet.shareFiles({exported}, "application/pdf", "Weekly sync", {}, "Speichern")).places;
        // The folder dialog says that it saves, in the interface's word: not the session's title.
        QCOMPARE(dialogs->calls, (QStringList{"pickFolder Speichern / Speichern", "pickFolder Speichern / Speichern"}));
        QCOMPARE(places, (QStringList{folder.filePath("Weekly sync (2).pdf"), folder.filePath("Weekly sync (3).pdf")}));
        QCOMPARE(read(folder.filePath("Weekly sync.pdf")), "the user's own");
        QCOMPARE(read(places[0]), "%PDF export");
        QCOMPARE(read(places[1]), "%PDF export");
    }
};

QTEST_MAIN(TstDesktopShare)
#include "tst_desktopshare.moc"
