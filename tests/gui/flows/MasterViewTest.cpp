/*
 * Runs the program on prepared projects and drives the master list, the navigator and their menus
 * as a user would, then checks cells, tree texts, table rows, files on disk, recorded message
 * boxes and logged events. Tests that leave the rows as they were share the fixture of statuses();
 * tests that move, remove or check in files build a fixture of their own. Rows are set before
 * start() where the first listing has to show them, and later changes made past the windows need a
 * refresh. Answers to questions and handlers for modal dialogs are put in place before the command
 * that needs them.
 */
#include "ViewsFixture.h"

#include "app/SessionLife.h"
#include "archive/VersionStamp.h"
#include "db/Edit.h"
#include "db/Schema.h"
#include "editor/FileSource.h"
#include "flows/CheckOutIn.h"
#include "flows/FileListModels.h"
#include "flows/GetRevert.h"
#include "flows/ReleaseCheckOut.h"
#include "flows/PropertiesDialog.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStatusTipEvent>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

namespace {

// The order here is the order of the words in the expected strings of
// commandsFollowTheSelection_data(). The names share a prefix of three letters, which
// enabledCommands() cuts off. Release is not among them and has a test of its own.
const QString kCommands[] = {QStringLiteral("mniCHECKIN"), QStringLiteral("mniCHECKOUT"), QStringLiteral("mniGET"),
                             QStringLiteral("mniREMOVE"),  QStringLiteral("mniREQUEST"),  QStringLiteral("mniREVERT"),
                             QStringLiteral("mniOPEN"),    QStringLiteral("mniSENDTO"),   QStringLiteral("mniPROP")};

} // namespace

// The master list and the navigator of a running program, driven through their menus, keys,
// header clicks and drops.
class MasterViewTest : public QObject
{
    Q_OBJECT

    // ADM's view of eight files of "Source", sizes and versions chosen for the sorts:
    //   a.c available (ADM), b.c available (AB), c.c changed by AB, d.c changed (ADM), n.txt new
    //   (ADM, no private copy), m.c checked out by ADM, o.c and p.c checked out by AB.
    std::unique_ptr<ViewsFixture> m_statuses;

    // Builds the shared fixture on first use and hands out the same one from then on. The result
    // of start() is not looked at here, so the tests that call this begin with QVERIFY(f.main()).
    // Whatever such a test changes, such as sorting, view style or callbacks, it has to put back
    // for the tests after it.
    ViewsFixture &statuses()
    {
        if (m_statuses)
            return *m_statuses;
        m_statuses = std::make_unique<ViewsFixture>();
        ViewsFixture &f = *m_statuses;
        f.addFiles({QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.c"), QStringLiteral("d.c"), QStringLiteral("n.txt"),
                    QStringLiteral("m.c"), QStringLiteral("o.c"), QStringLiteral("p.c")});
        const QString ab = QStringLiteral("AB");
        // Sizes are kept as text, some with a thousands separator. That is what makes the size
        // sort worth testing: as text "1,100" would come before "9", as a number it comes after
        // 700.
        const auto size = [](const char *text) { return qMakePair(QStringLiteral("Filesize"), QVariant(QString::fromLatin1(text))); };
        const auto field = [](const char *name, const QVariant &v) { return qMakePair(QString::fromLatin1(name), v); };
        // 1000 and 900 differ in order by kind: as numbers 900 is first, as text the one that
        // begins with 1 is. The version column is expected to go by text.
        f.setRow(QStringLiteral("a.c"), {size("10"), field("VerNo", 1000)});
        f.setRow(QStringLiteral("b.c"), {size("9"), field("VerNo", 900), field("LastEdit", ab)});
        // c.c and d.c get a VersionA of their own, which puts them among the changed files.
        // LastEdit then decides whose change it is: AB's for c.c, while d.c keeps ADM.
        f.setRow(QStringLiteral("c.c"), {size("1,100"), field("VersionA", 12345), field("LastEdit", ab)});
        f.setRow(QStringLiteral("d.c"), {size("200"), field("VersionA", 12345)});
        f.setRow(QStringLiteral("n.txt"), {size("5")});
        f.setRow(QStringLiteral("m.c"), {size("30"), field("Status", 2)});
        f.setRow(QStringLiteral("o.c"), {size("700"), field("Status", 2), field("LastEdit", ab)});
        f.setRow(QStringLiteral("p.c"), {size("2,000"), field("Status", 2), field("LastEdit", ab)});
        (void)archive::makeArchive(f.privatePath(QStringLiteral("n.txt")));
        // The row of n.txt stays, but its private copy is gone before the program starts. This
        // makes the file count as new in the selections and gives
        // sendToDesktopCopiesThePrivateCopy() a file it cannot copy.
        QFile::remove(f.privatePath(QStringLiteral("n.txt")));
        f.start();
        return f;
    }

    // Asks the actions themselves, not the menu, and joins the enabled ones in the order of
    // kCommands, for instance "GET OPEN SENDTO PROP". With no command enabled the result is an
    // empty string, which is what an empty selection expects.
    static QString enabledCommands(MasterListWindow *master)
    {
        QStringList on;
        for (const QString &name : kCommands)
            if (master->action(name)->isEnabled())
                on << name.mid(3);
        return on.join(QLatin1Char(' '));
    }

    // Clicks the middle of the section, since a press near its edge would start a resize instead
    // of a sort. sectionViewportPosition() takes account of a header that is scrolled sideways.
    static void clickHeader(FileListView *list, int column)
    {
        QHeaderView *h = list->details()->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    }

    // The point is in viewport coordinates and makes sense only for a node that is laid out: its
    // ancestors must be expanded and the node scrolled into view first, or visualRect() is empty
    // and a drop would miss it.
    static QPoint centre(QTreeView *tree, const QModelIndex &node) { return tree->visualRect(node).center(); }

    // Whether another copy could take the file's row lock now.
    static bool rowFree(ViewsFixture &f, const QString &name)
    {
        // A separate session of AB tries to lock the row, with an interaction that shows no box.
        // The edit is only tested for success and nothing is written through it, so the call tells
        // about the lock without changing the row.
        auto other = f.session(QStringLiteral("AB"));
        SilentInteraction silent;
        auto edit = other->lockAndEdit(f.row(name), silent);
        return bool(edit);
    }

private slots:
    // Ends the shared program within the test run rather than in the destructor of the test
    // object.
    void cleanupTestCase() { m_statuses.reset(); }

    // Puts a model tester on the models behind the lists and the tree, proxies and sources alike.
    // A tester checks its model at once and again on its change signals, so the refresh and the
    // two node choices that follow run under its eyes. Failures are reported as failures of this
    // test.
    void modelsHoldTogether()
    {
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
        for (QAbstractItemModel *m :
             {static_cast<QAbstractItemModel *>(f.master()->list()->model()), f.master()->list()->model()->sourceModel(),
              static_cast<QAbstractItemModel *>(f.privateView()->list()->model()), f.navigator()->tree()->model(),
              static_cast<QAbstractItemModel *>(f.navigator()->model())})
            testers.push_back(std::make_unique<QAbstractItemModelTester>(m, QAbstractItemModelTester::FailureReportingMode::QtTest));
        f.main()->action(QStringLiteral("topREFRESHALL"))->trigger();
        f.chooseNode({QStringLiteral("Widgets"), QStringLiteral("Docs")}, QStringLiteral("Docs"));
        f.chooseNode({QStringLiteral("Widgets")}, QString());
    }

    // In the row names the first letter tells about check-out, the second about changes, the third
    // about the last editor; a dash means that the selection is mixed in that respect. "A E -" is
    // m.c and o.c: both checked out, neither changed, one last edited by ADM and one by AB.
    void commandsFollowTheSelection_data()
    {
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("enabled");
        // A: all checked out, D: none; B: all changed or new, E: none; C: all last edited by the
        // user, F: none. Request waits for the messages between copies.
        const auto row = [](const char *name, const char *files, const char *enabled) {
            // Splitting an empty string would give a list with one empty name. SkipEmptyParts
            // makes it an empty list, so the row for no selection really selects nothing.
            QTest::newRow(name) << QString::fromLatin1(files).split(QLatin1Char(' '), Qt::SkipEmptyParts) << QString::fromLatin1(enabled);
        };
        row("nothing selected", "", "");
        row("A E C", "m.c", "CHECKIN REVERT OPEN SENDTO PROP");
        row("A E F", "o.c p.c", "GET REQUEST OPEN SENDTO PROP");
        // One file of each holder leaves only what suits both: Check In and Revert need ADM's own
        // check-outs, Get needs files held by others, while Request stays as soon as somebody else
        // holds one of them.
        row("A E -", "m.c o.c", "REQUEST OPEN SENDTO PROP");
        row("D E C", "a.c", "CHECKOUT REMOVE OPEN SENDTO PROP");
        row("D E F", "b.c", "CHECKOUT REMOVE OPEN SENDTO PROP");
        row("D E -", "a.c b.c", "CHECKOUT REMOVE OPEN SENDTO PROP");
        // Changed and new files offer Get but no Check Out: the private copy has to be brought up
        // to date first. Who made the last edit makes no difference in this group.
        row("D B C", "d.c n.txt", "GET OPEN SENDTO PROP");
        row("D B F", "c.c", "GET OPEN SENDTO PROP");
        row("D B -", "c.c d.c", "GET OPEN SENDTO PROP");
        row("D - C", "a.c d.c", "OPEN SENDTO PROP");
        row("D - F", "b.c c.c", "OPEN SENDTO PROP");
        row("D - -", "a.c c.c", "OPEN SENDTO PROP");
        // From here on available files are mixed with checked out or changed ones, and only the
        // commands that suit a file in whatever state remain.
        row("- E C", "a.c m.c", "OPEN SENDTO PROP");
        row("- E F", "b.c o.c", "OPEN SENDTO PROP");
        row("- E -", "a.c o.c", "OPEN SENDTO PROP");
        row("- - C", "d.c m.c", "OPEN SENDTO PROP");
        row("- - F", "c.c o.c", "OPEN SENDTO PROP");
        row("- - -", "a.c b.c c.c d.c n.txt m.c o.c p.c", "OPEN SENDTO PROP");
    }

