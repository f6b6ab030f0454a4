// The rules behind the interface kit's controls.
#include <QtTest>
#include <QDirIterator>
#include <QRegularExpression>

#include "app/core/i18n.h"
#include "app/core/kit.h"
#include "app/core/sessionstatus.h"
#include "app/core/textcap.h"
#include "app/core/toast.h"
#include "support/fakes.h"
#include "support/testenv.h"

using testenv::run;

// Tests for the kit's helper functions and the session-status helpers; each `_data` slot supplies
// rows that the slot of the same name without `_data` reads with QFETCH. I18n, Toast and the
// platform store are single instances shared by every test, so tests that change them put them
// back or reset them first.
class TstKit : public QObject {
    Q_OBJECT

private slots:
    // The style's tooltip renders markup and loads the images it names, and tooltips repeat
    // backend names: every tooltip of the interface is the kit's plain-text one.
    void everyTooltipIsTheKits() {
        // Matches a line that uses the style's attached tooltip (for example `ToolTip.text: name`)
        // or that opens a `ToolTip {` element, with or without an `id:`-style prefix. `KitToolTip
        // {` does not match, because `\b` cannot fall between "Kit" and "ToolTip" and the second
        // branch needs "ToolTip" right after the optional prefix.
        static const QRegularExpression styleTip(R"(\bToolTip\s*\.\s*\w+|^\s*(\w+\s*:\s*)?ToolTip\s*\{)");
        QStringList found;
        int files = 0;
        // Walks every .qml file under the app sources, at any depth, starting from the source
        // directory compiled into the test.
        QDirIterator it(QStringLiteral(TOVIMBRA_SOURCE_DIR "/app"), {"*.qml"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // KitToolTip.qml is the one file allowed to use the style's tooltip, since it wraps
            // it.
            if (path.endsWith("/KitToolTip.qml")) continue;
            QFile f(path);
            // A file that cannot be read fails the test instead of being skipped, so no file
            // escapes the scan.
            QVERIFY(f.open(QIODevice::ReadOnly));
            ++files;
            // The file is split on '\n', so a line index i is reported as line i + 1 in the
            // failure text.
            const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
            for (qsizetype i = 0; i < lines.size(); ++i)
                if (styleTip.match(lines[i]).hasMatch())
                    found << QDir(TOVIMBRA_SOURCE_DIR).relativeFilePath(path) + ":" + QString::number(i + 1) + ": " +
                                 lines[i].trimmed();
        }
        // Without this floor, a wrong source path would find no files and the empty-list check
        // below would pass anyway.
        QVERIFY(files > 50);
        QVERIFY2(found.isEmpty(), qPrintable("use KitToolTip:\n" + found.join('\n')));
    }

    void paragraphsForALazyList_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pieces");
        // Both "\n" and "\r\n" end a line, each piece is trimmed, and lines that are blank after
        // trimming give no piece.
        QTest::newRow("lines, blank ones left out") << "One.\n\n  Two.\r\nThree." << QStringList{"One.", "Two.", "Three."};
        QTest::newRow("nothing") << " \n " << QStringList{};
        // kMaxPiece / 5 * 3 copies of the five-character "word " is about three pieces' worth of
        // text; each expected piece is kMaxPiece / 5 words with the trailing blank trimmed off, so
        // the cuts land on blanks.
        const QString word = QString("word ").repeated(Kit::kMaxPiece / 5 * 3);
        QStringList words;
        words << QString("word ").repeated(Kit::kMaxPiece / 5).trimmed() << QString("word ").repeated(Kit::kMaxPiece / 5).trimmed()
              << QString("word ").repeated(Kit::kMaxPiece / 5).trimmed();
        QTest::newRow("a long line cut at blanks") << word << words;
        const QString solid = QString(Kit::kMaxPiece + 10, 'x');
        // With no blank to cut at, the first piece is exactly kMaxPiece units long and the 10 left
        // over form the second.
        QTest::newRow("no blank: cut at the length") << solid << QStringList{QString(Kit::kMaxPiece, 'x'), QString(10, 'x')};
        // Each emoji is two UTF-16 units, and the leading "a" shifts the pairs so that a cut at
        // kMaxPiece would split one. The expected first piece therefore stops one unit short, at
        // kMaxPiece - 1.
        const QString pairs = "a" + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(Kit::kMaxPiece / 2 + 1);
        QTest::newRow("a surrogate pair stays whole")
            << pairs << QStringList{pairs.left(Kit::kMaxPiece - 1), pairs.mid(Kit::kMaxPiece - 1)};
        const QString acute(QChar(0x0301));
        // 1500 combining acute accents stacked on one "e" are cut down to kMaxMarks. The rest of
        // the line is kept, and the newline still starts a new piece.
        QTest::newRow("a stack of marks capped") << "Summary e" + acute.repeated(1500) + " end.\nNext."
                                                 << QStringList{"Summary e" + acute.repeated(kMaxMarks) + " end.", "Next."};
    }
    void paragraphsForALazyList() {
        QFETCH(QString, text);
        QFETCH(QStringList, pieces);
        QCOMPARE(Kit::paragraphs(text), pieces);
    }

