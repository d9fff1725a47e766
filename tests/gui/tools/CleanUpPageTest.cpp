/*
 * Sets file patterns on the tools page of a running program, presses its start button and checks
 * what is listed, deleted and logged. A ViewsFixture supplies the program; files and stored
 * options are put in place before its start(), the controls are set afterwards. The results window
 * is modal, so the helper start() arranges a watcher before it clicks, and the watcher notes the
 * rows, changes ticks and presses a button from inside the window's event loop. What it saw comes
 * back in a Shown for the tests to compare.
 */
#include "../flows/ViewsFixture.h"

#include "tools/CleanUpPage.h"
#include "tools/CleanUpDialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The private view's "Tools" page and its results window, in a running program.
class CleanUpPageTest : public QObject
{
    Q_OBJECT

    static CleanUpPage *page(ViewsFixture &f) { return f.privateView()->toolsPage(); }
    // Searches below the page only, so a control of the same name elsewhere in the program is not
    // picked up.
    template<class T>
    static T *control(ViewsFixture &f, const char *name)
    {
        return child<T>(page(f), name);
    }

    // ADM's private directory: "x.bak", a read-only "y.bak", "z.dcu", "keep.c", a folder "sub.bak"
    // and a hidden ".h.bak".
    static void writePrivateFiles(ViewsFixture &f)
    {
        // "keep.c" matches no pattern that the tests search with, while "sub.bak" and ".h.bak"
        // match "*.bak" and still must not be listed, one being a folder and the other hidden.
        for (const char *name : {"x.bak", "y.bak", "z.dcu", "keep.c", ".h.bak"})
            ViewsFixture::write(f.privatePath(QString::fromLatin1(name)), "data\n");
        // Done after the writing, which a read-only file would refuse.
        QFile(f.privatePath(QStringLiteral("y.bak"))).setPermissions(QFileDevice::ReadOwner);
        QDir().mkpath(f.privatePath(QStringLiteral("sub.bak")));
    }

    // Sets both boxes and both fields, so nothing loaded from stored options carries over into a
    // search.
    static void setPatterns(ViewsFixture &f, bool backup, const QString &backupFilter, bool compiled, const QString &compiledFilter)
    {
        control<QCheckBox>(f, "chkB")->setChecked(backup);
        control<QLineEdit>(f, "mskBEXT")->setText(backupFilter);
        control<QCheckBox>(f, "chkC")->setChecked(compiled);
        control<QLineEdit>(f, "mskCEXT")->setText(compiledFilter);
    }

    struct Shown
    {
        // Stays false when no results window was met.
        bool shown = false;
        QString path;
        // The first column in list order, with " (unchecked)" added to a row that was not ticked
        // when the window opened.
        QStringList rows;
    };

