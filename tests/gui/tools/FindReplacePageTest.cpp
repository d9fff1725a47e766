/*
 * Drives the find and replace page of a started program through its named controls and checks what
 * the page shows, which message boxes appear, and what ends up in the files, the version rows, the
 * tree and the event log. Cases that only search share one lazily started fixture, so each leaves
 * the page idle by confirming the cancel button before the next begins. Cases that change files or
 * need other contents build a fixture of their own. Data functions supply the expected rows, and
 * answers to message boxes are always given before the click that raises them.
 */
#include "../flows/ViewsFixture.h"

#include "flows/CheckOutIn.h"
#include "tools/FindReplacePage.h"
#include "tools/FindOptionsDialog.h"
#include "tools/InsertByteDialog.h"
#include "tools/FindText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

namespace {

// The expected counts in the data rows rest on this text together with the contents written by
// addProjectFiles(), so a change to either means recounting.
const QString kFind = QStringLiteral("foo");

// "a.c" 3 occurrences in any case (1 exact), "b.c" none, "c.c" 2 and checked out by AB, "d.c" 10,
// "e.txt" (category Docs) 1 in upper case only, "gone.c" without a private copy.
void addProjectFiles(ViewsFixture &f)
{
    // With the case ignored, "foo" occurs 3 + 0 + 2 + 10 times in the first four files. The copy
    // of gone.c is removed further down, so its occurrence is in no expected total.
    f.addFileContents({{QStringLiteral("a.c"), "foo Foo FOO\n"},
                       {QStringLiteral("b.c"), "nothing here\n"},
                       {QStringLiteral("c.c"), "foofoo\n"},
                       {QStringLiteral("d.c"), QByteArray("foo ").repeated(10)},
                       {QStringLiteral("gone.c"), "foo\n"}});
    // A second category lets the category scope differ from the project scope. It brings the
    // project to six files, while the five above stay together in the tree under "5 File(s)".
    f.addFileContents({{QStringLiteral("e.txt"), "FOO\n"}}, QStringLiteral("Docs"));
    // The row is written directly, without a check-out by AB. That is enough for the page to list
    // c.c as "Checked Out By 'AB'" and to refuse its check mark.
    f.setRow(QStringLiteral("c.c"), {{QStringLiteral("Status"), 2}, {QStringLiteral("LastEdit"), QStringLiteral("AB")}});
    (void)archive::makeArchive(f.privatePath(QStringLiteral("gone.c")));
    // Only the private copy goes, after the archive was made from it; the file still belongs to
    // the project. A project-wide find therefore counts gone.c among its 6 searched files, but
    // reports an error box for it and lists no row.
    QFile::remove(f.privatePath(QStringLiteral("gone.c")));
}

} // namespace

// The "Find/Replace in Files" page of a running program, driven by its control names.
class FindReplacePageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewsFixture> m_shared; // for the cases that only search

    // Builds the project on the first call and hands out the same running program afterwards. Page
    // state, options and field texts carry over from case to case, so a case that starts a find
    // has to end it with cancel() and one that changes the options has to put them back.
    ViewsFixture &shared()
    {
        // Files and rows are put in place before start(). The result of start() is not checked
        // here; the first test does that by verifying main().
        if (!m_shared) {
            m_shared = std::make_unique<ViewsFixture>();
            addProjectFiles(*m_shared);
            m_shared->start();
        }
        return *m_shared;
    }

    static FindReplacePage *page(ViewsFixture &f) { return f.master()->findPage(); }
    template<class T = QPushButton>
    static T *control(ViewsFixture &f, const char *name)
    {
        // The type defaults to a push button, so only other widgets have to be named, as in
        // control<QLineEdit>(f, "dedFIND").
        return child<T>(page(f), name);
    }

    // The result rows as "name:status:count", in list order.
    static QStringList rows(ViewsFixture &f)
    {
        // Reads the model the view itself shows, so the order includes a sort made by a header
        // click. Callers that need only the name cut the text at the first colon.
        const QAbstractItemModel *m = page(f)->results()->model();
        QStringList out;
        for (int r = 0; r < m->rowCount(); ++r)
            out << QStringLiteral("%1:%2:%3")
                       .arg(m->index(r, 0).data().toString(), m->index(r, 1).data().toString(), m->index(r, 2).data().toString());
        return out;
    }

    // Sets the options window without showing it as a dialog; accept() both applies the choice and
    // stores it in the user settings. For searchIn, 0 is the whole project, 1 the listed category
    // and 2 the files selected in the master list.
    static void setOptions(ViewsFixture &f, bool caseSensitive, int searchIn)
    {
        FindOptionsDialog *o = page(f)->optionsWindow();
        child<QCheckBox>(o, "chkCASE")->setChecked(caseSensitive);
        child<QComboBox>(o, "cmbSOURCE")->setCurrentIndex(searchIn);
        o->accept();
    }

    // Runs a whole search: by the time click() returns, the result rows and the summary are there,
    // so callers check them at once without waiting. The page has to be idle beforehand, since a
    // listed result makes the field read-only and hides btnFINDNOW.
    static void find(ViewsFixture &f, const QString &text)
    {
        f.main()->action(QStringLiteral("topFINDREPLACE"))->trigger();
        control<QLineEdit>(f, "dedFIND")->setText(text);
        control(f, "btnFINDNOW")->click();
    }

    // "&Cancel" answered Yes: the page is idle again.
    static void cancel(ViewsFixture &f)
    {
        // The answer must be ready before the click, because the confirmation comes up while
        // click() is still running.
        f.boxes().answerYes();
        control(f, "btnCANCEL")->click();
    }

    // Sends a real mouse click to the middle of the column's header section, so the view's own
    // click handling does the sorting. The x position is relative to the header viewport: a
    // section starting at 100 with a width of 60 is hit at 130.
    static void clickHeader(QTableView *list, int column)
    {
        QHeaderView *h = list->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    }