    void commandsFollowTheSelection()
    {
        QFETCH(QStringList, selected);
        QFETCH(QString, enabled);
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        ViewsFixture::select(f.master()->list(), selected);
        QCOMPARE(f.master()->selectedNames().size(), selected.size());
        QCOMPARE(enabledCommands(f.master()), enabled);
        // The private list takes master rows exactly while Remove is offered for them.
        const bool taken = enabled.contains(QLatin1String("REMOVE"));
        // A drop that is taken asks whether to remove the files. The answer No keeps them, which
        // matters because the next rows use the same fixture.
        if (taken)
            f.boxes().answerNo(); // the remove question
        QCOMPARE(ViewsFixture::drop(f.master()->list(), f.privateView()->list()->details()->viewport(), QPoint(5, 5)), taken);
        // Shows that the No was heeded: the first selected file is still under control. For the
        // empty selection a.c stands in, as value(0) has nothing to give.
        QCOMPARE(f.underControl(selected.value(0, QStringLiteral("a.c"))), true);
    }

    void columnsSortAscendingByTheirRule_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("order");
        QTest::newRow("name") << 0 << "a.c b.c c.c d.c m.c n.txt o.c p.c";
        // By value the sizes run 5, 9, 10, 30, 200, 700, 1,100, 2,000, which gives n.txt first and
        // p.c last.
        QTest::newRow("size as a number") << 1 << "n.txt b.c a.c m.c d.c o.c c.c p.c";
        // The files without a version set here are equal and come in name order; then a.c with
        // 1000 and last b.c with 900, as text has it.
        QTest::newRow("version as text") << 2 << "c.c d.c m.c n.txt o.c p.c a.c b.c";
        // "AB" sorts before "ADM", and within one user the files are in name order.
        QTest::newRow("last edit") << 3 << "b.c c.c o.c p.c a.c d.c m.c n.txt";
        // The apostrophe in "Checked Out By 'AB'" has a lower code than the Y in "Checked Out By
        // You", so o.c and p.c come before m.c. "Changed" comes before "Checked" by its third
        // letter.
        QTest::newRow("status by character code") << 4 << "a.c b.c c.c d.c o.c p.c m.c n.txt";
    }

    void columnsSortAscendingByTheirRule()
    {
        QFETCH(int, column);
        QFETCH(QString, order);
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        FileListView *list = f.master()->list();
        // Each row starts from the name order, since the shared list keeps the sorting of the row
        // before. Files that are equal in the tested column are expected in that same order.
        clickHeader(list, 0);
        QCOMPARE(f.master()->sortColumn(), 0);
        for (int click = 0; click < 2; ++click) { // a second click does not turn the order round
            clickHeader(list, column);
            QCOMPARE(f.master()->sortColumn(), column);
            QCOMPARE(ViewsFixture::names(list).join(QLatin1Char(' ')), order);
        }
        // Back to the name order, because later tests on this fixture compare selected names in
        // list order.
        clickHeader(list, 0);
    }

    // The four status items split the eight files without overlap: 2 available, 3 changed or new,
    // 1 held by ADM and 2 held by AB. A file in a wrong group therefore makes two rows fail.
    void selectByStatus_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("selected");
        QTest::newRow("all") << "mniSELALL"
                             << "a.c b.c c.c d.c m.c n.txt o.c p.c";
        QTest::newRow("available") << "mniSELAVAILABLE"
                                   << "a.c b.c";
        QTest::newRow("changed or new") << "mniSELCHANGED"
                                        << "c.c d.c n.txt";
        QTest::newRow("checked out by you") << "mniSELCHKY"
                                            << "m.c";
        QTest::newRow("checked out by others") << "mniSELCHKX"
                                               << "o.c p.c";
        QTest::newRow("main menu with the master view active") << "topSELECTALL"
                                                               << "a.c b.c c.c d.c m.c n.txt o.c p.c";
    }

    void selectByStatus()
    {
        QFETCH(QString, item);
        QFETCH(QString, selected);
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        // Starts with m.c selected, the one file for which Check In is enabled. The last check can
        // then tell whether the commands were updated: for each other selection Check In has to go
        // off.
        ViewsFixture::select(f.master()->list(), {QStringLiteral("m.c")});
        // The main menu's command works on the active view, so the master list is made active
        // first. The sub window is the parent of the view, not the view itself.
        f.main()->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f.master()->parentWidget()));
        // The prefix tells which window owns the action: "top" names belong to the main window,
        // the rest to the master list.
        QAction *a = item.startsWith(QLatin1String("top")) ? f.main()->action(item) : f.master()->action(item);
        QVERIFY(a->isEnabled());
        a->trigger();
        QCOMPARE(f.master()->selectedNames().join(QLatin1Char(' ')), selected);
        // The commands follow the new selection at once.
        QCOMPARE(f.master()->action(QStringLiteral("mniCHECKIN"))->isEnabled(), selected == QLatin1String("m.c"));
    }

    // Goes through the ways in which the master list and the main window act on each other:
    // opening by Enter, the description pane, a file handed over, and the view style. The shared
    // fixture is used, so callback, style and grid lines are set back.
    void openDescriptionJumpAndViewStyle()
    {
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        MainWindow *main = f.main();
        QList<QPair<QString, int>> opened;
        main->openFileWindow = [&](const QString &path, int source) { opened.append({path, source}); };
        // The callback refers to the local list opened, while the main window outlives this
        // function. The guard takes the callback away also when a check fails and returns early.
        const auto restore = qScopeGuard([main] { main->openFileWindow = nullptr; });
        FileListView *list = f.master()->list();

        // Enter opens the private copy of the first selected file; with nothing selected, nothing.
        ViewsFixture::select(list, {QStringLiteral("d.c"), QStringLiteral("b.c")});
        list->details()->setFocus();
        QTest::keyClick(list->details(), Qt::Key_Return);
        ViewsFixture::select(list, {});
        QTest::keyClick(list->details(), Qt::Key_Return);
        QCOMPARE(opened, (QList<QPair<QString, int>> {{f.privatePath(QStringLiteral("b.c")), 1}}));

        // The Description window follows the selection.
        f.setRow(QStringLiteral("o.c"), {{QStringLiteral("Description"), QStringLiteral("Talks to the printer.")}});
        ViewsFixture::select(list, {QStringLiteral("o.c")});
        QCOMPARE(child<QPlainTextEdit>(main, "memDESCRIPTION")->toPlainText(), QStringLiteral("Talks to the printer."));

        // A file handed over selects its namesakes of the private directory.
        main->jumpFileHandOver(f.privatePath(QStringLiteral("m.pas")));
        QCOMPARE(f.master()->selectedNames(), QStringList {QStringLiteral("m.c")});

        // The view style and the grid lines reach the lists.
        main->action(QStringLiteral("topSMALL"))->trigger();
        QCOMPARE(list->currentWidget(), static_cast<QWidget *>(list->icons()));
        QCOMPARE(f.privateView()->list()->currentWidget(), static_cast<QWidget *>(f.privateView()->list()->icons()));
        main->action(QStringLiteral("topDETAILS"))->trigger();
        main->action(QStringLiteral("topGRID"))->trigger();
        QCOMPARE(list->currentWidget(), static_cast<QWidget *>(list->details()));
        QVERIFY(list->details()->showGrid());
        main->action(QStringLiteral("topGRID"))->trigger();
    }

    // Works on a fixture of its own, because it rewrites private files and removes one from
    // control. The three files take one path each: got.c is fetched, held.c is checked out and
    // reverted, gone.c is removed by key.
    void getRevertAndRemoveFromTheMasterList()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("got.c"), QStringLiteral("held.c"), QStringLiteral("gone.c")});
        QVERIFY(f.start());
        FileListView *list = f.master()->list();
        // Another user's newer version of got.c; held.c checked out and edited.
        f.setRow(QStringLiteral("got.c"), {{QStringLiteral("VersionA"), archive::toStamp(QDateTime::currentDateTime().addSecs(-7200))}});
        ViewsFixture::select(list, {QStringLiteral("held.c")});
        f.master()->action(QStringLiteral("mniCHECKOUT"))->trigger();
        ViewsFixture::write(f.privatePath(QStringLiteral("held.c")), "spoilt\n");

        f.master()->action(QStringLiteral("mniREFRESH"))->trigger();
        // Only VersionA of got.c was set and LastEdit was left alone, so the list puts the change
        // down to ADM. Get then makes the private copy match, and the status goes back to
        // Available.
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("got.c"), 4), QStringLiteral("Changed By 'ADM'"));
        ViewsFixture::select(list, {QStringLiteral("got.c")});
        f.master()->action(QStringLiteral("mniGET"))->trigger();
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("got.c"), 4), QStringLiteral("Available"));

        ViewsFixture::select(list, {QStringLiteral("held.c")});
        // The answer is laid down before the command, since the question comes up while trigger()
        // is still running.
        f.boxes().answerYes();
        f.master()->action(QStringLiteral("mniREVERT"))->trigger();
        QFile held(f.privatePath(QStringLiteral("held.c")));
        QVERIFY(held.open(QIODevice::ReadOnly));
        // Revert brings back the contents the file had at check-out, in place of "spoilt", but
        // does not give the check-out up: the next line still finds the file held by ADM.
        QCOMPARE(held.readAll(), QByteArray("contents of held.c\n"));
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("held.c"), 4), QStringLiteral("Checked Out By You"));

        // The Delete key removes an available file, after the question.
        ViewsFixture::select(list, {QStringLiteral("gone.c")});
        // Delete is a key of the list, so the table needs the focus to receive it.
        list->details()->setFocus();
        f.boxes().answerYes();
        QTest::keyClick(list->details(), Qt::Key_Delete);
        QVERIFY(!f.underControl(QStringLiteral("gone.c")));
        // Only gone.c has left the list. The fetched and the reverted file are still there, and no
        // error box came up on the way.
        QCOMPARE(ViewsFixture::names(list), (QStringList {QStringLiteral("got.c"), QStringLiteral("held.c")}));
        QVERIFY(f.boxes().texts(Kind::Error).isEmpty());
    }

    // Takes main.c through a whole round: available, checked out, changed, checked in. At each
    // stage the status text is checked, and beside it, where they tell more, the image colour, the
    // table row, the summary and the tree. At the end a second user's check-out has to reach the
    // same list.
    void checkOutAndInFromTheMasterList()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("main.c"), QStringLiteral("util.c")});
        // Set before start(), so that the program finds the colour when it first reads the user.
        // The digits stand for blue, green and red in this order, so 0000FF has only red in it.
        f.env().setUserField(QStringLiteral("ADM"), QStringLiteral("Colour1"), QStringLiteral("0000FF")); // available: red
        MainWindow *main = f.start();
        QVERIFY(main);
        FileListView *list = f.master()->list();
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("main.c"), 4), QStringLiteral("Available"));
        // The status image is a circle in the user's colour for the status (blue, green, red digits).
        const auto imageColour = [list] {
            // The row is looked up by name each time, as the lambda is called both before and
            // after the check-out. Pixel 8, 8 is the middle of the 16 by 16 image and lies inside
            // the circle, away from its smoothed edge.
            const QModelIndex first = list->model()->index(int(ViewsFixture::names(list).indexOf(QStringLiteral("main.c"))), 0);
            return first.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().pixelColor(8, 8);
        };
        QCOMPARE(imageColour(), QColor(255, 0, 0));

        ViewsFixture::select(list, {QStringLiteral("main.c")});
        f.master()->action(QStringLiteral("mniCHECKOUT"))->trigger();
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("main.c"), 4), QStringLiteral("Checked Out By You"));
        // Blue FF is 255, green 80 is 128 and red 00 is 0. Read as red, green, blue the colour
        // would be orange, so this value also proves the order of the digits.
        QCOMPARE(imageColour(), QColor(0, 128, 255)); // "FF8000"
        // The table agrees with the list: 2 is the status of a file that is checked out.
        QCOMPARE(f.row(QStringLiteral("main.c")).Status, 2);
        // In the summary X counts the files held by other users and You those of the current one.
        // Of the two files one is available and one is held by ADM.
        QCOMPARE(main->statusPanel(0)->text(),
                 QStringLiteral("2 File(s). 1 Available, 1 File(s) Checked Out (X: 0/You: 1), 0 File(s) Changed/New."));
        QVERIFY(main->progressBar()->isHidden());

        ViewsFixture::write(f.privatePath(QStringLiteral("main.c")), "int main() { return 1; }\n");
        ViewsFixture::select(list, {QStringLiteral("main.c")});
        QVERIFY(f.master()->action(QStringLiteral("mniCHECKIN"))->isEnabled());
        f.master()->action(QStringLiteral("mniCHECKIN"))->trigger();
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("main.c"), 4), QStringLiteral("Available"));
        // The check-in of a changed file raises the version by one, from 100 to 101.
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("main.c"), 2), db::formatVerNo(101));
        QVERIFY(f.boxes().texts(Kind::Error).isEmpty());

        // The tree shows the archived version at once, and a refresh of its own agrees.
        const QStringList file
            = {QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("2 File(s)"), QStringLiteral("main.c")};
        // The history holds the version that was replaced, 100, and not the new 101, which is the
        // present state of the file.
        QCOMPARE(f.childTexts(f.node(file)), QStringList {db::formatVerNo(100)});
        child<QToolButton>(f.navigator(), "btnREFRESH")->click();
        QCOMPARE(f.childTexts(f.node(file)), QStringList {db::formatVerNo(100)});
        // Neither the check-in nor the navigator's own refresh has moved the selection away from
        // the project root.
        QCOMPARE(f.navigator()->selectedNode(), f.node({QStringLiteral("Widgets")}));

        // Another user's check-out shows after Refresh All, also with the project root shown already.
        auto ab = f.session(QStringLiteral("AB"));
        // AB works through a session and a workspace of its own, as a second copy of the program
        // would. The main window hears nothing of this check-out until it refreshes.
        auto abWs = flows::Workspace::load(*ab);
        QVERIFY(abWs);
        SilentInteraction quiet;
        QCOMPARE(flows::checkOutFile(*abWs, QStringLiteral("util.c"), quiet), flows::FileResult::Done);
        main->action(QStringLiteral("topREFRESHALL"))->trigger();
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("util.c"), 4), QStringLiteral("Checked Out By 'AB'"));
    }

    // AB takes util.c through a second session, and ADM then releases it from the master list.
    // Main.c, which nobody holds, serves as the case where the command is shown but disabled.
    void releaseFromTheMasterList()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("main.c"), QStringLiteral("util.c")});
        MainWindow *main = f.start();
        QVERIFY(main);
        auto ab = f.session(QStringLiteral("AB"));
        auto abWs = flows::Workspace::load(*ab);
        QVERIFY(abWs);
        SilentInteraction quiet;
        QCOMPARE(flows::fetchFile(*abWs, QStringLiteral("util.c"), quiet), flows::FileResult::Done);
        QCOMPARE(flows::checkOutFile(*abWs, QStringLiteral("util.c"), quiet), flows::FileResult::Done);
        main->action(QStringLiteral("topREFRESHALL"))->trigger();
        FileListView *list = f.master()->list();
        QAction *release = f.master()->action(QStringLiteral("mniRELEASE"));

        ViewsFixture::select(list, {QStringLiteral("main.c")});
        QVERIFY(release->isVisible());
        QVERIFY(!release->isEnabled()); // nobody holds it

        ViewsFixture::select(list, {QStringLiteral("util.c")});
        QVERIFY(release->isEnabled());
        f.boxes().answerYes();
        release->trigger();
        // Exactly one question is expected. It names the file, the user who holds it and that
        // user's full name, so that ADM knows whose check-out is given up.
        QCOMPARE(f.boxes().texts(Kind::Confirmation),
                 QStringList {flows::releaseQuestionText(QStringLiteral("util.c"), QStringLiteral("AB"), QStringLiteral("AB Person"))});
        QCOMPARE(ViewsFixture::cell(list, QStringLiteral("util.c"), 4), QStringLiteral("Available"));
        // Status goes from 2 back to 1, so the release has reached the table and is not just shown
        // in the list.
        QCOMPARE(f.row(QStringLiteral("util.c")).Status, 1);
        QVERIFY(f.boxes().texts(Kind::Error).isEmpty());
    }

    void navigatorOrdersByTextAndFollowsARestingSelection()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("Zeta.c"), QStringLiteral("alpha.c")});
        f.addFiles({QStringLiteral("readme.txt")}, QStringLiteral("Docs"));
        // Inserted before the start and in neither number nor text order, so the order found in
        // the tree must come from sorting. By number it would be 200, 900, 1000; the tree is
        // expected to give 1000, 200, 900.
        for (int v : {200, 1000, 900})
            QVERIFY(f.table<db::VersionRow>().insert(
                db::VersionRow {ViewsFixture::kProject, QStringLiteral("Zeta.c"), v, 0, QTime(9, 0), QDate(2024, 1, 1)}));
        QVERIFY(f.start());
        const QModelIndex top = f.node({QStringLiteral("Widgets")});
        // Source has category code 1 and Docs 2, so an order by code would turn the two round.
        QCOMPARE(f.childTexts(top), (QStringList {QStringLiteral("Docs"), QStringLiteral("Source")})); // by text, not by code
        QCOMPARE(f.childTexts(f.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("2 File(s)")})),
                 (QStringList {QStringLiteral("alpha.c"), QStringLiteral("Zeta.c")})); // without regard to case
        QCOMPARE(f.childTexts(
                     f.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("2 File(s)"), QStringLiteral("Zeta.c")})),
                 (QStringList {db::formatVerNo(1000), db::formatVerNo(200), db::formatVerNo(900)}));
        QCOMPARE(f.childTexts(f.node({QStringLiteral("Widgets"), QStringLiteral("Docs")})), QStringList {QStringLiteral("1 File(s)")});

        // Moving quickly through nodes refreshes the master list once, for the node it rests on.
        const auto refreshes = [&f] { return f.env().eventTexts().count(QStringLiteral("Refreshed master list.")); };
        const qsizetype before = refreshes();
        f.navigator()->selectNode(f.node({QStringLiteral("Widgets"), QStringLiteral("Docs")}));
        // Selected right after Docs, before the navigator has had time to act. Docs must be
        // skipped, so that only Source leads to a refresh.
        f.navigator()->selectNode(f.node({QStringLiteral("Widgets"), QStringLiteral("Source")}));
        QTRY_COMPARE(f.views()->currentCategory(), QStringLiteral("Source"));
        // The category is already right here. The extra wait gives a late second refresh the time
        // to happen, so that the count afterwards can be trusted to be final.
        QTest::qWait(700);
        QCOMPARE(refreshes(), before + 1);
        // Unlike the tree, the master list puts Zeta.c first: it goes by character code, where
        // capitals come before small letters.
        QCOMPARE(ViewsFixture::names(f.master()->list()), (QStringList {QStringLiteral("Zeta.c"), QStringLiteral("alpha.c")}));
        QCOMPARE(child<QGroupBox>(f.master(), "grpMASTERDIR")->title(), QStringLiteral("Widgets - Category (Source)"));
        // A file or version node of the category shown changes nothing.
        f.navigator()->selectNode(f.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("2 File(s)"),
                                          QStringLiteral("Zeta.c"), db::formatVerNo(200)}));
        // The kind of node decides the menu and the buttons. A version node brings popTREEVER and
        // enables Revert; going back to the category brings popTREE and disables it again.
        QCOMPARE(f.navigator()->currentMenu()->objectName(), QStringLiteral("popTREEVER"));
        QVERIFY(child<QToolButton>(f.navigator(), "btnREVERT")->isEnabled());
        QTest::qWait(700);
        QCOMPARE(refreshes(), before + 1);
        f.navigator()->selectNode(f.node({QStringLiteral("Widgets"), QStringLiteral("Source")}));
        QCOMPARE(f.navigator()->currentMenu()->objectName(), QStringLiteral("popTREE"));
        QVERIFY(!child<QToolButton>(f.navigator(), "btnREVERT")->isEnabled());
    }

    // Files in folders: the folders hang below each category's files group, before the files beside
    // them; a folder node shows that folder of the category, a file node keeps a folder that lists
    // it; moving files to another category takes their folders along.
    void navigatorShowsFoldersInsideCategories()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("top.c"), QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c"), QStringLiteral("src/ui/c.c"),
                    QStringLiteral("lib/a.c")});
        f.addFiles({QStringLiteral("guide.txt")}, QStringLiteral("Docs"));
        QVERIFY(f.table<db::VersionRow>().insert(
            db::VersionRow {ViewsFixture::kProject, QStringLiteral("src/ui/b.c"), 100, 0, QTime(9, 0), QDate(2024, 1, 1)}));
        QVERIFY(f.start());
        // Watches the navigator's model through the whole test, above all while the drop further
        // down moves nodes and removes an emptied folder in place.
        QAbstractItemModelTester tester(f.navigator()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The group counts the files in its folders as well: top.c, two under src/ui, src/a.c and
        // lib/a.c make 5.
        const QStringList group = {QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("5 File(s)")};
        const auto at = [&](const QStringList &below) { return f.node(group + below); };
        QCOMPARE(f.childTexts(at({})), (QStringList {QStringLiteral("lib"), QStringLiteral("src"), QStringLiteral("top.c")}));
        // The folder ui comes before a.c although its name sorts later, since folders go first at
        // each level.
        QCOMPARE(f.childTexts(at({QStringLiteral("src")})), (QStringList {QStringLiteral("ui"), QStringLiteral("a.c")}));
        QCOMPARE(f.childTexts(at({QStringLiteral("src"), QStringLiteral("ui")})), (QStringList {QStringLiteral("b.c"), QStringLiteral("c.c")}));
        const QModelIndex version = at({QStringLiteral("src"), QStringLiteral("ui"), QStringLiteral("b.c"), db::formatVerNo(100)});
        QVERIFY(version.isValid());
        // The version node shows only a number and its parent only b.c. The full name with its
        // folders still has to come out of it, as the archive commands need it.
        QCOMPARE(nodeFileName(version), QStringLiteral("src/ui/b.c"));
        QCOMPARE(f.childTexts(f.node({QStringLiteral("Widgets"), QStringLiteral("Docs"), QStringLiteral("1 File(s)")})),
                 QStringList {QStringLiteral("guide.txt")}); // a flat category stays flat

        // Sorts what the master list holds, so that the steps below check which files are listed
        // without depending on the sort column.
        const auto listed = [&f] {
            QStringList out;
            for (const auto &r : f.master()->listedRows().rows)
                out << r.filename;
            out.sort();
            return out;
        };
        const auto refreshes = [&f] { return f.env().eventTexts().count(QStringLiteral("Refreshed master list.")); };
        // The steps build on each other: each starts from the folder the one before has left. A
        // file node is a good example: src/ui/c.c keeps src, because src also lists the files of
        // its subfolders, but lib/a.c is not within src/ui and so switches to lib.
        const struct
        {
            const char *name;
            QStringList node; // below the files group; empty: the category
            QString folder; // the folder shown afterwards
            QStringList files;
            bool refreshed;
        } steps[] = {
            {"a folder", {QStringLiteral("src")}, QStringLiteral("src"),
             {QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c"), QStringLiteral("src/ui/c.c")}, true},
            {"a file it lists", {QStringLiteral("src"), QStringLiteral("ui"), QStringLiteral("c.c")}, QStringLiteral("src"),
             {QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c"), QStringLiteral("src/ui/c.c")}, false},
            {"a subfolder", {QStringLiteral("src"), QStringLiteral("ui")}, QStringLiteral("src/ui"),
             {QStringLiteral("src/ui/b.c"), QStringLiteral("src/ui/c.c")}, true},
            {"a file it does not list", {QStringLiteral("lib"), QStringLiteral("a.c")}, QStringLiteral("lib"), {QStringLiteral("lib/a.c")}, true},
            {"the files group", {}, QString(),
             {QStringLiteral("lib/a.c"), QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c"), QStringLiteral("src/ui/c.c"),
              QStringLiteral("top.c")},
             true},
        };
        for (const auto &step : steps) {
            const qsizetype before = refreshes();
            f.navigator()->selectNode(at(step.node));
            // Longer than the navigator waits before it acts on a selection. For the step that
            // expects no refresh there is no signal to wait for, only time.
            QTest::qWait(700); // the selection rests
            QVERIFY2(f.views()->currentCategory() == QStringLiteral("Source"), step.name);
            QVERIFY2(f.views()->currentFolder() == step.folder, step.name);
            QVERIFY2(listed() == step.files, step.name);
            // A refresh is expected just where the folder changes, so selecting a file that is
            // already listed must cost none.
            QVERIFY2(refreshes() == before + (step.refreshed ? 1 : 0), step.name);
        }
        f.chooseNode({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("5 File(s)"), QStringLiteral("src"), QStringLiteral("ui")},
                     QStringLiteral("Source"));
        QTRY_COMPARE(f.views()->currentFolder(), QStringLiteral("src/ui"));
        QCOMPARE(child<QGroupBox>(f.master(), "grpMASTERDIR")->title(), QStringLiteral("Widgets - Category (Source) - Folder (src/ui)"));

        // Both files of src/ui dropped on Docs: they keep their folders there, and the emptied
        // folder goes from Source.
        f.master()->list()->selectRows([](int) { return true; });
        QTreeView *tree = f.navigator()->tree();
        const QModelIndex docs = f.node({QStringLiteral("Widgets"), QStringLiteral("Docs")});
        tree->scrollTo(docs);
        QVERIFY(ViewsFixture::drop(f.master()->list(), tree->viewport(), centre(tree, docs)));
        QVERIFY(f.boxes().texts(Kind::Error).isEmpty());
        // Docs has category code 2. The file name in the row is still src/ui/b.c, because only the
        // category changes, not the folder.
        QCOMPARE(f.row(QStringLiteral("src/ui/b.c")).CatCode, 2);
        // The two moved files change both counts: Docs goes from 1 to 3 and Source from 5 to 3.
        // The groups have to be looked up by their new texts.
        const QStringList docsGroup = {QStringLiteral("Widgets"), QStringLiteral("Docs"), QStringLiteral("3 File(s)")};
        QCOMPARE(f.childTexts(f.node(docsGroup)), (QStringList {QStringLiteral("src"), QStringLiteral("guide.txt")}));
        QCOMPARE(f.childTexts(f.node(docsGroup + QStringList {QStringLiteral("src"), QStringLiteral("ui")})),
                 (QStringList {QStringLiteral("b.c"), QStringLiteral("c.c")}));
        // The archived version has moved along with its file and hangs below the new node.
        QCOMPARE(f.childTexts(f.node(docsGroup + QStringList {QStringLiteral("src"), QStringLiteral("ui"), QStringLiteral("b.c")})),
                 QStringList {db::formatVerNo(100)});
        const QStringList sourceGroup = {QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("3 File(s)")};
        // With both files gone from src/ui the folder ui is no longer shown in Source, while src
        // stays because of a.c.
        QCOMPARE(f.childTexts(f.node(sourceGroup + QStringList {QStringLiteral("src")})), QStringList {QStringLiteral("a.c")});
        // The tree built afresh is the tree moved in place.
        QStringList inPlace = f.childTexts(f.node(docsGroup));
        child<QToolButton>(f.navigator(), "btnREFRESH")->click();
        QCOMPARE(f.childTexts(f.node(docsGroup)), inPlace);
    }

    // Sets up a place in both views, with selection, current row, scroll positions and an expanded
    // node, and then runs one refresh after another to see that none of it is lost. The last part
    // removes a file and checks where the selection goes when its row no longer exists.
    void placeIsKeptAcrossRefreshes()
    {
        ViewsFixture f;
        QStringList many;
        // Two digits with a leading zero keep the name order equal to the number order, so f21.c
        // follows f20.c. Forty files are meant to be more than the list and the tree can show at
        // once.
        for (int i = 0; i < 40; ++i)
            many << QStringLiteral("f%1.c").arg(i, 2, 10, QLatin1Char('0'));
        f.addFiles(many);
        f.addFiles({QStringLiteral("guide.txt")}, QStringLiteral("Docs"));
        MainWindow *main = f.start();
        QVERIFY(main);
        FileListView *list = f.master()->list();
        QTreeView *tree = f.navigator()->tree();
        const QStringList sourceFile
            = {QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("40 File(s)"), QStringLiteral("f20.c")};
        tree->expand(f.node({QStringLiteral("Widgets"), QStringLiteral("Docs")}));
        f.chooseNode(sourceFile, QStringLiteral("Source"));
        ViewsFixture::select(list, {QStringLiteral("f20.c"), QStringLiteral("f21.c")});
        // Moves the current row to f21.c without touching the selection. Selection and current row
        // are kept apart by the model, so both have to be restored and both are checked.
        list->selectionModel()->setCurrentIndex(list->model()->index(int(ViewsFixture::names(list).indexOf(QStringLiteral("f21.c"))), 0),
                                                QItemSelectionModel::NoUpdate);
        QScrollBar *scroll = list->details()->verticalScrollBar();
        // A maximum above 2 makes half of it differ from both ends, for instance 1 of 3. At 0 or
        // at the maximum a list that simply jumped there would pass as well.
        QVERIFY(scroll->maximum() > 2);
        scroll->setValue(scroll->maximum() / 2);
        const int scrolled = scroll->value();
        QScrollBar *treeScroll = tree->verticalScrollBar();
        QVERIFY(treeScroll->maximum() > 2);
        treeScroll->setValue(treeScroll->maximum() / 2);
        const int treeScrolled = treeScroll->value();

        // Reads the name in column 0 whatever column the current index is in, and compares by name
        // since the row numbers might be new after a refresh.
        const auto current = [list] { return list->selectionModel()->currentIndex().siblingAtColumn(0).data().toString(); };
        const struct
        {
            const char *name;
            std::function<void()> run;
        } refreshes[] = {
            {"check out", [&] { f.master()->action(QStringLiteral("mniCHECKOUT"))->trigger(); }},
            {"check in with a change",
             [&] {
                 ViewsFixture::write(f.privatePath(QStringLiteral("f20.c")), "changed\n");
                 f.master()->action(QStringLiteral("mniCHECKIN"))->trigger();
             }},
            {"master refresh", [&] { f.master()->action(QStringLiteral("mniREFRESH"))->trigger(); }},
            {"refresh all", [&] { main->action(QStringLiteral("topREFRESHALL"))->trigger(); }},
            {"remote refresh", [&] { f.views()->remoteRefresh(); }},
            {"navigator refresh", [&] { child<QToolButton>(f.navigator(), "btnREFRESH")->click(); }},
        };
        for (const auto &r : refreshes) {
            r.run();
            QVERIFY2(f.boxes().texts(Kind::Error).isEmpty(), r.name);
            QVERIFY2(f.master()->selectedNames() == (QStringList {QStringLiteral("f20.c"), QStringLiteral("f21.c")}), r.name);
            QVERIFY2(current() == QStringLiteral("f21.c"), r.name);
            QVERIFY2(scroll->value() == scrolled, r.name);
            // The node is looked up by its texts in each round, because an index kept from before
            // a refresh may no longer be valid.
            QVERIFY2(f.navigator()->selectedNode() == f.node(sourceFile), r.name);
            QVERIFY2(tree->isExpanded(f.node({QStringLiteral("Widgets"), QStringLiteral("Docs")})), r.name);
            QVERIFY2(treeScroll->value() == treeScrolled, r.name);
            QVERIFY2(f.views()->currentCategory() == QStringLiteral("Source"), r.name);
        }
        // The check-in's new history is in the tree without a refresh of its own.
        QCOMPARE(f.childTexts(f.node(sourceFile)), QStringList {db::formatVerNo(100)});

        // Removed files leave the row that takes their place selected, and their node's nearest
        // remaining ancestor.
        ViewsFixture::select(list, {QStringLiteral("f20.c")});
        f.boxes().answerYes();
        f.master()->action(QStringLiteral("mniREMOVE"))->trigger();
        QVERIFY(!f.underControl(QStringLiteral("f20.c")));
        QCOMPARE(f.master()->selectedNames(), QStringList {QStringLiteral("f21.c")});
        // The node of f20.c was the selected one. With it gone the selection falls to the files
        // group, whose text now counts 39 instead of 40.
        QCOMPARE(f.navigator()->selectedNode(),
                 f.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("39 File(s)")}));
        QCOMPARE(f.views()->currentCategory(), QStringLiteral("Source"));
    }

    void statusPanelKeepsTheActiveViewsSummary()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("a.c"), QStringLiteral("b.c")});
        // Lies in the private directory but is not under control, so it shows in the private list
        // alone. This gives the two lists different summaries: 2 files there, 1 here.
        ViewsFixture::write(f.privatePath(QStringLiteral("extra.txt")), "not yet added\n");
        MainWindow *main = f.start();
        QVERIFY(main);
        QLabel *panel = main->statusPanel(0);
        const QString masterSummary = QStringLiteral("2 File(s). 2 Available, 0 File(s) Checked Out (X: 0/You: 0), 0 File(s) Changed/New.");
        const QString privateSummary = QStringLiteral("1 File(s).");
        const auto activate
            = [&](QWidget *view) { main->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(view->parentWidget())); };
        // Sends the event that Qt sends when the pointer is on a menu item. An empty tip is the
        // sign that the hint has ended.
        const auto hint = [&](const QString &tip) {
            QStatusTipEvent e(tip);
            QCoreApplication::sendEvent(main, &e);
        };

        activate(f.master());
        QCOMPARE(panel->text(), masterSummary);
        main->action(QStringLiteral("topREFRESHALL"))->trigger(); // the private list refreshes last
        QCOMPARE(panel->text(), masterSummary);
        // A menu hint shows over the summary, which comes back when the hint ends.
        hint(main->action(QStringLiteral("topREFRESHALL"))->statusTip());
        QCOMPARE(panel->text(), main->action(QStringLiteral("topREFRESHALL"))->statusTip());
        hint(QString());
        QCOMPARE(panel->text(), masterSummary);

        // The other way round from above: with the private list active, neither Refresh All nor a
        // remote refresh of the master list may put the master's summary in its place.
        activate(f.privateView());
        QCOMPARE(panel->text(), privateSummary);
        main->action(QStringLiteral("topREFRESHALL"))->trigger();
        QCOMPARE(panel->text(), privateSummary);
        f.views()->remoteRefresh();
        QCOMPARE(panel->text(), privateSummary);
        activate(f.navigator()); // the navigator chooses what the master list shows
        QCOMPARE(panel->text(), masterSummary);

        // A flow that refreshes nothing leaves the summary, not its last file's status.
        activate(f.master());
        ViewsFixture::select(f.master()->list(), {QStringLiteral("a.c")});
        f.master()->action(QStringLiteral("mniCHECKOUT"))->trigger();
        const QString heldSummary = QStringLiteral("2 File(s). 1 Available, 1 File(s) Checked Out (X: 0/You: 1), 0 File(s) Changed/New.");
        QCOMPARE(panel->text(), heldSummary);
        // Revert changes the private file but no status, so the summary has to read the same
        // before and after it: one available, one held by ADM.
        f.boxes().answerYes();
        f.master()->action(QStringLiteral("mniREVERT"))->trigger();
        QCOMPARE(panel->text(), heldSummary);
    }

    void columnsFitTheirContentAndCutCellsTellTheWholeText()
    {
        ViewsFixture f;
        const QString longName = QStringLiteral("a-rather-long-name-of-a-source-file-in-the-project.c");
        f.addFiles({QStringLiteral("x.c"), longName});
        // Gives the long name a long status text too, so that more than one column has to grow
        // beyond its heading.
        f.setRow(longName, {{QStringLiteral("Status"), 2}, {QStringLiteral("LastEdit"), QStringLiteral("AB")}});
        QVERIFY(f.start());
        FileListView *list = f.master()->list();
        QTableView *details = list->details();
        QHeaderView *header = details->horizontalHeader();
        // The cast is needed because sizeHintForColumn() is public in QAbstractItemView but
        // protected in QTableView. The call is virtual, so the table's own answer is still the one
        // used.
        for (int c = 0; c < 5; ++c)
            QVERIFY2(header->sectionSize(c) >= static_cast<QAbstractItemView *>(details)->sizeHintForColumn(c),
                     qPrintable(QString::number(c)));
        // A narrower window scrolls the list instead of cutting the names.
        const int nameWidth = header->sectionSize(0);
        f.main()->action(QStringLiteral("topTILEVERT"))->trigger();
        // Makes sure that the tiled window really is too narrow for the columns; otherwise an
        // unchanged name column would prove nothing.
        QVERIFY(details->viewport()->width() < header->length());
        QCOMPARE(header->sectionSize(0), nameWidth);

        // A cut cell tells its whole text; one shown whole tells nothing.
        const QModelIndex longCell = list->model()->index(int(ViewsFixture::names(list).indexOf(longName)), 0);
        // Sends a help event to the viewport at the middle of the cell, as resting the pointer
        // there would, and returns the text of the tip or an empty string when none shows.
        const auto tipAt = [&](const QModelIndex &cell) {
            const QPoint at = details->visualRect(cell).center();
            QHelpEvent help(QEvent::ToolTip, at, details->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(details->viewport(), &help);
            return QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        // Forty pixels are far too few for the long name, so the tip must give it in full. The
        // section then gets the width its contents ask for, and the tip must go.
        header->resizeSection(0, 40);
        QCOMPARE(tipAt(longCell), longName);
        header->resizeSection(0, static_cast<QAbstractItemView *>(details)->sizeHintForColumn(0));
        // QToolTip takes a moment to hide, so the check is repeated until the tip is gone.
        QTRY_COMPARE(tipAt(longCell), QString());

        // The icon styles that lay names out in rows give each name its whole width.
        for (int style : {1, 2}) {
            list->setViewStyle(style);
            const QListView *icons = list->icons();
            const int needed = icons->fontMetrics().horizontalAdvance(longName);
            QVERIFY2(icons->visualRect(longCell).width() > needed, qPrintable(QString::number(style)));
        }
    }

    // Makes each sub window active in turn. The command has to go off for the master list and be
    // on for the others, so its state must follow each change of the active window.
    void exploreIsOffOnTheMasterListOfAProjectInTheDatabase()
    {
        ViewsFixture f(true);
        f.addFiles({QStringLiteral("a.c")});
        gui::MainWindow *main = f.start();
        QVERIFY(main);
        QAction *explore = main->action(QStringLiteral("topEXPLORE"));
        for (QMdiSubWindow *sub : main->mdiArea()->subWindowList()) {
            main->mdiArea()->setActiveSubWindow(sub);
            QCOMPARE(explore->isEnabled(), sub->widget()->objectName() != QLatin1String("frmORVANEMasterDir"));
        }
    }

    void deletedActiveProjectIsNamedAtTheRoot()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("lost.c")});
        // The project row goes before the start while the file rows stay. The program finds an
        // active project code without a project and must still come up.
        QVERIFY(f.table<db::ProjectRow>().remove(db::Where().eq(QStringLiteral("Code"), ViewsFixture::kProject)));
        QVERIFY(f.start());
        QCOMPARE(f.boxes().texts(Kind::Warning),
                 QStringList {app::deletedActiveProjectText(QStringLiteral("ADM"), ViewsFixture::kProject)});
        // The empty path asks for the top level. It holds one node that names the missing project,
        // with no children, and the master list stays empty although the row of lost.c still
        // exists.
        QCOMPARE(f.childTexts({}), QStringList {app::deletedProjectRootText(ViewsFixture::kProject)});
        QCOMPARE(f.childTexts(f.navigator()->topNode()), QStringList());
        QVERIFY(ViewsFixture::names(f.master()->list()).isEmpty());
    }

    // A file that is out of date makes its category bold in the tree. Docs has no such file and
    // stays plain, which shows that the mark is set per category. Synchronise then fetches the
    // file, and the mark has to go.
    void changedCategoryIsMarkedAndSynchronises()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("lib.c")});
        f.addFiles({QStringLiteral("guide.txt")}, QStringLiteral("Docs"));
        // AB changed lib.c two hours ago: ADM's copy is out of date.
        f.setRow(QStringLiteral("lib.c"),
                 {{QStringLiteral("VersionA"), archive::toStamp(QDateTime::currentDateTime().addSecs(-7200))},
                  {QStringLiteral("LastEdit"), QStringLiteral("AB")}});
        QVERIFY(f.start());
        const QModelIndex source = f.node({QStringLiteral("Widgets"), QStringLiteral("Source")});
        QVERIFY(source.data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(!f.node({QStringLiteral("Widgets"), QStringLiteral("Docs")}).data(Qt::FontRole).value<QFont>().bold());

        f.chooseNode({QStringLiteral("Widgets"), QStringLiteral("Source")}, QStringLiteral("Source"));
        QVERIFY(f.navigator()->action(QStringLiteral("mniSYNC"))->isVisible());
        f.navigator()->action(QStringLiteral("mniSYNC"))->trigger();
        QCOMPARE(ViewsFixture::cell(f.master()->list(), QStringLiteral("lib.c"), 4), QStringLiteral("Available"));
        // Looks the node up again rather than using source, since the synchronise may have rebuilt
        // the tree and left that index stale.
        QVERIFY(!f.node({QStringLiteral("Widgets"), QStringLiteral("Source")}).data(Qt::FontRole).value<QFont>().bold());
        QVERIFY(f.env().eventTexts().contains(QStringLiteral("Started synchronise.")));
    }

    // Makes one archived version of core.c and uses it in three ways from the navigator: opening
    // it, showing its properties and reverting to it. The revert comes last because it takes the
    // version out of the history.
    void archivedVersionOpensShowsAndReverts()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("core.c")});
        MainWindow *main = f.start();
        QVERIFY(main);
        ViewsFixture::select(f.master()->list(), {QStringLiteral("core.c")});
        f.master()->action(QStringLiteral("mniCHECKOUT"))->trigger();
        ViewsFixture::write(f.privatePath(QStringLiteral("core.c")), "second\n");
        ViewsFixture::select(f.master()->list(), {QStringLiteral("core.c")});
        f.master()->action(QStringLiteral("mniCHECKIN"))->trigger();
        main->action(QStringLiteral("topREFRESHALL"))->trigger();
        // The first four texts lead to the file and the fifth to its version, which is why mid(0,
        // 4) gives the file node at the end.
        const QStringList path = {QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("1 File(s)"),
                                  QStringLiteral("core.c"), db::formatVerNo(100)};
        f.navigator()->selectNode(f.node(path));

        QString opened, openedBytes, caption;
        // The contents are read inside the callback, because the file handed over is a temporary
        // copy that no longer exists once the command is done.
        main->openArchivedWindow = [&](const QString &file, const QString &title) {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            openedBytes = QString::fromUtf8(in.readAll());
            opened = file;
            caption = title;
        };
        f.navigator()->action(QStringLiteral("mniOPENVER"))->trigger();
        QCOMPARE(caption, editor::archivedCaption(QStringLiteral("core.c"), 100));
        QCOMPARE(openedBytes, QStringLiteral("contents of core.c\n"));
        QVERIFY(!QFileInfo::exists(opened)); // the temporary copy is gone

        QStringList shown;
        // Registered before the command, which does not return while the dialog is open. The
        // values are gathered here and compared afterwards, as the dialog is gone by then;
        // Booleans go into the same list as 0 or 1.
        whenModal<PropertiesDialog>([&](PropertiesDialog *dialog) {
            shown << child<QLineEdit>(dialog, "dedLOCATIONP")->text() << child<QLabel>(dialog, "lblSTATUS")->text()
                  << child<QLabel>(dialog, "lblSIZE")->text() << QString::number(child<QPushButton>(dialog, "btnOK")->isVisible())
                  << QString::number(child<QPlainTextEdit>(dialog, "memDESC")->isReadOnly())
                  << QString::number(main->reqTimer()->isActive());
            // The dialog must be closed from within, or the command would wait for ever.
            child<QPushButton>(dialog, "btnCLOSE")->click();
        });
        f.navigator()->action(QStringLiteral("mniPROPSVER"))->trigger();
        // 19 bytes as the list shows them, then with the tag; no Okay, the description read-only; no poll meanwhile.
        QCOMPARE(
            shown,
            (QStringList {QStringLiteral("[N/A] - Archived"), QStringLiteral("Archived (Revertable Version)"),
                          QStringLiteral("19 Bytes\n23 Bytes stored"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0")}));

        f.boxes().answerYes();
        child<QToolButton>(f.navigator(), "btnREVERT")->click();
        // The version was 101 after the check-in and is 100 again. The reverted version is now the
        // present one, so the file node has no history left.
        QCOMPARE(f.row(QStringLiteral("core.c")).VerNo, 100);
        QCOMPARE(ViewsFixture::cell(f.master()->list(), QStringLiteral("core.c"), 2), db::formatVerNo(100));
        QVERIFY(f.childTexts(f.node(path.mid(0, 4))).isEmpty());
    }

    // An empty refusal means that the files move. A category and its files group both name a
    // category; the project and a file do not, and each has its own text. The last row fails
    // because of what the list shows, not because of the target.
    void masterRowsDroppedOnTheTree_data()
    {
        QTest::addColumn<QStringList>("viewed"); // the node the master list shows
        QTest::addColumn<QStringList>("target"); // the node dropped on
        QTest::addColumn<QString>("refusal"); // the box, or empty when the files move
        const QStringList source = {QStringLiteral("Widgets"), QStringLiteral("Source")};
        const QStringList docs = {QStringLiteral("Widgets"), QStringLiteral("Docs")};
        QTest::newRow("on a category") << source << docs << QString();
        QTest::newRow("on a files group") << source << (docs + QStringList {QStringLiteral("1 File(s)")}) << QString();
        QTest::newRow("on the project") << source << QStringList {QStringLiteral("Widgets")} << NavigatorWindow::dropOnRootText();
        QTest::newRow("on a file") << source << (docs + QStringList {QStringLiteral("1 File(s)"), QStringLiteral("guide.txt")})
                                   << NavigatorWindow::dropOnHistoryText();
        QTest::newRow("from the project root") << QStringList {QStringLiteral("Widgets")} << docs
                                               << QStringLiteral(
                                                      "You cannot re-categorise file(s) while\nyou are in the root of a project.\n\n"
                                                      "Select the category you are moving file(s)\nfrom, and then drag the file(s) into\n"
                                                      "the new category.");
    }

    void masterRowsDroppedOnTheTree()
    {
        QFETCH(QStringList, viewed);
        QFETCH(QStringList, target);
        QFETCH(QString, refusal);
        ViewsFixture f;
        f.addFiles({QStringLiteral("s1.c"), QStringLiteral("s2.c"), QStringLiteral("s3.c")});
        f.addFiles({QStringLiteral("guide.txt")}, QStringLiteral("Docs"));
        QVERIFY(f.start());
        // The name to wait for is the category, the last text of the path, or an empty one for the
        // project root.
        f.chooseNode(viewed, viewed.size() > 1 ? viewed.last() : QString());
        ViewsFixture::select(f.master()->list(), {QStringLiteral("s1.c"), QStringLiteral("s3.c")});
        f.boxes().clear();
        QTreeView *tree = f.navigator()->tree();
        // Expands the ancestors from the root down and not the target itself: for guide.txt these
        // are Widgets, Docs and the files group. Without this the target would have no place on
        // the screen to drop on.
        for (qsizetype depth = 1; depth < target.size(); ++depth)
            tree->expand(f.node(target.mid(0, depth)));
        tree->scrollTo(f.node(target));
        // The drop is taken in the refused cases too. The refusal comes afterwards as a box, so it
        // is the box and the table that tell the two apart.
        QVERIFY(ViewsFixture::drop(f.master()->list(), tree->viewport(), centre(tree, f.node(target))));

        const QStringList docsFiles = {QStringLiteral("Widgets"), QStringLiteral("Docs")};
        if (!refusal.isEmpty()) {
            QCOMPARE(f.boxes().texts(Kind::Error), QStringList {refusal});
            // Code 1 is Source, so a refused drop has moved nothing, and the count in Docs is
            // still 1.
            QCOMPARE(f.row(QStringLiteral("s1.c")).CatCode, 1);
            QCOMPARE(f.childTexts(f.node(docsFiles)), QStringList {QStringLiteral("1 File(s)")});
            return;
        }
        QVERIFY(f.boxes().texts().isEmpty());
        QCOMPARE(f.row(QStringLiteral("s1.c")).CatCode, 2);
        QCOMPARE(f.row(QStringLiteral("s3.c")).CatCode, 2);
        // s2.c lies between the two selected files but was not selected itself, so it must stay in
        // Source.
        QCOMPARE(f.row(QStringLiteral("s2.c")).CatCode, 1);
        // The tree changed in place: counts and file nodes moved; the source category's list follows.
        QCOMPARE(f.childTexts(f.node(docsFiles + QStringList {QStringLiteral("3 File(s)")})),
                 (QStringList {QStringLiteral("guide.txt"), QStringLiteral("s1.c"), QStringLiteral("s3.c")}));
        QCOMPARE(f.childTexts(f.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("1 File(s)")})),
                 QStringList {QStringLiteral("s2.c")});
        QCOMPARE(ViewsFixture::names(f.master()->list()), QStringList {QStringLiteral("s2.c")});
        QVERIFY(f.env().eventTexts().contains(QStringLiteral("Moved 2 file(s) from category 'Source' to 'Docs'.")));
    }

    // The drop does the same as the Remove command: one question, then the file leaves control and
    // its stored copy is deleted. The private copy is kept and made writable, and as it is no
    // longer under control it turns up in the private list.
    void masterRowsDroppedOnThePrivateListRemoveThem()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("old.c"), QStringLiteral("keep.c")});
        QVERIFY(f.start());
        ViewsFixture::select(f.master()->list(), {QStringLiteral("old.c")});
        f.boxes().answerYes();
        QVERIFY(ViewsFixture::drop(f.master()->list(), f.privateView()->list()->details()->viewport(), QPoint(5, 5)));
        QCOMPARE(f.boxes().texts(Kind::Confirmation).size(), 1);
        QVERIFY(!f.underControl(QStringLiteral("old.c")));
        QVERIFY(!QFileInfo::exists(f.masterPath(QStringLiteral("old.c"))));
        QCOMPARE(ViewsFixture::names(f.master()->list()), QStringList {QStringLiteral("keep.c")});
        QCOMPARE(ViewsFixture::names(f.privateView()->list()), QStringList {QStringLiteral("old.c")});
        QVERIFY(QFileInfo(f.privatePath(QStringLiteral("old.c"))).isWritable());
        QCOMPARE(f.childTexts(f.node({QStringLiteral("Widgets"), QStringLiteral("Source")})), QStringList {QStringLiteral("1 File(s)")});
    }

    // An empty button marks the case where the stored file is missing: no dialog is expected
    // there, so there is nothing to click.
    void propertiesHoldTheRowLockWhileOpen_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("description");
        QTest::newRow("okay saves the description") << "btnOK"
                                                    << "edited";
        QTest::newRow("close discards it") << "btnCLOSE"
                                           << "first words";
        QTest::newRow("stored file missing") << ""
                                             << "first words";
    }

    void propertiesHoldTheRowLockWhileOpen()
    {
        QFETCH(QString, button);
        QFETCH(QString, description);
        ViewsFixture f;
        f.addFiles({QStringLiteral("prop.c")});
        f.setRow(QStringLiteral("prop.c"), {{QStringLiteral("Description"), QStringLiteral("first words")}});
        MainWindow *main = f.start();
        QVERIFY(main);
        f.boxes().clear();
        // Deleted before the command runs, so that opening the properties fails on loading the
        // file.
        if (button.isEmpty())
            QVERIFY(QFile::remove(f.masterPath(QStringLiteral("prop.c"))));
        QStringList shown;
        bool lockedWhileOpen = false;
        // Set up only where a dialog is due. The description is changed for both buttons, which
        // lets the close case show that the edit is dropped.
        if (!button.isEmpty())
            whenModal<PropertiesDialog>([&](PropertiesDialog *dialog) {
                shown << dialog->windowTitle() << child<QLabel>(dialog, "lblSTATUS")->text() << child<QLabel>(dialog, "lblCATEGORY")->text()
                      << child<QLineEdit>(dialog, "dedLOCATIONP")->text();
                // Asked from within the open dialog: another session must fail to get the row now,
                // and succeed after the dialog is closed.
                lockedWhileOpen = !rowFree(f, QStringLiteral("prop.c"));
                child<QPlainTextEdit>(dialog, "memDESC")->setPlainText(QStringLiteral("edited"));
                child<QPushButton>(dialog, qPrintable(button))->click();
            });
        ViewsFixture::select(f.master()->list(), {QStringLiteral("prop.c")});
        f.master()->action(QStringLiteral("mniPROP"))->trigger();
        if (button.isEmpty())
            QCOMPARE(f.boxes().texts(Kind::Error),
                     QStringList {QStringLiteral("Unable to load file.\n\n") + f.masterPath(QStringLiteral("prop.c"))});
        else
            QCOMPARE(shown,
                     (QStringList {QStringLiteral("prop.c Properties"), QStringLiteral("Available"), QStringLiteral("Source"),
                                   f.dir(QStringLiteral("private-ADM"))}));
        // In the missing file case the handler never ran and the flag is still false, which is
        // what the empty button asks for.
        QCOMPARE(lockedWhileOpen, !button.isEmpty());
        // Holds for all three cases: whether saved, closed or failed, the command must leave no
        // lock behind and the request timer must be running again.
        QVERIFY(rowFree(f, QStringLiteral("prop.c")));
        QCOMPARE(f.row(QStringLiteral("prop.c")).Description, description);
        QCOMPARE(f.master()->selectedNames(), QStringList {QStringLiteral("prop.c")});
        QVERIFY(main->reqTimer()->isActive());
    }

    void desktopProgramsAndTheirFailures_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("activeView");
        QTest::addColumn<QString>("program"); // the stand-in installed, or empty for none
        // Texts in angle brackets stand for paths known only at run time; the test replaces them
        // before it compares.
        QTest::addColumn<QString>("arguments"); // what it was given; with no program, the box
        QTest::newRow("explore the master directory") << "topEXPLORE"
                                                      << "frmORVANEMasterDir"
                                                      << "xdg-open"
                                                      << "<master>";
        QTest::newRow("explore the private directory") << "topEXPLORE"
                                                       << "frmORVANEPrivateDir"
                                                       << "xdg-open"
                                                       << "<private>";
        QTest::newRow("explore from the navigator") << "topEXPLORE"
                                                    << "frmORVANENavigator"
                                                    << "xdg-open"
                                                    << "<home>";
        QTest::newRow("registry editor: the settings file") << "topREGEDIT"
                                                            << ""
                                                            << "gedit"
                                                            << "<settings>";
        QTest::newRow("send to mail") << "mniMAIL"
                                      << ""
                                      << "xdg-email"
                                      << "--attach <a.c>";
        QTest::newRow("no file manager") << "topEXPLORE"
                                         << "frmORVANEMasterDir"
                                         << ""
                                         << "Unable to open the file manager.";
        QTest::newRow("no text editor") << "topREGEDIT"
                                        << ""
                                        << ""
                                        << "Unable to open your text editor.";
        QTest::newRow("no system information")
            << "topSYSINFO"
            << ""
            << ""
            << "Unable to open a system information program (kinfocenter, hardinfo2, hardinfo or gnome-system-monitor).";
        QTest::newRow("no mail client") << "mniMAIL"
                                        << ""
                                        << ""
                                        << "Unable to open your mail program.";
        QTest::newRow("no editor for send to") << "mniNOTEPAD"
                                               << ""
                                               << ""
                                               << "Unable to open your text editor.";
    }

    void desktopProgramsAndTheirFailures()
    {
        QFETCH(QString, command);
        QFETCH(QString, activeView);
        QFETCH(QString, program);
        QFETCH(QString, arguments);
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        QTemporaryDir bin;
        const QByteArray oldPath = qgetenv("PATH"), oldVisual = qgetenv("VISUAL");
        // PATH holds nothing but the temporary directory, so the program finds either the script
        // written below or nothing. That makes the failing rows independent of what is installed.
        // VISUAL goes too, as it may name an editor.
        qputenv("PATH", bin.path().toLocal8Bit());
        qunsetenv("VISUAL");
        // The environment belongs to the whole process, so it is put back on each way out. VISUAL
        // is set again only if it had a value, so that an unset one stays unset.
        const auto restore = qScopeGuard([&] {
            qputenv("PATH", oldPath);
            if (!oldVisual.isEmpty())
                qputenv("VISUAL", oldVisual);
        });
        const QString record = bin.filePath(QStringLiteral("args"));
        if (!program.isEmpty()) {
            QFile script(bin.filePath(program));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script writes its arguments to the record file. It needs no PATH itself: the
            // shell is given by its full path and echo is built into it.
            script.write("#!/bin/sh\necho \"$*\" > '" + record.toLocal8Bit() + "'\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Explore goes by the active view, so the row names the view that must be active when the
        // command runs.
        for (QMdiSubWindow *sub : f.main()->mdiArea()->subWindowList())
            if (sub->widget()->objectName() == activeView)
                f.main()->mdiArea()->setActiveSubWindow(sub);
        ViewsFixture::select(f.master()->list(), {QStringLiteral("a.c")});
        f.boxes().clear();
        (command.startsWith(QLatin1String("top")) ? f.main()->action(command) : f.master()->action(command))->trigger();
        if (program.isEmpty()) {
            QCOMPARE(f.boxes().texts(), QStringList {arguments});
            return;
        }
        QVERIFY(f.boxes().texts().isEmpty());
        // The program runs on its own after the command returns. The shell creates the record
        // before echo fills it, so the wait is for contents and not for the bare file.
        QTRY_VERIFY(QFileInfo(record).size() > 0);
        QFile got(record);
        QVERIFY(got.open(QIODevice::ReadOnly));
        QString expected = arguments;
        expected.replace(QStringLiteral("<master>"), f.dir(QStringLiteral("master")))
            .replace(QStringLiteral("<private>"), f.dir(QStringLiteral("private-ADM")))
            .replace(QStringLiteral("<home>"), QDir::homePath())
            .replace(QStringLiteral("<settings>"), app::userSettingsPath())
            .replace(QStringLiteral("<a.c>"), f.privatePath(QStringLiteral("a.c")));
        QCOMPARE(QString::fromLocal8Bit(got.readAll()).trimmed(), expected);
    }

    // The three rows cover a desktop that is named and exists, one that is named but must be made,
    // with its parent directory, and the fallback when no program names it.
    void sendToDesktopCopiesThePrivateCopy_data()
    {
        QTest::addColumn<QString>("named"); // what xdg-user-dir prints, relative to home; empty: not installed
        QTest::addColumn<QString>("desktop"); // where the copy goes, relative to home
        QTest::addColumn<bool>("existing"); // the desktop exists, with a read-only older copy
        QTest::newRow("desktop named, older copy replaced") << "Schreibtisch"
                                                            << "Schreibtisch" << true;
        QTest::newRow("desktop named but missing: made") << "deep/Bureau"
                                                         << "deep/Bureau" << false;
        QTest::newRow("no xdg-user-dir: ~/Desktop made") << ""
                                                         << "Desktop" << false;
    }

    void sendToDesktopCopiesThePrivateCopy()
    {
        QFETCH(QString, named);
        QFETCH(QString, desktop);
        QFETCH(bool, existing);
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        QTemporaryDir home, bin;
        const QByteArray oldHome = qgetenv("HOME"), oldPath = qgetenv("PATH");
        // HOME points to a temporary directory, so the real desktop is not touched. The guard is
        // declared after the directories and therefore restores the variables before those are
        // deleted.
        qputenv("HOME", home.path().toLocal8Bit());
        qputenv("PATH", bin.path().toLocal8Bit());
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            qputenv("PATH", oldPath);
        });
        if (!named.isEmpty()) {
            QFile script(bin.filePath(QStringLiteral("xdg-user-dir")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            // Answers only when asked for DESKTOP, and prints a full path as the real program
            // does. If it is asked for something else it prints nothing.
            script.write("#!/bin/sh\n[ \"$1\" = DESKTOP ] && echo '" + home.filePath(named).toLocal8Bit() + "'\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString target = QDir(home.filePath(desktop)).filePath(QStringLiteral("a.c"));
        if (existing) {
            QVERIFY(QDir().mkpath(home.filePath(desktop)));
            ViewsFixture::write(target, "older");
            // Without write permission on the older copy, plain overwriting would fail; the
            // command has to replace the file all the same.
            QFile(target).setPermissions(QFile::ReadOwner);
        }
        ViewsFixture::select(f.master()->list(), {QStringLiteral("a.c")});
        f.boxes().clear();
        f.master()->action(QStringLiteral("mniDESKTOP"))->trigger();
        QVERIFY(f.boxes().texts().isEmpty());
        QFile copy(target);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("contents of a.c\n"));

        // The second half runs for each row: n.txt has no private copy, so the same command must
        // report an error although the desktop exists by now.
        ViewsFixture::select(f.master()->list(), {QStringLiteral("n.txt")}); // no private copy
        f.master()->action(QStringLiteral("mniDESKTOP"))->trigger();
        QCOMPARE(f.boxes().texts(Kind::Error), QStringList {QStringLiteral("Unable to copy to desktop.")});
    }

    // Checks the wording of the send-to items on the shared fixture; reading the texts changes
    // nothing, so it can run last.
    void linuxWordsInMenusAndUserMaintenance()
    {
        ViewsFixture &f = statuses();
        QVERIFY(f.main());
        QStringList sendTo;
        for (const char *name : {"mniMAIL", "mniNOTEPAD", "mniDESKTOP"})
            sendTo << f.master()->action(QString::fromLatin1(name))->text();
        QCOMPARE(sendTo, (QStringList {QStringLiteral("Mail Recipient"), QStringLiteral("Text Editor"), QStringLiteral("Desktop")}));
    }
};

ORVANE_GUI_TEST_MAIN(MasterViewTest)
#include "MasterViewTest.moc"