    // Starts the clean-up; when a results window is expected, it is noted, its rows unticked as
    // named, and closed with the named button.
    static Shown start(ViewsFixture &f, bool expected, const QStringList &untick = {}, const char *button = "btnCLOSE")
    {
        // Shared with the watcher, which holds its own copy and can outlive this call when no
        // window appears.
        auto shown = std::make_shared<Shown>();
        // A watcher that finds no window within ten seconds fails the running test, so none is set
        // when no window is expected.
        if (expected)
            whenModal<CleanUpDialog>([=](CleanUpDialog *w) {
                shown->shown = true;
                shown->path = child<QLabel>(w, "lblPATH")->text();
                QTreeWidget *list = w->list();
                for (int i = 0; i < list->topLevelItemCount(); ++i) {
                    QTreeWidgetItem *item = list->topLevelItem(i);
                    shown->rows << item->text(0);
                    // Read before any unticking, so the rows show what the window itself proposed.
                    if (item->checkState(0) != Qt::Checked)
                        shown->rows.last() += QStringLiteral(" (unchecked)");
                    // Goes by name, so a file listed twice loses the tick on both its rows.
                    if (untick.contains(item->text(0)))
                        item->setCheckState(0, Qt::Unchecked);
                }
                // Closes the window and so lets the click that opened it return.
                child<QPushButton>(w, button)->click();
            });
        // Stays inside the modal window until the watcher has closed it, so the record is complete
        // on the next line.
        control<QToolButton>(f, "btnSTARTUP")->click();
        return *shown;
    }

private slots:
    void fieldsFollowTheirBoxesAndPersist()
    {
        ViewsFixture f;
        {
            // Saved before the program starts, so the page has to load it: compiled files on with
            // "*.o", backups left at their default.
            tools::CleanUpOptions stored;
            stored.compUnitEnabled = true;
            stored.compUnitFilter = QStringLiteral("*.o");
            stored.save(*app::openUserSettings());
        }
        QVERIFY(f.start());
        // The page has to be in front, since focus and the tool bar's visibility are checked
        // below.
        child<QTabWidget>(f.privateView(), "pgePRIVATE")->setCurrentWidget(page(f));
        QLineEdit *backupExt = control<QLineEdit>(f, "mskBEXT");
        QLineEdit *compiledExt = control<QLineEdit>(f, "mskCEXT");
        QToolButton *startButton = control<QToolButton>(f, "btnSTARTUP");
        // A field can be edited only while its box is ticked, and one ticked box is enough to
        // enable the start button.
        QVERIFY(!control<QCheckBox>(f, "chkB")->isChecked());
        QVERIFY(backupExt->isReadOnly());
        QVERIFY(control<QCheckBox>(f, "chkC")->isChecked());
        QCOMPARE(compiledExt->text(), QStringLiteral("*.o"));
        QVERIFY(!compiledExt->isReadOnly());
        QVERIFY(startButton->isEnabled());

        // Now neither box is ticked, so there is nothing to start.
        control<QCheckBox>(f, "chkC")->setChecked(false);
        QVERIFY(compiledExt->isReadOnly());
        QVERIFY(!startButton->isEnabled());
        // A box ticked while it has the focus hands the focus to its field, text selected.
        QCheckBox *backup = control<QCheckBox>(f, "chkB");
        // setText() works on a read-only field too; the text is needed to see it selected later.
        backupExt->setText(QStringLiteral("*.~*"));
        // Focus is given only in an active window, and activation may take a few turns of the
        // event loop, hence the waiting check.
        f.main()->activateWindow();
        backup->setFocus();
        QTRY_VERIFY(backup->hasFocus());
        backup->setChecked(true);
        QVERIFY(!backupExt->isReadOnly());
        QVERIFY(backupExt->hasFocus());
        QCOMPARE(backupExt->selectedText(), QStringLiteral("*.~*"));
        QVERIFY(startButton->isEnabled());

        // Read back while the program is still running, so the changes were stored as they were
        // made. The compiled filter keeps "*.o" although its box is now off.
        const tools::CleanUpOptions now = tools::CleanUpOptions::load(*app::openUserSettings());
        QVERIFY(now.backupEnabled);
        QCOMPARE(now.backupFilter, QStringLiteral("*.~*"));
        QVERIFY(!now.compUnitEnabled);
        QCOMPARE(now.compUnitFilter, QStringLiteral("*.o"));

        // The tool bar cannot be closed away.
        QToolBar *bar = page(f)->toolBar();
        QCOMPARE(bar->objectName(), QStringLiteral("barCLEANUP"));
        // Hiding stands for the user closing the bar; it may come back a little later, so the
        // check waits.
        bar->hide();
        QTRY_VERIFY(bar->isVisible());
    }

    void startListsTheMatches_data()
    {
        QTest::addColumn<bool>("backup");
        QTest::addColumn<QString>("backupFilter");
        QTest::addColumn<bool>("compiled");
        QTest::addColumn<QString>("compiledFilter");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QStringList>("rows"); // of the results window; empty when none opens

        // A ticked box with an empty field counts as no filter, and the text of the unticked one
        // is ignored.
        QTest::newRow("box checked, field empty")
            << true << QString() << false << QStringLiteral("*.dcu")
            << QStringList {QStringLiteral("You must specify at least one\nfile filter to search for.")} << QStringList();
        QTest::newRow("nothing matches") << true << QStringLiteral("*.tmp") << false << QString()
                                         << QStringList {QStringLiteral(
                                                "The selection criteria excludes\nall files in your private directory.")}
                                         << QStringList();
        // "?" stands for exactly one character, so "?.dcu" finds "z.dcu".
        QTest::newRow("two patterns") << true << QStringLiteral("*.bak") << true << QStringLiteral("?.dcu") << QStringList()
                                      << QStringList {QStringLiteral("x.bak"), QStringLiteral("y.bak"), QStringLiteral("z.dcu")};
        // The two searches are listed one after the other without merging: "*.bak" gives x.bak and
        // y.bak, then "x*" gives x.bak again.
        QTest::newRow("a file matching both is listed twice")
            << true << QStringLiteral("*.bak") << true << QStringLiteral("x*") << QStringList()
            << QStringList {QStringLiteral("x.bak"), QStringLiteral("y.bak"), QStringLiteral("x.bak")};
        // The pattern is refused as a whole, before a results window opens.
        QTest::newRow("folder part refused") << true << QStringLiteral("../*.c") << false << QString()
                                             << QStringList {QStringLiteral(
                                                    "The pattern '../*.c' names a folder.\n\nA clean-up pattern may only name "
                                                    "files\ndirectly in your private directory.")}
                                             << QStringList();
    }