private slots:
    // Runs after the last test function, so the shared program's windows are gone before the test
    // object itself is destroyed.
    void cleanupTestCase() { m_shared.reset(); }

    // Follows the page through one full cycle: idle, results listed, cancel refused, cancel
    // confirmed, idle again.
    void f3ShowsThePageAndItsStatesFollowTheBatch()
    {
        ViewsFixture &f = shared();
        // shared() ignores the result of start(), so a program that did not come up is caught
        // here, before its windows are used.
        QVERIFY(f.main());
        // Another view in front first: F3 brings the master view back with its find page.
        f.main()->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f.privateView()->parentWidget()));
        // Text left in the field before F3 shows that the action selects it, so that typing
        // replaces the old search text.
        control<QLineEdit>(f, "dedFIND")->setText(QStringLiteral("old"));
        f.main()->action(QStringLiteral("topFINDREPLACE"))->trigger();
        QCOMPARE(f.main()->mdiArea()->activeSubWindow()->widget(), f.master());
        QCOMPARE(child<QTabWidget>(f.master(), "pgeMASTER")->currentWidget(), page(f));
        QCOMPARE(control<QLineEdit>(f, "dedFIND")->selectedText(), QStringLiteral("old"));
        // isHidden() is true only for a widget that was hidden itself, whereas !isVisible() would
        // also hold when merely a parent is not shown.
        QVERIFY(control(f, "btnCANCEL")->isHidden());
        // An empty find field is enough to disable the search button, and without results there is
        // nothing to select or replace.
        control<QLineEdit>(f, "dedFIND")->clear();
        QVERIFY(!control(f, "btnFINDNOW")->isEnabled());
        QVERIFY(!control(f, "btnREPLACE")->isEnabled());
        QVERIFY(!control(f, "btnSELECTALL")->isEnabled());

        find(f, kFind);
        // The missing private copy of gone.c raises this box, yet the batch goes on: the other
        // files are still searched and listed.
        QVERIFY(f.boxes().texts(Kind::Error).contains(QStringLiteral("Miscellaneous error occurred\nin FindInFiles().")));
        // While results are listed, the find side is locked and the replace side is open. The
        // search text can't be changed under its results, but a replacement can still be typed or
        // inserted as a byte.
        QVERIFY(control(f, "btnFINDNOW")->isHidden());
        QVERIFY(control(f, "btnCANCEL")->isVisible());
        QVERIFY(control<QLineEdit>(f, "dedFIND")->isReadOnly());
        QVERIFY(!control(f, "btnBYTEFIND")->isEnabled());
        QVERIFY(!control<QLineEdit>(f, "dedREPLACE")->isReadOnly());
        QVERIFY(control(f, "btnBYTEREPLACE")->isEnabled());
        QVERIFY(control(f, "btnSELECTALL")->isEnabled());
        QVERIFY(control(f, "btnREPLACE")->isEnabled());
        // The batch is over once find() returns, so both progress displays have to be hidden
        // again, the request timer running, and no override cursor left behind.
        QVERIFY(control<QProgressBar>(f, "anmFIND")->isHidden());
        QVERIFY(f.main()->progressBar()->isHidden());
        QVERIFY(page(f)->results()->isEnabled());
        QVERIFY(f.main()->reqTimer()->isActive());
        QVERIFY(QApplication::overrideCursor() == nullptr);
        QVERIFY(f.env().eventTexts().contains(QStringLiteral("Batch find completed; searched for 'foo'.")));

        // "&Cancel" answered No keeps the results; Yes releases the page.
        f.boxes().clear();
        f.boxes().answerNo();
        control(f, "btnCANCEL")->click();
        QCOMPARE(f.boxes().texts(Kind::Confirmation), QStringList {QStringLiteral("Cancel batch find\noperation?")});
        // The four rows are a.c, c.c, d.c and e.txt; b.c has no match and gone.c could not be
        // read.
        QCOMPARE(rows(f).size(), 4);
        cancel(f);
        QVERIFY(rows(f).isEmpty());
        QVERIFY(!control<QLineEdit>(f, "dedFIND")->isReadOnly());
        QVERIFY(control(f, "btnBYTEFIND")->isEnabled());
        QVERIFY(control(f, "btnFINDNOW")->isVisible());
        QVERIFY(control(f, "btnCANCEL")->isHidden());
        QVERIFY(!control(f, "btnREPLACE")->isEnabled());
        QCOMPARE(control<QLabel>(f, "lblMSG")->text(), QStringLiteral("Waiting ..."));
    }

    // The summary counts every file in the scope, with or without a match, while the rows hold
    // only files with one. The boxes column holds the texts of all message boxes raised by the
    // find, so an empty list means that none may appear.
    void findCountsInItsScope_data()
    {
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<int>("searchIn");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("boxes");

        const QString missing = QStringLiteral("Miscellaneous error occurred\nin FindInFiles().");
        const QString byAB = QStringLiteral("Checked Out By 'AB'");
        // 3 + 2 + 10 + 1 = 16 instances in 4 files. A file held by AB is searched and counted like
        // the others.
        QTest::newRow("project, any case") << false << 0 << QString() << QStringList()
                                           << QStringList {QStringLiteral("a.c:Available:3"),
                                                           QStringLiteral("c.c:") + byAB + QStringLiteral(":2"),
                                                           QStringLiteral("d.c:Available:10"), QStringLiteral("e.txt:Available:1")}
                                           << QStringLiteral("Searched 6 files, found: 16 instances in 4 files matching criteria.")
                                           << QStringList {missing};
        // Only the lower case "foo" of a.c still counts and e.txt drops out, which leaves 1 + 2 +
        // 10 = 13 instances in 3 files.
        QTest::newRow("project, exact case") << true << 0 << QString() << QStringList()
                                             << QStringList {QStringLiteral("a.c:Available:1"),
                                                             QStringLiteral("c.c:") + byAB + QStringLiteral(":2"),
                                                             QStringLiteral("d.c:Available:10")}
                                             << QStringLiteral("Searched 6 files, found: 13 instances in 3 files matching criteria.")
                                             << QStringList {missing};
        // Docs holds e.txt alone. As gone.c is outside this scope, no error box is expected.
        QTest::newRow("listed category") << false << 1 << QStringLiteral("Docs") << QStringList()
                                         << QStringList {QStringLiteral("e.txt:Available:1")}
                                         << QStringLiteral("Searched 1 files, found: 1 instances in 1 files matching criteria.")
                                         << QStringList();
        // The names are given as d, b, a but the results come as a, d: the order of selection has
        // no influence. b.c counts as searched without getting a row, and 3 + 10 gives the 13
        // instances.
        QTest::newRow("selected files") << false << 2 << QString()
                                        << QStringList {QStringLiteral("d.c"), QStringLiteral("b.c"), QStringLiteral("a.c")}
                                        << QStringList {QStringLiteral("a.c:Available:3"), QStringLiteral("d.c:Available:10")}
                                        << QStringLiteral("Searched 3 files, found: 13 instances in 2 files matching criteria.")
                                        << QStringList();
        // An empty scope still writes a summary of zeros, along with the box that points to the
        // options.
        QTest::newRow("no file selected") << false << 2 << QString() << QStringList() << QStringList()
                                          << QStringLiteral("Searched 0 files, found: 0 instances in 0 files matching criteria.")
                                          << QStringList {QStringLiteral(
                                                 "No files found to search.\n\nYou can broaden the selection\nusing 'Options'.")};
    }

    void findCountsInItsScope()
    {
        QFETCH(bool, caseSensitive);
        QFETCH(int, searchIn);
        QFETCH(QString, category);
        QFETCH(QStringList, selected);
        ViewsFixture &f = shared();
        setOptions(f, caseSensitive, searchIn);
        // Loads the options from newly opened user settings, not from the dialog, to prove that
        // accept() has stored them.
        const auto stored = tools::FindOptions::load(*app::openUserSettings());
        QCOMPARE(stored.caseSensitive, caseSensitive);
        QCOMPARE(stored.searchIn, searchIn);
        if (category.isEmpty())
            f.chooseNode({QStringLiteral("Widgets")}, QString());
        else
            f.chooseNode({QStringLiteral("Widgets"), category}, category);
        ViewsFixture::select(f.master()->list(), selected);
        // Drops earlier boxes, because the comparison below covers the complete list of texts.
        f.boxes().clear();

        find(f, kFind);
        // QTEST compares with the data column of that name. Fetching the column with QFETCH would
        // declare a local variable "rows", which would hide the helper function called here.
        QTEST(rows(f), "rows");
        QTEST(control<QLabel>(f, "lblMSG")->text(), "summary");
        QTEST(f.boxes().texts(), "boxes");
        // Without files to search the page stays idle.
        QCOMPARE(control(f, "btnFINDNOW")->isVisible(), rows(f).isEmpty());
        // With no rows the page never left its idle state, so there is no batch to cancel.
        if (!rows(f).isEmpty())
            cancel(f);
        // Puts back any case and the whole project, since the cases that follow on the shared
        // fixture expect all four files to be found.
        setOptions(f, false, 0);
    }

    // Check marks are limited to available files, both for a single row and for the button that
    // selects them all.
    void rowsAreCheckedOnlyWhenAvailable()
    {
        ViewsFixture &f = shared();
        find(f, kFind);
        FindReplacePage *p = page(f);
        f.boxes().clear();
        // c.c is listed as held by AB, so the request ends in an error box and the row stays
        // unchecked.
        p->setChecked(QStringLiteral("c.c"), true);
        QCOMPARE(f.boxes().texts(Kind::Error), QStringList {QStringLiteral("You can only check files which\nare currently available.")});
        QVERIFY(p->checkedNames().isEmpty());

        QPushButton *all = control(f, "btnSELECTALL");
        all->click();
        // Select All passes over c.c silently; the error box is kept for the case where not one
        // listed file is available.
        QCOMPARE(p->checkedNames(), (QStringList {QStringLiteral("a.c"), QStringLiteral("d.c"), QStringLiteral("e.txt")}));
        QCOMPARE(all->text(), QStringLiteral("Unselect All"));
        all->click();
        QVERIFY(p->checkedNames().isEmpty());
        QCOMPARE(all->text(), QStringLiteral("Select All"));
        cancel(f);

        // Only the held file contains the text: nothing can be selected.
        find(f, QStringLiteral("foofoo"));
        // d.c has a blank after each "foo", so only "foofoo" in c.c matches, and it counts once.
        QCOMPARE(rows(f), QStringList {QStringLiteral("c.c:Checked Out By 'AB':1")});
        f.boxes().clear();
        all->click();
        QCOMPARE(f.boxes().texts(Kind::Error), QStringList {QStringLiteral("Only available files can be\nselected.")});
        QVERIFY(p->checkedNames().isEmpty());
        // The label has its "&" again, although the second click above had left plain "Select
        // All": the label starts afresh for a new result, and a refused click does not turn it
        // into "Unselect All".
        QCOMPARE(all->text(), QStringLiteral("&Select All"));
        cancel(f);
    }

    void headerClicksSortTheResults_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("order");
        // A column of -1 stands for no header click at all.
        QTest::newRow("scan order") << -1
                                    << QStringList {QStringLiteral("a.c"), QStringLiteral("c.c"), QStringLiteral("d.c"),
                                                    QStringLiteral("e.txt")};
        QTest::newRow("status as text, ties in scan order")
            << 1 << QStringList {QStringLiteral("a.c"), QStringLiteral("d.c"), QStringLiteral("e.txt"), QStringLiteral("c.c")};
        // By number the counts run 1, 2, 3, 10. Compared as text, "10" would come before "2" and
        // d.c would move up to second place.
        QTest::newRow("count as number") << 2
                                         << QStringList {QStringLiteral("e.txt"), QStringLiteral("c.c"), QStringLiteral("a.c"),
                                                         QStringLiteral("d.c")};
    }

    void headerClicksSortTheResults()
    {
        QFETCH(int, column);
        ViewsFixture &f = shared();
        find(f, kFind);
        QTableView *list = page(f)->results();
        if (column >= 0) {
            clickHeader(list, column);
            clickHeader(list, column); // a second click keeps the order ascending
        }
        QStringList names;
        for (const QString &row : rows(f))
            names << row.section(QLatin1Char(':'), 0, 0);
        QTEST(names, "order");
        cancel(f);
        // The next search lists in scan order again.
        find(f, kFind);
        QCOMPARE(rows(f).first().section(QLatin1Char(':'), 0, 0), QStringLiteral("a.c"));
        // The second row is needed as well: after a sort by status a.c is first anyway, and only
        // d.c in place of c.c would reveal that the old sort was still active.
        QCOMPARE(rows(f).at(1).section(QLatin1Char(':'), 0, 0), QStringLiteral("c.c"));
        cancel(f);
    }

    // Each row gives the text typed into the byte field, what the field then shows, the quoted
    // preview, and the find field after the dialog is accepted.
    void insertByteWrapsAndReplacesTheSelection_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("field");
        // The find field holds "abc" with "b" selected.
        QTest::newRow("letter") << QStringLiteral("65") << QStringLiteral("65") << QStringLiteral("\"A\"") << QStringLiteral("aAc");
        // A code of 128 or more goes in as the character that stands for that one byte.
        QTest::newRow("255") << QStringLiteral("255") << QStringLiteral("255") << QStringLiteral("\"\u00ff\"")
                             << QStringLiteral("a") + tools::byteChar(255) + QStringLiteral("c");
        // 256 - 256 = 0. Byte 0 appears between the quotes of the preview, but nothing is inserted
        // for it; the selected "b" is still removed, which leaves "ac".
        QTest::newRow("256 wraps to 0") << QStringLiteral("256") << QStringLiteral("0")
                                        << QStringLiteral("\"") + QChar(0) + QStringLiteral("\"") << QStringLiteral("ac");
        // 300 - 256 = 44, the code of the comma.
        QTest::newRow("300 wraps to 44") << QStringLiteral("300") << QStringLiteral("44") << QStringLiteral("\",\"")
                                         << QStringLiteral("a,c");
        // A field of blanks counts as 0 and so ends like the row above with 256.
        QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("0") << QStringLiteral("\"") + QChar(0) + QStringLiteral("\"")
                                << QStringLiteral("ac");
    }

    void insertByteWrapsAndReplacesTheSelection()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, preview);
        ViewsFixture &f = shared();
        f.main()->action(QStringLiteral("topFINDREPLACE"))->trigger();
        QLineEdit *box = control<QLineEdit>(f, "dedFIND");
        box->setText(QStringLiteral("abc"));
        // Position 1 with length 1 selects the "b", so the inserted character has to replace it
        // and not merely be added.
        box->setSelection(1, 1);
        QString seen, seenPreview, caption;
        // Registered before the click, because the dialog is modal and the click does not return
        // until it is closed. The values are only collected here and compared later: a failing
        // QCOMPARE inside the lambda would leave just the lambda, not the test.
        whenModal<InsertByteDialog>([&](InsertByteDialog *dialog) {
            caption = dialog->windowTitle();
            child<QLineEdit>(dialog, "mskBYTE")->setText(typed);
            seen = child<QLineEdit>(dialog, "mskBYTE")->text();
            seenPreview = child<QLineEdit>(dialog, "dedASCII")->text();
            child<QPushButton>(dialog, "btnOK")->click();
        });
        control(f, "btnBYTEFIND")->click();
        QCOMPARE(caption, QStringLiteral("Find in Files"));
        QCOMPARE(seen, shown);
        QCOMPARE(seenPreview, preview);
        QTEST(box->text(), "field");

        // Closed without "&Okay": nothing is inserted.
        whenModal<InsertByteDialog>([](InsertByteDialog *dialog) {
            child<QLineEdit>(dialog, "mskBYTE")->setText(QStringLiteral("66"));
            dialog->reject();
        });
        control(f, "btnBYTEREPLACE")->click();
        // Expects the empty field of a fresh page. This holds on the shared fixture because no
        // other case that uses it writes to dedREPLACE.
        QCOMPARE(control<QLineEdit>(f, "dedREPLACE")->text(), QString());
    }

    // Byte 233 put in by Insert Byte is searched as that one byte; the same letter typed is
    // searched as its UTF-8 bytes.
    void insertedBytesAreSearchedAsThemselves()
    {
        ViewsFixture f;
        // The same word in two encodings: latin.c holds the letter as the single byte E9, which is
        // 233, and utf8.c as the two bytes C3 A9.
        f.addFileContents({{QStringLiteral("latin.c"), "caf\xE9\n"}, {QStringLiteral("utf8.c"), "caf\xC3\xA9\n"}});
        QVERIFY(f.start());
        setOptions(f, false, 0);
        f.main()->action(QStringLiteral("topFINDREPLACE"))->trigger();
        QLineEdit *box = control<QLineEdit>(f, "dedFIND");
        box->setText(QStringLiteral("caf"));
        // Puts the cursor behind "caf" with nothing selected, so the byte is appended.
        box->end(false);
        whenModal<InsertByteDialog>([](InsertByteDialog *dialog) {
            child<QLineEdit>(dialog, "mskBYTE")->setText(QStringLiteral("233"));
            child<QPushButton>(dialog, "btnOK")->click();
        });
        control(f, "btnBYTEFIND")->click();
        // The button is clicked directly, since find() would set the field's text anew and lose
        // the inserted byte.
        control(f, "btnFINDNOW")->click();
        QCOMPARE(rows(f), QStringList {QStringLiteral("latin.c:Available:1")});
        cancel(f);

        // Typed as a letter, U+00E9 is searched as C3 A9, so the match moves from latin.c to
        // utf8.c.
        find(f, QStringLiteral("caf\u00e9"));
        QCOMPARE(rows(f), QStringList {QStringLiteral("utf8.c:Available:1")});
        cancel(f);
    }

    // Answers are listed in the order the questions come up; a blank replacement adds one question
    // before the final one. An empty information text marks the rows where the replace stops
    // before its batch. In heldByAB, "stale" is not a file name but a marker for an outdated
    // private copy of a.c.
    void replaceBatch_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<QString>("heldByAB"); // checked out by AB between the find and the replace
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("aContents");
        QTest::addColumn<int>("aVersion");
        QTest::addColumn<QStringList>("remaining");
        QTest::addColumn<QString>("information");
        QTest::addColumn<bool>("completed"); // the event "Batch replace completed; ..." is written

        const QString done = QStringLiteral(
            "Batch replace was completed successfully.\n\nAny files remaining in the results list\nhave NOT been changed.");
        const QStringList all = {QStringLiteral("a.c"), QStringLiteral("c.c"), QStringLiteral("d.c"), QStringLiteral("e.txt")};
        // The find ignored the case, so all three spellings in a.c become "bar". The version goes
        // from 100 to 101, and the replaced files leave the list.
        QTest::newRow("replaced") << QStringLiteral("bar") << QStringList {QStringLiteral("a.c"), QStringLiteral("d.c")} << QString()
                                  << QList<bool> {true} << QStringLiteral("bar bar bar\n") << 101
                                  << QStringList {QStringLiteral("c.c"), QStringLiteral("e.txt")} << done << true;
        // A No to the final question still ends the batch: a.c leaves the list although its
        // contents and its version 100 stay as they were.
        QTest::newRow("final answer No") << QStringLiteral("bar") << QStringList {QStringLiteral("a.c")} << QString() << QList<bool> {false}
                                         << QStringLiteral("foo Foo FOO\n") << 100
                                         << QStringList {QStringLiteral("c.c"), QStringLiteral("d.c"), QStringLiteral("e.txt")}
                                         << QStringLiteral("Batch replace was aborted by user.\n\nNo files have been changed.") << false;
        // Two questions, both answered Yes. Removing three words from "foo Foo FOO" leaves just
        // the two blanks between them and the line end.
        QTest::newRow("blank text confirmed") << QString() << QStringList {QStringLiteral("a.c")} << QString() << QList<bool> {true, true}
                                              << QStringLiteral("  \n") << 101
                                              << QStringList {QStringLiteral("c.c"), QStringLiteral("d.c"), QStringLiteral("e.txt")}
                                              << done << true;
        // A No to the question about the blank text stops everything before the batch, so all four
        // files stay listed.
        QTest::newRow("blank text declined") << QString() << QStringList {QStringLiteral("a.c")} << QString() << QList<bool> {false}
                                             << QStringLiteral("foo Foo FOO\n") << 100 << all << QString() << false;
        QTest::newRow("nothing checked") << QStringLiteral("bar") << QStringList() << QString() << QList<bool> {}
                                         << QStringLiteral("foo Foo FOO\n") << 100 << all << QString() << false;
        // d.c is refused and stays listed while a.c is still replaced. A partly finished batch
        // does not write the completion event.
        QTest::newRow("one taken by another user")
            << QStringLiteral("bar") << QStringList {QStringLiteral("a.c"), QStringLiteral("d.c")} << QStringLiteral("d.c")
            << QList<bool> {true} << QStringLiteral("bar bar bar\n") << 101
            << QStringList {QStringLiteral("c.c"), QStringLiteral("d.c"), QStringLiteral("e.txt")}
            << QStringLiteral("Batch replace was completed for 1 of 2 file(s).\n\nThese file(s) have NOT been changed:\n\n"
                              "d.c: You have selected a file which has been checked out since the last refresh.")
            << false;
        // The private copy is older than the version recorded: skipped, nothing asked, no success claimed.
        QTest::newRow("stale private copy") << QStringLiteral("bar") << QStringList {QStringLiteral("a.c")} << QStringLiteral("stale")
                                            << QList<bool> {} << QStringLiteral("foo Foo FOO\n") << 100 << all
                                            << QStringLiteral("Batch replace changed no file.\n\nThese file(s) have NOT been changed:\n\n"
                                                              "a.c: Your private copy of 'a.c' is not the current version.")
                                            << false;
    }

    // Uses a fixture of its own for each row, because the replace changes private copies, versions
    // and the tree.
    void replaceBatch()
    {
        QFETCH(QString, replacement);
        QFETCH(QStringList, checked);
        QFETCH(QString, heldByAB);
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, remaining);
        QFETCH(QString, information);
        ViewsFixture f;
        addProjectFiles(f);
        QVERIFY(f.start());
        find(f, kFind);
        for (const QString &name : checked)
            page(f)->setChecked(name, true);
        // Changing the version field in the row is enough to make the private copy of a.c count as
        // outdated; the file on disk is not touched.
        if (heldByAB == QLatin1String("stale")) {
            f.setRow(QStringLiteral("a.c"), {{QStringLiteral("VersionA"), 12345}});
        } else if (!heldByAB.isEmpty()) {
            // AB checks the file out through a second session after the find, so the page still
            // lists it as available and has to notice the change during the replace.
            auto ab = f.session(QStringLiteral("AB"));
            auto ws = flows::Workspace::load(*ab);
            SilentInteraction quiet;
            QCOMPARE(flows::checkOutFile(*ws, heldByAB, quiet), flows::FileResult::Done);
        }
        // Read after AB's check-out and before the replace, so the later comparison shows what the
        // replace alone did to d.c.
        const QByteArray dBefore = [&] {
            QFile d(f.privatePath(QStringLiteral("d.c")));
            return d.open(QIODevice::ReadOnly) ? d.readAll() : QByteArray();
        }();
        // Removes the error box the find raised for gone.c; otherwise the exact comparison of
        // error texts below would include it.
        f.boxes().clear();
        for (bool yes : answers)
            f.boxes().answer(yes ? QMessageBox::Yes : QMessageBox::No);
        control<QLineEdit>(f, "dedREPLACE")->setText(replacement);
        control(f, "btnREPLACE")->click();

        QFile a(f.privatePath(QStringLiteral("a.c")));
        QVERIFY(a.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character, so the comparison sees the bytes as they are on
        // disk.
        QTEST(QString::fromLatin1(a.readAll()), "aContents");
        QTEST(f.row(QStringLiteral("a.c")).VerNo, "aVersion");
        // Holds for every row, replaced or not: a.c must not stay checked out after the batch.
        QCOMPARE(f.row(QStringLiteral("a.c")).Status, 1);
        QStringList names;
        for (const QString &row : rows(f))
            names << row.section(QLatin1Char(':'), 0, 0);
        QCOMPARE(names, remaining);
        if (information.isEmpty()) {
            // Stopped before the batch: the page is as the find left it.
            QCOMPARE(page(f)->checkedNames(), checked);
            QVERIFY(control(f, "btnCANCEL")->isVisible());
            QVERIFY(control<QLineEdit>(f, "dedFIND")->isReadOnly());
            // The summary of the find is still shown, so the user can correct the input and
            // replace again without a new search.
            QCOMPARE(control<QLabel>(f, "lblMSG")->text(),
                     QStringLiteral("Searched 6 files, found: 16 instances in 4 files matching criteria."));
            if (checked.isEmpty())
                QCOMPARE(f.boxes().texts(Kind::Error),
                         QStringList {QStringLiteral("You must check at least one\nfile for the replace procedure.")});
            return;
        }
        // On failure, prints all box texts that did appear, separated by "--".
        QVERIFY2(f.boxes().texts().contains(information), qPrintable(f.boxes().texts().join(QStringLiteral("\n--\n"))));
        if (heldByAB == QLatin1String("stale")) {
            QVERIFY(f.boxes().texts(Kind::Confirmation).isEmpty());
            QVERIFY(page(f)->checkedNames().isEmpty()); // listed, unchecked, with the reason as its tip
            // Nothing was removed from the list, so a.c is still in row 0.
            QCOMPARE(page(f)->results()->model()->index(0, 0).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("Skipped: Your private copy of 'a.c' is not the current version."));
        }
        // Released: the find field, its button and "&Find Now" are back; the master list shows the new versions.
        QVERIFY(!control<QLineEdit>(f, "dedFIND")->isReadOnly());
        QVERIFY(control(f, "btnBYTEFIND")->isEnabled());
        QVERIFY(control(f, "btnFINDNOW")->isVisible());
        QVERIFY(control(f, "btnCANCEL")->isHidden());
        QVERIFY(f.main()->reqTimer()->isActive());
        // The list has to show the version now in the row, so it must have been refreshed after
        // the batch.
        QCOMPARE(ViewsFixture::cell(f.master()->list(), QStringLiteral("a.c"), 2), db::formatVerNo(f.row(QStringLiteral("a.c")).VerNo));
        // The version the replace archived is in the tree at once.
        const QModelIndex aNode = f.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("5 File(s)"), QStringLiteral("a.c")});
        QVERIFY(aNode.isValid());
        // The archived version is the one before the replace: at 101 the tree shows 100 as "1.00"
        // below a.c. If a.c was not replaced, its node has no children.
        QCOMPARE(f.childTexts(aNode), f.row(QStringLiteral("a.c")).VerNo == 101 ? QStringList {QStringLiteral("1.00")} : QStringList());
        QFile d(f.privatePath(QStringLiteral("d.c")));
        QVERIFY(d.open(QIODevice::ReadOnly));
        // The file held by AB must keep its bytes and its holder, and its check mark is gone
        // although the row is still listed.
        if (heldByAB == QLatin1String("d.c")) {
            QCOMPARE(d.readAll(), dBefore);
            QCOMPARE(f.row(QStringLiteral("d.c")).LastEdit, QStringLiteral("AB"));
            QVERIFY(page(f)->checkedNames().isEmpty());
        } else if (checked.contains(QStringLiteral("d.c"))) {
            QCOMPARE(d.readAll(), QByteArray("bar ").repeated(10));
        }
        QFETCH(bool, completed);
        // A final Yes means that files were changed, so AB has to be told to refresh. The test for
        // an empty list comes first because last() must not be called on one.
        if (!answers.isEmpty() && answers.last())
            QVERIFY(f.env().user(QStringLiteral("AB"))->Refresh);
        // The event is compared in both directions, so it must also be absent after an abort or a
        // partly finished batch.
        QCOMPARE(f.env().eventTexts().contains(QStringLiteral("Batch replace completed; replaced with '%1'.").arg(replacement)), completed);
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included below
// it.
ORVANE_GUI_TEST_MAIN(FindReplacePageTest)
#include "FindReplacePageTest.moc"
