/*
 * Drives the private list of a started program through its real widgets and checks the outcome in
 * the file table and in what the views show. Each test builds its own ViewsFixture, puts files in
 * place, calls start(), and then clicks, presses keys or triggers actions. Answers to modal
 * dialogs are armed with whenModal before the step that opens the dialog, and copy what the dialog
 * showed into locals that are compared afterwards. Tests with a _data partner run once per row,
 * and the rows name the buttons to press by their object names.
 */
#include "ViewsFixture.h"

#include "db/Schema.h"
#include "db/DirectorySelectDialog.h"
#include "flows/AddFileDialog.h"
#include "flows/PrivateList.h"
#include "flows/ViewCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// The private list of a running program: adding its files through the add dialog (from the
// button, the Insert key and a drop on the master list), the "*.*" button, deleting files and
// its tool bar.
class PrivateViewTest : public QObject
{
    Q_OBJECT

    struct Asked
    {
        // The text of the dialog's label, which equals the file name only while the name is short
        // enough to be shown whole.
        QString file;
        bool okAllEnabled = false;
        bool skipEnabled = false;
        // Tells a single add ("&Abort") from a batch ("&Abort All").
        QString abortCaption;
        // Whether the main window's request timer ran while the dialog was up. It starts as true,
        // the value the test rejects, so only a real reading can pass.
        bool polling = true;
    };

    // Answers the add dialogs of a batch in turn with the named buttons, noting what each showed.
    // The first may choose a category and type a description.
    static void answerAddDialogs(QStringList buttons, QList<Asked> *asked, const QString &category = {}, const QString &description = {})
    {
        // Ends the recursion: once the list is used up, no further dialog is answered.
        if (buttons.isEmpty())
            return;
        // Captures by value because the handler runs after this call has returned. Only the
        // pointer to the caller's list is shared, so that list has to outlive the last dialog.
        whenModal<AddFileDialog>([=](AddFileDialog *dialog) {
            // The timer is reached through the dialog's parent, so this helper suits only add
            // dialogs whose parent is the main window.
            asked->append({child<QLabel>(dialog, "lblFILENAME")->text(), child<QPushButton>(dialog, "btnOKALL")->isEnabled(),
                           child<QPushButton>(dialog, "btnSKIP")->isEnabled(), child<QPushButton>(dialog, "btnABORT")->text(),
                           qobject_cast<MainWindow *>(dialog->parentWidget())->reqTimer()->isActive()});
            // Empty means leave the dialog as it came up. The recursive call passes neither
            // category nor description, so later dialogs show whatever the program carried over.
            if (!category.isEmpty())
                child<QComboBox>(dialog, "cmbCATS")->setCurrentText(category);
            if (!description.isEmpty())
                child<QPlainTextEdit>(dialog, "memDETAILS")->setPlainText(description);
            const QString button = buttons.first();
            // Each round drops the button just used: {btnOK, btnSKIP} becomes {btnSKIP}, then an
            // empty list.
            answerAddDialogs(buttons.mid(1), asked); // armed before this one closes
            // "close" is no widget's name; it stands for leaving the dialog without any of its
            // buttons.
            if (button == QLatin1String("close"))
                dialog->reject();
            else
                child<QPushButton>(dialog, qPrintable(button))->click();
        });
    }

    // Starts the add of the selected private files the way the row names.
    static void startAdd(ViewsFixture &f, const QString &how)
    {
        // The file to add must be selected already; each of the three ways works on the list's
        // current selection.
        FileListView *list = f.privateView()->list();
        if (how == QLatin1String("button")) {
            child<QToolButton>(f.privateView(), "btnADD")->click();
        } else if (how == QLatin1String("Insert key")) {
            list->details()->setFocus();
            QTest::keyClick(list->details(), Qt::Key_Insert);
        } else {
            // Any text other than the two above means a drop. A refused drop fails the test but
            // returns only from this helper, so the caller still goes on to its own checks.
            QVERIFY(ViewsFixture::drop(list, f.master()->list()->details()->viewport(), QPoint(5, 5)));
        }
    }