    void startListsTheMatches()
    {
        QFETCH(bool, backup);
        QFETCH(QString, backupFilter);
        QFETCH(bool, compiled);
        QFETCH(QString, compiledFilter);
        QFETCH(QStringList, rows);
        ViewsFixture f;
        writePrivateFiles(f);
        QVERIFY(f.start());
        setPatterns(f, backup, backupFilter, compiled, compiledFilter);
        // Rows in the data mean that a window is expected; the default button closes it without
        // deleting.
        const Shown shown = start(f, !rows.isEmpty());
        // QTEST compares with the column of that name in the current data row, so "boxes" needs no
        // QFETCH.
        QTEST(f.boxes().texts(), "boxes");
        QCOMPARE(shown.shown, !rows.isEmpty());
        QCOMPARE(shown.rows, rows);
        // The label shows the absolute path of the directory searched, derived here from a file
        // inside it.
        if (shown.shown)
            QCOMPARE(shown.path, QFileInfo(f.privatePath(QStringLiteral("x.bak"))).absolutePath());
        // "&Abort" deletes nothing.
        QVERIFY(QFileInfo::exists(f.privatePath(QStringLiteral("x.bak"))));
        QVERIFY(!f.env().eventTexts().join(QLatin1Char('|')).contains(QStringLiteral("Cleaned up")));
    }

    void deleteRemovesTheCheckedFiles_data()
    {
        // In the first row three ticked rows stand for two files, x.bak twice and y.bak once, so
        // the message and the event both count 2.
        QTest::addColumn<QStringList>("untick");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("event");
        // Listed: x.bak, y.bak (read-only), x.bak again, z.dcu.
        QTest::newRow("read-only and twice-listed files")
            << QStringList {QStringLiteral("z.dcu")}
            << QStringList {QStringLiteral("keep.c"), QStringLiteral("sub.bak"), QStringLiteral("z.dcu")}
            << QStringList {QStringLiteral("Successfully deleted\n2 files(s).")} << QStringLiteral("Cleaned up '2' file(s).");
        // Naming x.bak clears both its rows. With nothing ticked all files stay, but the event is
        // still written, with a count of 0.
        QTest::newRow("every row unticked") << QStringList {QStringLiteral("x.bak"), QStringLiteral("y.bak"), QStringLiteral("z.dcu")}
                                            << QStringList {QStringLiteral("keep.c"), QStringLiteral("sub.bak"), QStringLiteral("x.bak"),
                                                            QStringLiteral("y.bak"), QStringLiteral("z.dcu")}
                                            << QStringList {QStringLiteral("No files found to delete.")}
                                            << QStringLiteral("Cleaned up '0' file(s).");
    }

    void deleteRemovesTheCheckedFiles()
    {
        QFETCH(QStringList, untick);
        ViewsFixture f;
        writePrivateFiles(f);
        QVERIFY(f.start());
        // "[xz]*" matches names beginning with x or z, so x.bak is found by both patterns and
        // z.dcu by the second alone.
        setPatterns(f, true, QStringLiteral("*.bak"), true, QStringLiteral("[xz]*"));
        const Shown shown = start(f, true, untick, "btnOK");
        QVERIFY(shown.shown);
        QCOMPARE(shown.rows,
                 (QStringList {QStringLiteral("x.bak"), QStringLiteral("y.bak"), QStringLiteral("x.bak"), QStringLiteral("z.dcu")}));
        QTEST(f.boxes().texts(), "boxes");
        // Without QDir::Hidden the listing leaves ".h.bak" out, which is why that file has its own
        // check at the end. Sorting by name matches the order in the data.
        QTEST(QDir(QFileInfo(f.privatePath(QStringLiteral("x.bak"))).absolutePath())
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
              "left");
        QFETCH(QString, event);
        // Other events may be logged by the running program, so the text only has to be among
        // them.
        QVERIFY(f.env().eventTexts().contains(event));
        QVERIFY(QFileInfo::exists(f.privatePath(QStringLiteral(".h.bak"))));
    }
};

ORVANE_GUI_TEST_MAIN(CleanUpPageTest)
#include "CleanUpPageTest.moc"