    // One line rule for every script: Thai keeps the room of its marks, Latin and CJK get
    // their own tighter boxes, and a wanted multiple of the size wins only where it is larger.
    void lineBoxByScript_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("box");
        // At size 14 with no factor, Latin text gets 19. In the next row, 14 × 1.5 = 21 is larger
        // than 19, so the factor wins.
        QTest::newRow("latin") << "Sign in with browser" << 0.0 << 19.0;
        QTest::newRow("latin body copy") << "Record your meetings" << 1.5 << 21.0;
        QTest::newRow("thai") << QString::fromUtf8("เข้าสู่ระบบ") << 0.0 << 24.0;
        // For Thai, 14 × 1.5 = 21 is below Thai's 24, so the script's box stays.
        QTest::newRow("thai body copy") << QString::fromUtf8("บันทึกการประชุม") << 1.5 << 24.0;
        // A single Thai character is enough for the Thai box, even in mostly Latin text.
        QTest::newRow("thai among latin") << QString::fromUtf8("ไทย (Thai)") << 0.0 << 24.0;
        QTest::newRow("japanese") << QString::fromUtf8("ログイン") << 0.0 << 21.0;
        QTest::newRow("chinese") << QString::fromUtf8("登录") << 0.0 << 21.0;
        // Accented Latin letters such as "ü" stay in the Latin box.
        QTest::newRow("german") << QString::fromUtf8("Zusammenfassungen für Besprechungen") << 0.0 << 19.0;
    }
    void lineBoxByScript() {
        QFETCH(QString, text);
        QFETCH(double, factor);
        QFETCH(double, box);
        QCOMPARE(Kit::lineBox(14, text, factor), box);
    }

    // QtTest runs initTestCase before every other test slot, whatever the declaration order. It
    // installs fake credentials, resets the app, and switches to English, which the label checks
    // in the later tests depend on.
    void initTestCase() {
        plat::Platform::i().setCredentials(std::make_shared<fakes::Credentials>());
        testenv::resetApp();
        run(I18n::instance().setLang("en"));
    }

    void jobProgress_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<double>("progress");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("indeterminate");
        // While transcribing, progress below 10 shows the preparing text with no figure. 9.99 is
        // still below the threshold, and 10 is the first value that shows a percentage.
        QTest::newRow("transcribing 9 prepares") << "TRANSCRIBING" << 9.0 << "Preparing the transcript…" << true;
        QTest::newRow("transcribing 9.99 prepares") << "TRANSCRIBING" << 9.99 << "Preparing the transcript…" << true;
        QTest::newRow("transcribing 10") << "TRANSCRIBING" << 10.0 << "Transcribing · 10%" << false;
        // 42.5 rounds half up to 43.
        QTest::newRow("transcribing rounds half up") << "TRANSCRIBING" << 42.5 << "Transcribing · 43%" << false;
        QTest::newRow("queued has no figure") << "QUEUED" << 0.0 << "Waiting in line…" << true;
        // Queued shows the waiting text and stays indeterminate whatever progress is passed in.
        QTest::newRow("queued at 50 still waits") << "QUEUED" << 50.0 << "Waiting in line…" << true;
        // Summarizing has no threshold, so even 3 shows a figure.
        QTest::newRow("summarizing low is determinate") << "SUMMARIZING" << 3.0 << "Summarizing · 3%" << false;
        QTest::newRow("summarizing rounds") << "SUMMARIZING" << 87.6 << "Summarizing · 88%" << false;
        QTest::newRow("done") << "DONE" << 100.0 << "Finished · 100%" << false;
        // An unknown status falls back to the key "wait_" + status, still followed by the rounded
        // figure.
        QTest::newRow("unknown status shows its key") << "PAUSED" << 20.0 << "wait_PAUSED · 20%" << false;
    }
    void jobProgress() {
        QFETCH(QString, status);
        QFETCH(double, progress);
        QFETCH(QString, label);
        QFETCH(bool, indeterminate);
        QCOMPARE(Kit::jobProgressLabel(status, progress), label);
        QCOMPARE(Kit::jobIndeterminate(status, progress), indeterminate);
    }

    // The session statuses as the pages read them: "processing" is the three steps the backend
    // works through, "active" adds the recording; anything else is none of them.
    void sessionStatusWords_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("is");  // the words that hold: n(ew) r(ecording) q(ueued) t(ranscribing) p(rocessing) d(one) f(ailed) a(ctive)
        QTest::newRow("new") << "NEW" << "n";
        // The cases are disjoint except "processing" and "active": queued, transcribing and
        // summarizing are processing; those three plus recording are active. NEW, DONE and FAILED
        // are neither.
        QTest::newRow("recording") << "RECORDING" << "ra";
        QTest::newRow("queued") << "QUEUED" << "qpa";
        QTest::newRow("transcribing") << "TRANSCRIBING" << "tpa";
        QTest::newRow("summarizing") << "SUMMARIZING" << "pa";
        QTest::newRow("done") << "DONE" << "d";
        QTest::newRow("failed") << "FAILED" << "f";
        QTest::newRow("unknown") << "ARCHIVED" << "";
        // Matching is case-sensitive: "done" is not DONE.
        QTest::newRow("lower case is not the word") << "done" << "";
        QTest::newRow("none") << "" << "";
    }
    void sessionStatusWords() {
        QFETCH(QString, status);
        QFETCH(QString, is);
        QString got;
        if (SessionStatus::isNew(status)) got += 'n';
        if (SessionStatus::isRecording(status)) got += 'r';
        if (SessionStatus::isQueued(status)) got += 'q';
        if (SessionStatus::isTranscribing(status)) got += 't';
        if (SessionStatus::isProcessing(status)) got += 'p';
        if (SessionStatus::isDone(status)) got += 'd';
        if (SessionStatus::isFailed(status)) got += 'f';
        if (SessionStatus::isActive(status)) got += 'a';
        QCOMPARE(got, is);
        // Read from a record: the status member, and nothing from what is not a record.
        QCOMPARE(SessionStatus::of(QVariantMap{{"status", status}}), status);
        // A list is not a record, so it yields an empty string even though it holds the status.
        QCOMPARE(SessionStatus::of(QVariantList{status}), QString());
        // A non-text status member is turned into text, so 5 reads as "5".
        QCOMPARE(SessionStatus::of(QVariantMap{{"status", 5}}), QString("5"));
    }
    void liveSource_data() {
        QTest::addColumn<QVariant>("source");
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << QVariant("LIVE") << true;
        QTest::newRow("upload") << QVariant("UPLOAD") << false;
        QTest::newRow("absent") << QVariant() << false;
        // Only a plain "LIVE" value counts; the same text inside a list does not, and an absent
        // value is not live.
        QTest::newRow("not text") << QVariant(QVariantList{"LIVE"}) << false;
    }
    void liveSource() {
        QFETCH(QVariant, source);
        QFETCH(bool, live);
        QCOMPARE(SessionStatus::isLive(source), live);
    }

    void statusBadge_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("tone");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("label");
        // Each status maps to a tone, an icon name and a translated label, read from the returned
        // map's "tone", "icon" and "label" entries.
        QTest::newRow("done") << "DONE" << "accent" << "check_circle" << "Done";
        QTest::newRow("recording") << "RECORDING" << "live" << "dot" << "Recording";
        QTest::newRow("failed") << "FAILED" << "live" << "error_outline" << "Failed";
        QTest::newRow("queued") << "QUEUED" << "muted" << "schedule" << "Queued";
        QTest::newRow("new") << "NEW" << "muted" << "mic_off" << "New";
        QTest::newRow("transcribing") << "TRANSCRIBING" << "info" << "autorenew" << "Transcribing";
        QTest::newRow("summarizing") << "SUMMARIZING" << "info" << "autorenew" << "Summarizing";
        // An unlisted status gets the same tone and icon as the in-progress statuses, and its
        // label falls back to the key "st_" + status.
        QTest::newRow("unlisted") << "ARCHIVED" << "info" << "autorenew" << "st_ARCHIVED";
    }
    void statusBadge() {
        QFETCH(QString, status);
        QFETCH(QString, tone);
        QFETCH(QString, icon);
        QFETCH(QString, label);
        const QVariantMap b = Kit::statusBadge(status);
        QCOMPARE(b.value("tone").toString(), tone);
        QCOMPARE(b.value("icon").toString(), icon);
        QCOMPARE(b.value("label").toString(), label);
    }

    void segIndex_data() {
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<QVariant>("current");
        QTest::addColumn<int>("index");
        const QVariantList abc{"a", "b", "c"};
        QTest::newRow("match") << abc << QVariant("b") << 1;
        QTest::newRow("last") << abc << QVariant("c") << 2;
        // With no equal value, or with an empty list, the first index 0 is returned, so some
        // segment is always selected.
        QTest::newRow("no match selects first") << abc << QVariant("z") << 0;
        QTest::newRow("absent value selects first") << abc << QVariant() << 0;
        // Among equal values the earliest wins: "y" at 1, not 2.
        QTest::newRow("first of equal values") << QVariantList{"x", "y", "y"} << QVariant("y") << 1;
        QTest::newRow("numbers") << QVariantList{1, 2, 3} << QVariant(3) << 2;
        QTest::newRow("empty") << QVariantList{} << QVariant("a") << 0;
    }
    void segIndex() {
        QFETCH(QVariantList, values);
        QFETCH(QVariant, current);
        QFETCH(int, index);
        QCOMPARE(Kit::segIndex(values, current), index);
    }

    void segTrackLayout_data() {
        QTest::addColumn<QVariantList>("naturals");
        QTest::addColumn<double>("available");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<QVariantList>("widths");
        QTest::addColumn<QVariantList>("offsets");
        // The naturals sum to 180 and the widest is 70. An even share of 300 is 100, which holds
        // every label, so all three get 100. Offsets are the running sums of the widths.
        QTest::newRow("short items share the width") << QVariantList{50, 60, 70} << 300.0 << true
                                                     << QVariantList{100.0, 100.0, 100.0}
                                                     << QVariantList{0.0, 100.0, 200.0};
        // 100 + 200 fills 300 exactly, so there is nothing to spread and the natural widths stay.
        QTest::newRow("exactly fitting still fits") << QVariantList{100, 200} << 300.0 << true
                                                    << QVariantList{100.0, 200.0} << QVariantList{0.0, 100.0};
        // 320 of naturals in 400 leaves 80, which is 16 per item. 50 + 16 = 66 and 120 + 16 = 136,
        // so the long label keeps its extra length instead of getting an even 80.
        QTest::newRow("a long label among short ones keeps its width")
            << QVariantList{50, 50, 50, 50, 120} << 400.0 << true << QVariantList{66.0, 66.0, 66.0, 66.0, 136.0}
            << QVariantList{0.0, 66.0, 132.0, 198.0, 264.0};
        // 312 of naturals exceed 300 by 12, which is taken back 4 per item (96, 96, 108), and the
        // track still counts as fitting.
        QTest::newRow("only just too long gives up padding") << QVariantList{100, 100, 112} << 300.0 << true
                                                              << QVariantList{96.0, 96.0, 108.0}
                                                              << QVariantList{0.0, 96.0, 192.0};
        // 410 of naturals in 300 is too much to trim, so fit is false and the widths stay natural.
        // Offsets are 0, 120 and 120 + 200 = 320.
        QTest::newRow("too long keeps natural widths") << QVariantList{120, 200, 90} << 300.0 << false
                                                       << QVariantList{120.0, 200.0, 90.0}
                                                       << QVariantList{0.0, 120.0, 320.0};
    }
    void segTrackLayout() {
        QFETCH(QVariantList, naturals);
        QFETCH(double, available);
        QFETCH(bool, fit);
        QFETCH(QVariantList, widths);
        QFETCH(QVariantList, offsets);
        const QVariantMap l = Kit::segTrackLayout(naturals, available);
        QCOMPARE(l.value("fit").toBool(), fit);
        QCOMPARE(l.value("widths").toList(), widths);
        QCOMPARE(l.value("offsets").toList(), offsets);
    }

    void segThumbAndEmphasis_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("t0");
        QTest::addColumn<double>("t1");
        QTest::newRow("on 0") << 0.0 << 0.0 << 100.0 << 1.0 << 0.0;
        // At p = 0.5 the thumb sits halfway between items 0 and 1: x = (0 + 100) / 2 = 50 and
        // width = (100 + 200) / 2 = 150.
        QTest::newRow("halfway: mean width, both half") << 0.5 << 50.0 << 150.0 << 0.5 << 0.5;
        QTest::newRow("on 1") << 1.0 << 100.0 << 200.0 << 0.0 << 1.0;
        // The thumb clamps p to the last index, so it covers item 2 (x 300, width 50). Emphasis is
        // 1 − |p − i| floored at 0, so both items read 0 at 2.4.
        QTest::newRow("overshoot clamps to last") << 2.4 << 300.0 << 50.0 << 0.0 << 0.0;
        // The thumb clamps to item 0, but emphasis is not clamped: 1 − |−0.3 − 0| = 0.7 for item
        // 0, and 1 − 1.3 floors to 0 for item 1.
        QTest::newRow("below 0 clamps to first") << -0.3 << 0.0 << 100.0 << 0.7 << 0.0;
    }
    void segThumbAndEmphasis() {
        QFETCH(double, p);
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(double, t0);
        QFETCH(double, t1);
        // The three items sit at offsets 0, 100 and 300 with widths 100, 200 and 50, for every
        // row.
        const QVariantList offsets{0.0, 100.0, 300.0}, widths{100.0, 200.0, 50.0};
        const QVariantMap thumb = Kit::segThumb(offsets, widths, p);
        QCOMPARE(thumb.value("x").toDouble(), x);
        QCOMPARE(thumb.value("width").toDouble(), width);
        QCOMPARE(Kit::segEmphasis(p, 0), t0);
        QCOMPARE(Kit::segEmphasis(p, 1), t1);
    }

    void segScroll_data() {
        QTest::addColumn<double>("p");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("target");
        // Items of 120 in a 200-wide view: 600 wide, 400 of scroll.
        QTest::newRow("first stays at the start") << 0.0 << 0 << 0.0;
        // The target centres the item in the view: 240 + 120 / 2 − 200 / 2 = 200.
        QTest::newRow("middle item centred") << 2.0 << 2 << 200.0;
        // 2.6 rounds to index 3, giving 360 + 60 − 100 = 320.
        QTest::newRow("rounds to nearest") << 2.6 << 3 << 320.0;
        // Index 4 would need 480 + 60 − 100 = 440, which is capped at the 400 of scroll. For index
        // 0, the −40 is raised to 0.
        QTest::newRow("far end clamps to the extent") << 4.0 << 4 << 400.0;
    }
    void segScroll() {
        QFETCH(double, p);
        QFETCH(int, index);
        QFETCH(double, target);
        const QVariantList offsets{0.0, 120.0, 240.0, 360.0, 480.0}, widths{120.0, 120.0, 120.0, 120.0, 120.0};
        // The index is p rounded and held within the five items.
        QCOMPARE(Kit::segScrollIndex(p, 5), index);
        // Passes a view width of 200 and a maximum scroll of 400.
        QCOMPARE(Kit::segScrollTarget(offsets, widths, index, 200, 400), target);
    }

    void sheetFieldLabel_data() {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("match") << QVariant("b") << "Bee";
        // Two items share the value "c", and the earlier one's label "Sea" is shown.
        QTest::newRow("first of equal values") << QVariant("c") << "Sea";
        QTest::newRow("no match shows the first") << QVariant("z") << "Ay";
        QTest::newRow("absent shows the first") << QVariant() << "Ay";
    }
    void sheetFieldLabel() {
        QFETCH(QVariant, value);
        QFETCH(QString, label);
        // Labels are read from the first item whose "value" equals the given value; with no match
        // the first item's label is shown.
        const QVariantList items{QVariantMap{{"value", "a"}, {"label", "Ay"}}, QVariantMap{{"value", "b"}, {"label", "Bee"}},
                                 QVariantMap{{"value", "c"}, {"label", "Sea"}}, QVariantMap{{"value", "c"}, {"label", "See"}}};
        QCOMPARE(Kit::sheetFieldLabel(items, value), label);
    }

    void uiLangItemsInFixedOrder() {
        const QVariantList items = Kit::uiLangItems();
        QStringList codes, labels;
        for (const QVariant &i : items) {
            codes << i.toMap().value("value").toString();
            labels << i.toMap().value("label").toString();
        }
        // The order is fixed and does not follow the current interface language.
        QCOMPARE(codes, QStringList({"th", "en", "zh", "ja", "de"}));
        // Index 1 is "en", and with English active since initTestCase its label reads "English".
        QCOMPARE(labels.at(1), "English");
        QVERIFY(!labels.contains("ui_th"));
    }

    // A language whose table cannot be loaded changes nothing and says so; others switch.
    void applyingTheChosenLanguage_data() {
        QTest::addColumn<bool>("tableThere");
        QTest::newRow("table there") << true;
        QTest::newRow("table missing") << false;
    }
    void applyingTheChosenLanguage() {
        QFETCH(bool, tableThere);
        // A private asset folder holds en.json and, in the first row only, de.json, so the second
        // row asks for a language whose table cannot be loaded.
        QTemporaryDir assets;
        QDir().mkpath(assets.path() + "/i18n");
        for (const QString code : {"en", "de"}) {
            if (code == "de" && !tableThere) continue;
            QFile::copy(testenv::distDir() + "/data/ui_assets/i18n/" + code + ".json",
                        assets.path() + "/i18n/" + code + ".json");
        }
        // Points I18n at the private folder. This is undone at the end of the test so later tests
        // read the real tables.
        I18n::instance().setAssetDir(assets.path());
        // The stored "lang" entry and any showing toast are cleared first, so the checks below see
        // only what this call does.
        plat::Platform::i().kv().remove("lang");
        Toast::i().hide();
        QSignalSpy changed(&I18n::instance(), &I18n::langChanged);
        Kit::applyUiLang("de");
        // The switch may finish later, hence the retrying compare. It needs exactly one outcome:
        // either a langChanged emission or a toast, not both and not neither.
        QTRY_COMPARE(changed.count() + int(Toast::i().showing()), 1);
        if (tableThere) {
            QCOMPARE(I18n::instance().lang(), "de");
            // A successful switch is also saved under "lang".
            QCOMPARE(plat::Platform::i().kv().string("lang"), std::optional<QString>("de"));
            QVERIFY(!Toast::i().showing());
        } else {
            QCOMPARE(I18n::instance().lang(), "en");
            // A failed switch leaves the language as English, saves nothing, and shows an error
            // toast with the fixed message.
            QVERIFY(!plat::Platform::i().kv().contains("lang"));
            QVERIFY(Toast::i().error());
            QCOMPARE(Toast::i().text(), "The language could not be switched. Please try again.");
        }
        // Restores the real asset folder and English for the tests that follow, since I18n is
        // shared.
        I18n::instance().setAssetDir(testenv::distDir() + "/data/ui_assets");
        run(I18n::instance().setLang("en"));
    }

    void aNewToastReplacesTheShowingOne() {
        Toast &t = Toast::i();
        QSignalSpy spy(&t, &Toast::changed);
        t.show("first");
        const int first = t.serial();
        // The second show replaces the first: its text and error flag take over, the serial goes
        // up by one, and the closing timer is running.
        t.show("second", true);
        QCOMPARE(t.text(), "second");
        QVERIFY(t.error());
        QVERIFY(t.showing());
        QCOMPARE(t.serial(), first + 1);
        QVERIFY(t.timer().isActive());
        // The closing timer ends the notice.
        QMetaObject::invokeMethod(&t.timer(), "timeout", Qt::DirectConnection);
        QVERIFY(!t.showing());
        // Three change signals: one for each show and one for the close.
        QCOMPARE(spy.count(), 3);
    }
};

// Creates the application object that Toast, I18n and the signal spies need, then runs every
// private slot as a test.
QTEST_MAIN(TstKit)
#include "tst_kit.moc"