    // Names may contain folders, since ViewsFixture::write creates missing ones. This only puts
    // files on disk, so it is called before start(), or followed by refreshPrivateList() when the
    // program already runs.
    static void writePrivate(ViewsFixture &f, const QStringList &names)
    {
        for (const QString &n : names)
            ViewsFixture::write(f.privatePath(n), "new file " + n.toUtf8() + '\n');
    }

private slots:
    // Without an active project the program starts with no views. Choosing one through the dialog
    // must create all three and fill them before the trigger returns.
    void viewsComeWithTheFirstActiveProject()
    {
        ViewsFixture f;
        writePrivate(f, {QStringLiteral("first.c")});
        // Takes away what the fixture's setActive arranged for ADM, so the program comes up with
        // no project to open.
        QVERIFY(f.table<db::ActiveRow>().remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("ADM"))));
        MainWindow *main = f.start();
        QVERIFY(main);
        QVERIFY(!f.views()->masterDir() && !f.views()->privateDir() && !f.views()->navigator());

        whenModal<QDialog>([&](QDialog *dialog) {
            // The same directory that writePrivate filled above, which is why first.c is expected
            // in the list afterwards.
            child<QLineEdit>(dialog, "dedLOCALDIR")->setText(f.dir(QStringLiteral("private-ADM")));
            child<QPushButton>(dialog, "btnOK")->click();
        });
        main->action(QStringLiteral("topACTIVE"))->trigger();
        QVERIFY(f.views()->masterDir() && f.views()->privateDir() && f.views()->navigator());
        QCOMPARE(ViewsFixture::names(f.privateView()->list()), QStringList {QStringLiteral("first.c")});
        // The categories come sorted by name: Docs stands first although its code is 2 and Source
        // has 1.
        QCOMPARE(f.childTexts(f.node({QStringLiteral("Widgets")})), (QStringList {QStringLiteral("Docs"), QStringLiteral("Source")}));
        QCOMPARE(main->mdiArea()->subWindowList().size(), 3);
    }

    // "how" is one of the texts startAdd compares with, and "button" is an object name or "close"
    // for answerAddDialogs. The ways of starting vary only with an okay; both refusals start from
    // the button.
    void addingOneFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("added");
        QTest::newRow("okay from the button") << "button"
                                              << "btnOK" << true;
        QTest::newRow("okay from the Insert key") << "Insert key"
                                                  << "btnOK" << true;
        QTest::newRow("okay from a drop on the master list") << "drop"
                                                             << "btnOK" << true;
        QTest::newRow("abort") << "button"
                               << "btnABORT" << false;
        QTest::newRow("closed another way") << "button"
                                            << "close" << false;
    }

    void addingOneFile()
    {
        QFETCH(QString, how);
        QFETCH(QString, button);
        QFETCH(bool, added);
        ViewsFixture f;
        // A file already under control, so that the list check below also shows that such files
        // are left out of the private list.
        f.addFiles({QStringLiteral("old.c")});
        writePrivate(f, {QStringLiteral("fresh.c"), QStringLiteral("other.c")});
        MainWindow *main = f.start();
        QVERIFY(main);
        FileListView *list = f.privateView()->list();
        QCOMPARE(ViewsFixture::names(list), (QStringList {QStringLiteral("fresh.c"), QStringLiteral("other.c")}));
        ViewsFixture::select(list, {QStringLiteral("fresh.c")});

        // Declared before the handler is armed, because the handler writes into it by pointer.
        QList<Asked> asked;
        answerAddDialogs({button}, &asked, QStringLiteral("Docs"), QStringLiteral("The new unit."));
        startAdd(f, how);
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first().file, QStringLiteral("fresh.c"));
        // With a single file there is nothing to apply "to all" and nothing to skip to, so both
        // buttons are off.
        QVERIFY(!asked.first().okAllEnabled);
        QVERIFY(!asked.first().skipEnabled);
        QCOMPARE(asked.first().abortCaption, QStringLiteral("&Abort"));
        QVERIFY(!asked.first().polling); // the poll waits while the dialog may show
        // The timer is stopped only around the dialog and has to run again after every answer,
        // including abort and close.
        QVERIFY(main->reqTimer()->isActive());

        QCOMPARE(f.underControl(QStringLiteral("fresh.c")), added);
        // Listed but not selected, so it stays out whatever the answer was.
        QCOMPARE(f.underControl(QStringLiteral("other.c")), false);
        if (!added)
            return;
        const db::FileRow row = f.row(QStringLiteral("fresh.c"));
        // 2 is the code the fixture gives to "Docs", the category chosen in the dialog.
        QCOMPARE(row.CatCode, 2);
        QCOMPARE(row.Description, QStringLiteral("The new unit."));
        QCOMPARE(row.VerNo, 100);
        // The three views show it at once.
        QCOMPARE(ViewsFixture::names(list), QStringList {QStringLiteral("other.c")});
        QCOMPARE(ViewsFixture::cell(f.master()->list(), QStringLiteral("fresh.c"), 4), QStringLiteral("Available"));
        // The node counts one file because old.c was added to the fixture's default category,
        // "Source".
        QCOMPARE(f.childTexts(f.node({QStringLiteral("Widgets"), QStringLiteral("Docs"), QStringLiteral("1 File(s)")})),
                 QStringList {QStringLiteral("fresh.c")});
    }

    // Each row lists one button per dialog expected, so the length of "buttons" is also the number
    // of questions. "added" keeps the order f1 to f5, which the test relies on when comparing.
    void addingFiveFiles_data()
    {
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QStringList>("added");
        const QStringList five
            = {QStringLiteral("f1.c"), QStringLiteral("f2.c"), QStringLiteral("f3.c"), QStringLiteral("f4.c"), QStringLiteral("f5.c")};
        QTest::newRow("okay to all on the first") << QStringList {QStringLiteral("btnOKALL")} << five;
        // Five dialogs, four files: only the answer for f2 is a skip, and the batch goes on after
        // it.
        QTest::newRow("skip the second") << QStringList {QStringLiteral("btnOK"), QStringLiteral("btnSKIP"), QStringLiteral("btnOK"),
                                                         QStringLiteral("btnOK"), QStringLiteral("btnOK")}
                                         << (QStringList {five.at(0), five.at(2), five.at(3), five.at(4)});
        // f1 is skipped, f2 is added alone, and the third answer covers f3, f4 and f5, so three
        // dialogs give four files.
        QTest::newRow("okay to all on the third")
            << QStringList {QStringLiteral("btnSKIP"), QStringLiteral("btnOK"), QStringLiteral("btnOKALL")}
            << (QStringList {five.at(1), five.at(2), five.at(3), five.at(4)});
        // Abort ends the batch but takes nothing back: f1 and f2 stay added, f3 and those after it
        // do not go in.
        QTest::newRow("abort on the third") << QStringList {QStringLiteral("btnOK"), QStringLiteral("btnOK"), QStringLiteral("btnABORT")}
                                            << (QStringList {five.at(0), five.at(1)});
    }

    void addingFiveFiles()
    {
        QFETCH(QStringList, buttons);
        QFETCH(QStringList, added);
        ViewsFixture f;
        writePrivate(f,
                     {QStringLiteral("f1.c"), QStringLiteral("f2.c"), QStringLiteral("f3.c"), QStringLiteral("f4.c"),
                      QStringLiteral("f5.c"), QStringLiteral("f6.c")});
        QVERIFY(f.start());
        FileListView *list = f.privateView()->list();
        QCOMPARE(ViewsFixture::names(list).size(), 6);
        list->details()->setFocus();
        // Selects all six names while f6.c is still a plain private file; it comes under control
        // only after this, behind the running program's back.
        QTest::keyClick(list->details(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(f.privateView()->selectedNames().size(), 6);
        // Under control by the time the batch reaches it: passed over without a question.
        f.addFiles({QStringLiteral("f6.c")}, QStringLiteral("Docs"));

        QList<Asked> asked;
        answerAddDialogs(buttons, &asked, QStringLiteral("Docs"), QStringLiteral("One of five."));
        child<QToolButton>(f.privateView(), "btnADD")->click();
        QTRY_COMPARE(asked.size(), buttons.size());
        QTest::qWait(100);
        QCOMPARE(asked.size(), buttons.size()); // "to all" asks no more
        for (const Asked &a : asked) {
            // Holds for every dialog of the batch, even the one for f5.c, after which no further
            // question follows.
            QVERIFY(a.okAllEnabled && a.skipEnabled);
            QCOMPARE(a.abortCaption, QStringLiteral("&Abort All"));
        }
        QCOMPARE(asked.first().file, QStringLiteral("f1.c"));
        QStringList nowControlled;
        // f6.c is left out of the loop because addFiles put it under control, not the batch.
        for (const QString &n :
             {QStringLiteral("f1.c"), QStringLiteral("f2.c"), QStringLiteral("f3.c"), QStringLiteral("f4.c"), QStringLiteral("f5.c")})
            if (f.underControl(n)) {
                nowControlled << n;
                // Only the first dialog was given a category and a description. In the row "okay
                // to all on the third" that dialog is skipped, yet f2.c to f5.c must still have
                // both.
                QCOMPARE(f.row(n).CatCode, 2); // the category and description carry over
                QCOMPARE(f.row(n).Description, QStringLiteral("One of five."));
            }
        QCOMPARE(nowControlled, added);
        // Also after an abort the lists show what was added.
        for (const QString &n : added)
            QVERIFY2(!ViewsFixture::names(list).contains(n), qPrintable(n));
        // One more than the batch added, for f6.c: after the abort on the third that makes 2 + 1 =
        // 3.
        QCOMPARE(ViewsFixture::names(f.master()->list()).size(), added.size() + 1);
    }

    void addDialogRemembersWhetherTheDescriptionShows()
    {
        ViewsFixture f;
        QVERIFY(f.start());
        // In order: as first opened, after the description button was clicked, and in a second
        // dialog.
        int heights[3] = {};
        {
            // The inner block destroys this dialog before the second is built, so the second
            // cannot take its state from a live one.
            AddFileDialog first({QStringLiteral("Docs")});
            heights[0] = first.height();
            QVERIFY(!first.descriptionShown());
            child<QPushButton>(&first, "btnDESC")->click();
            heights[1] = first.height();
        }
        AddFileDialog second({QStringLiteral("Docs")});
        heights[2] = second.height();
        QVERIFY(second.descriptionShown());
        // The choice is kept as "1" in the user's settings, where the next dialog finds it.
        QCOMPARE(app::openUserSettings()->value(QStringLiteral("Window/AddFileSize")).toString(), QStringLiteral("1"));
        QCOMPARE(heights[0], AddFileDialog::kHeightWithoutDescription);
        QCOMPARE(heights[1], AddFileDialog::kHeightWithDescription);
        QCOMPARE(heights[2], AddFileDialog::kHeightWithDescription);
    }

    void addDialogCountsTheBatchAndShortensLongNames()
    {
        ViewsFixture f; // the user's settings
        AddFileDialog dialog({QStringLiteral("Docs")});
        // 80 + 8 + 80 + 4 = 172 characters, with a different letter at each end so that the test
        // can tell which part was cut.
        const QString longName
            = QString(80, QLatin1Char('x')) + QStringLiteral("-middle-") + QString(80, QLatin1Char('y')) + QStringLiteral(".txt");
        const struct
        {
            QString name;
            int position, count;
            // A single file gets no count, and its caption ends in a space.
            QString caption;
            bool shortened;
        } cases[] = {
            {QStringLiteral("a.c"), 1, 1, QStringLiteral("Add File(s) to Project "), false},
            {longName, 2, 3, QStringLiteral("Add File(s) to Project - file 2 of 3"), true},
            {QStringLiteral("b.c"), 3, 3, QStringLiteral("Add File(s) to Project - file 3 of 3"), false},
        };
        // One dialog object serves all three cases in turn. The short name after the long one
        // therefore also shows that the earlier tooltip and shortening do not linger.
        for (const auto &c : cases) {
            QString caption, shown, tip;
            whenModal<AddFileDialog>([&](AddFileDialog *d) {
                caption = d->windowTitle();
                shown = child<QLabel>(d, "lblFILENAME")->text();
                tip = child<QLabel>(d, "lblFILENAME")->toolTip();
                child<QPushButton>(d, "btnOK")->click();
            });
            // The caption and texts are compared right after this, so ask() must not return before
            // the handler has clicked okay.
            dialog.ask(c.name, c.count == 1, c.position, c.count);
            QCOMPARE(caption, c.caption);
            QCOMPARE(dialog.width() <= 600, true); // a long name does not widen the dialog
            if (c.shortened) {
                // The name is cut in the middle: its start and its ending with the extension
                // remain, joined by the ellipsis character U+2026, and the tooltip holds the whole
                // name.
                QVERIFY2(shown.startsWith(QStringLiteral("xxx")) && shown.endsWith(QStringLiteral("y.txt"))
                             && shown.contains(QChar(0x2026)),
                         qPrintable(shown));
                QCOMPARE(tip, c.name);
            } else {
                QCOMPARE(shown, c.name);
                QCOMPARE(tip, QString());
            }
        }
    }

    void privateListCommands()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("known.c")});
        // Matches neither of the project's filters, *.c and *.txt, so it appears only while "*.*"
        // is down.
        writePrivate(f, {QStringLiteral("notes.md")});
        // Sizes of 10 and 9 bytes are chosen because as text "10" sorts before "9"; only a
        // comparison of numbers puts b.txt first.
        ViewsFixture::write(f.privatePath(QStringLiteral("a.c")), QByteArray(10, 'a'));
        ViewsFixture::write(f.privatePath(QStringLiteral("b.txt")), QByteArray(9, 'b'));
        // Read-only so that the deletion further down has to cope with a write-protected file.
        QFile::setPermissions(f.privatePath(QStringLiteral("a.c")), QFile::ReadOwner);
        QVERIFY(f.start());
        PrivateListWindow *view = f.privateView();
        FileListView *list = view->list();
        QCOMPARE(ViewsFixture::names(list), (QStringList {QStringLiteral("a.c"), QStringLiteral("b.txt")}));
        QCOMPARE(child<QGroupBox>(view, "grpLOCALDIR")->title(), QStringLiteral("Path: ") + f.dir(QStringLiteral("private-ADM")));
        // Sizes sort as numbers: 9 bytes before 10.
        view->setSortColumn(1);
        QCOMPARE(ViewsFixture::names(list), (QStringList {QStringLiteral("b.txt"), QStringLiteral("a.c")}));
        view->setSortColumn(0);

        // "*.*" lists every file that is not under control; up again, the filters hold.
        auto *anyFile = child<QToolButton>(view, "btnANYFILE");
        anyFile->click();
        // known.c stays away even now: "*.*" lifts the filters, not the rule that controlled files
        // are not listed.
        QCOMPARE(ViewsFixture::names(list), (QStringList {QStringLiteral("a.c"), QStringLiteral("b.txt"), QStringLiteral("notes.md")}));
        QCOMPARE(f.main()->statusPanel(0)->text(), QStringLiteral("3 File(s)."));
        anyFile->click();
        QCOMPARE(ViewsFixture::names(list).size(), 2);

        // Add, delete and open need a selection.
        ViewsFixture::select(list, {});
        // The menu actions and the tool button are separate widgets for the same command, so both
        // are checked.
        for (const char *name : {"mniADD", "mniDELETE", "mniOPEN"})
            QVERIFY2(!view->action(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(!child<QToolButton>(view, "btnADD")->isEnabled());
        ViewsFixture::select(list, {QStringLiteral("a.c")});
        QVERIFY(child<QToolButton>(view, "btnADD")->isEnabled());

        // Delete asks; No keeps the file, Yes deletes it even read-only. The project is not touched.
        f.boxes().answerNo();
        view->action(QStringLiteral("mniDELETE"))->trigger();
        QVERIFY(QFileInfo::exists(f.privatePath(QStringLiteral("a.c"))));
        f.boxes().answerYes();
        list->details()->setFocus();
        // The second deletion goes through the key instead of the action, and must ask the same
        // question.
        QTest::keyClick(list->details(), Qt::Key_Delete);
        QVERIFY(!QFileInfo::exists(f.privatePath(QStringLiteral("a.c"))));
        QCOMPARE(ViewsFixture::names(list), QStringList {QStringLiteral("b.txt")});
        QVERIFY(f.underControl(QStringLiteral("known.c")));
        // One question for the No and one for the Yes.
        QCOMPARE(f.boxes().texts(Kind::Confirmation).size(), 2);

        // Its tool bar cannot be closed away.
        QToolBar *bar = view->toolBar();
        bar->hide();
        // Waits, because the bar may come back only after hide() has returned.
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(qobject_cast<QMainWindow *>(bar->parentWidget())->toolBarArea(bar), Qt::BottomToolBarArea);
    }

    // Files in folders: both lists show the name without its folder and a sortable Folder column
    // last; a flat project keeps its columns.
    void filesInFoldersShowTheirFolder()
    {
        ViewsFixture f;
        f.addFiles({QStringLiteral("top.c"), QStringLiteral("src/b.c"), QStringLiteral("lib/b.c")});
        writePrivate(f, {QStringLiteral("new.c"), QStringLiteral("src/ui/new.c")});
        QVERIFY(f.start());
        FileListView *master = f.master()->list();
        FileListView *priv = f.privateView()->list();
        struct List
        {
            // What one list should show: byName and byFolder are the names in row order under each
            // sort, and folders is the Folder column once sorted on it.
            FileListView *list;
            int folderColumn;
            QStringList byName, byFolder, folders;
        };
        // An empty folder sorts first, so top.c leads by folder but comes last by name. The
        // private names are alike in both orders, and only the folders tell those rows apart.
        const List lists[] = {
            {master, flows::MasterFolderColumn,
             {QStringLiteral("b.c"), QStringLiteral("b.c"), QStringLiteral("top.c")},
             {QStringLiteral("top.c"), QStringLiteral("b.c"), QStringLiteral("b.c")},
             {QString(), QStringLiteral("lib"), QStringLiteral("src")}},
            {priv, flows::PrivateFolderColumn,
             {QStringLiteral("new.c"), QStringLiteral("new.c")},
             {QStringLiteral("new.c"), QStringLiteral("new.c")},
             {QString(), QStringLiteral("src/ui")}},
        };
        for (const List &l : lists) {
            QAbstractItemModel *model = l.list->model();
            // The Folder column is the last one, so its index plus one is the number of columns.
            QCOMPARE(model->columnCount(), l.folderColumn + 1);
            QCOMPARE(model->headerData(l.folderColumn, Qt::Horizontal).toString(), QStringLiteral("Folder"));
            QCOMPARE(ViewsFixture::names(l.list), l.byName);
            emit l.list->sortRequested(l.folderColumn); // a click on its header
            QCOMPARE(ViewsFixture::names(l.list), l.byFolder);
            QStringList folders;
            for (int r = 0; r < model->rowCount(); ++r)
                folders << model->index(r, l.folderColumn).data().toString();
            QCOMPARE(folders, l.folders);
            // After the folder sort the last row lies in a folder, so its tooltip is the whole
            // path: src/b.c in the master list, src/ui/new.c in the private one.
            QCOMPARE(model->index(model->rowCount() - 1, 0).data(Qt::ToolTipRole).toString(), l.folders.last() + QStringLiteral("/") + l.byFolder.last());
        }

        {
            // Explore opens the folder of the file selected, through a stand-in file manager.
            QTemporaryDir bin;
            const QByteArray oldPath = qgetenv("PATH");
            // PATH holds only the temporary directory, so looking up xdg-open finds the script
            // written below. The script names /bin/sh in full and so does not depend on PATH.
            qputenv("PATH", bin.path().toLocal8Bit());
            // Puts PATH back when the block ends, also when a failed QVERIFY returns early.
            const auto restore = qScopeGuard([&] { qputenv("PATH", oldPath); });
            const QString record = bin.filePath(QStringLiteral("args"));
            QFile opener(bin.filePath(QStringLiteral("xdg-open")));
            QVERIFY(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\necho \"$*\" > '" + record.toLocal8Bit() + "'\n");
            // Closed before use so that the text is on disk; Linux also refuses to run a file that
            // is still open for writing.
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
            // Both lists have a selection of their own; the master list is made the active window
            // so that its file decides the folder.
            f.main()->mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(f.master()->parentWidget()));
            master->selectRows([](int r) { return r == 2; }); // src/b.c, sorted on the folder
            f.main()->action(QStringLiteral("topEXPLORE"))->trigger();
            // The script runs as a process of its own. The shell creates the file empty before
            // echo fills it, so the wait is for content and not for existence.
            QTRY_VERIFY(QFileInfo(record).size() > 0);
            QFile got(record);
            QVERIFY(got.open(QIODevice::ReadOnly));
            QCOMPARE(QString::fromLocal8Bit(got.readAll()).trimmed(), f.masterPath(QStringLiteral("src")));
        }

        // Add takes the file by its path; once no file in a folder is listed, the column goes and
        // the list sorts on the name.
        priv->selectRows([&](int r) { return r == 1; });
        QList<Asked> asked;
        // No category is given, so the dialog's own preset is taken.
        answerAddDialogs({QStringLiteral("btnOK")}, &asked);
        startAdd(f, QStringLiteral("button"));
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first().file, QStringLiteral("src/ui/new.c"));
        QVERIFY(f.underControl(QStringLiteral("src/ui/new.c")));
        // Only the name and the size are left once the remaining file, new.c, has no folder.
        QCOMPARE(priv->model()->columnCount(), 2);
        QCOMPARE(priv->model()->sortColumn(), 0);
        QCOMPARE(ViewsFixture::names(priv), QStringList {QStringLiteral("new.c")});
        QCOMPARE(priv->model()->index(0, 0).data(Qt::ToolTipRole), QVariant());
        // A file in a folder again: the folder sort the user chose holds once more.
        writePrivate(f, {QStringLiteral("doc/a.c")});
        f.views()->refreshPrivateList();
        QCOMPARE(priv->model()->sortColumn(), flows::PrivateFolderColumn);
        // Proves the sort by folder: new.c has none and comes first, while by name a.c would lead.
        QCOMPARE(ViewsFixture::names(priv), (QStringList {QStringLiteral("new.c"), QStringLiteral("a.c")}));
    }

    // Add Folder: a folder chosen in the directory chooser goes in with or without its subfolders,
    // the project's filters deciding per file name; files already under control are passed over.
    void addingAFolder_data()
    {
        QTest::addColumn<QString>("chosen"); // below ADM's private directory ("." itself), or "master"
        QTest::addColumn<bool>("recursive");
        QTest::addColumn<QString>("button"); // of the add dialog; empty when none is shown
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("box"); // an error or information box, or empty
        // All that the filters let through below src. src/notes.md matches neither filter and so
        // is in no row's "added".
        const QStringList deep = {QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c"), QStringLiteral("src/ui/c.txt")};
        QTest::newRow("with its subfolders") << "src" << true << "btnOK" << deep << QString();
        QTest::newRow("alone") << "src" << false << "btnOK" << QStringList {QStringLiteral("src/a.c")} << QString();
        QTest::newRow("the private directory") << "." << true << "btnOK" << (QStringList {QStringLiteral("top.c")} + deep) << QString();
        QTest::newRow("aborted") << "src" << true << "btnABORT" << QStringList() << QString();
        // The dialog still appears and is answered with okay; only then does the box say that
        // there was nothing to add.
        QTest::newRow("a folder without a file to add") << "empty" << true << "btnOK" << QStringList()
                                                        << ViewCommands::noFileToAddText(QStringLiteral("empty"));
        // Refused before the add dialog, hence no button. "outside" is a mark that the test
        // replaces, because the real text contains directories known only when it runs.
        QTest::newRow("outside the private directory") << "master" << true << "" << QStringList() << "outside";
    }

    // Two dialogs come one after the other: the chooser, then the add dialog. Both handlers are
    // armed before the action is triggered.
    void addingAFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, recursive);
        QFETCH(QString, button);
        QFETCH(QStringList, added);
        QFETCH(QString, box);
        ViewsFixture f;
        f.addFiles({QStringLiteral("src/old.c")}); // under control already
        writePrivate(f, {QStringLiteral("top.c"), QStringLiteral("src/a.c"), QStringLiteral("src/notes.md"), QStringLiteral("src/ui/b.c"),
                         QStringLiteral("src/ui/c.txt")});
        QDir().mkpath(f.privatePath(QStringLiteral("empty")));
        QVERIFY(f.start());
        const QString dir = chosen == QLatin1String("master") ? f.dir(QStringLiteral("master")) : f.privatePath(chosen);
        if (box == QLatin1String("outside"))
            box = flows::notPrivateFolderText(QDir::cleanPath(dir), f.dir(QStringLiteral("private-ADM")));

        bool chooserShown = false;
        QString asked;
        whenModal<DirectorySelectDialog>([&](DirectorySelectDialog *chooser) {
            chooserShown = true;
            // Normalized because the row "." gives a path ending in "/.".
            chooser->setDirectory(QDir::cleanPath(dir));
            chooser->accept();
        });
        // Armed only when the row expects the dialog, so no answer is left waiting in the row that
        // is refused.
        if (!button.isEmpty())
            whenModal<AddFileDialog>([&](AddFileDialog *dialog) {
                asked = child<QLabel>(dialog, "lblFILENAME")->text();
                QVERIFY(child<QCheckBox>(dialog, "Recursive")->isVisible());
                // A folder counts as one question, so "to all" is off however many files it holds.
                QVERIFY(!child<QPushButton>(dialog, "btnOKALL")->isEnabled());
                child<QCheckBox>(dialog, "Recursive")->setChecked(recursive);
                child<QComboBox>(dialog, "cmbCATS")->setCurrentText(QStringLiteral("Docs"));
                child<QPushButton>(dialog, qPrintable(button))->click();
            });
        f.privateView()->action(QStringLiteral("mniADDFOLDER"))->trigger();
        QVERIFY(chooserShown);
        // The label shows a folder with a closing slash, such as "src/", but the private directory
        // itself gets a phrase instead.
        if (!button.isEmpty())
            QCOMPARE(asked, chosen == QLatin1String(".") ? QStringLiteral("(the private directory)") : chosen + QLatin1Char('/'));
        // Compares all boxes shown, so an unexpected one fails the rows that expect none.
        QCOMPARE(f.boxes().texts(), box.isEmpty() ? QStringList() : QStringList {box});
        for (const QString &n : {QStringLiteral("top.c"), QStringLiteral("src/a.c"), QStringLiteral("src/notes.md"), QStringLiteral("src/ui/b.c"),
                                 QStringLiteral("src/ui/c.txt")}) {
            // Checks both ways: each listed file went in, and each other one, such as
            // src/notes.md, stayed out.
            QVERIFY2(f.underControl(n) == added.contains(n), qPrintable(n));
            if (added.contains(n))
                QCOMPARE(f.row(n).CatCode, 2);
        }
        // The lists follow: what was added leaves the private list.
        const QStringList left = [&] {
            QStringList out;
            FileListView *list = f.privateView()->list();
            for (int r = 0; r < list->model()->rowCount(); ++r) {
                // A file in a folder has its whole path as tooltip and one at the top has none.
                // Taking the tooltip first gives paths comparable with "added", where column 0
                // alone would show just "a.c".
                const QString tip = list->model()->index(r, 0).data(Qt::ToolTipRole).toString();
                out << (tip.isEmpty() ? list->model()->index(r, 0).data().toString() : tip);
            }
            return out;
        }();
        for (const QString &n : std::as_const(added))
            QVERIFY2(!left.contains(n), qPrintable(n));
    }
};

// The class with Q_OBJECT stands in a .cpp file, so its moc file is included at the end; without
// it the meta object would be missing when linking.
ORVANE_GUI_TEST_MAIN(PrivateViewTest)
#include "PrivateViewTest.moc"
