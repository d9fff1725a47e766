/*
 * Runs the program's file windows under QtTest, driving them through the same menus, keys and
 * check-in flows that a user would, and judges them by window contents, recorded message boxes and
 * bytes on disk. One started program serves the tests that need it; the fixture accessor creates
 * it on first use and also sets the window manager pointer, so a test calls that accessor before
 * it opens anything. Between tests the windows are closed and deleted and the recorded boxes
 * cleared, but files and versions written by one test remain for the next. File and folder choices
 * are answered by replaceable function members instead of dialogs. The last test exercises a hex
 * view alone and needs no program.
 */
#include "../flows/ViewsFixture.h"
#include "FileWindowMenus.h"

#include "editor/CompareModel.h"
#include "editor/FileWindows.h"
#include "editor/HexView.h"
#include "editor/FileWindow.h"
#include "flows/CheckOutIn.h"

#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

namespace {

// Gives "<missing>" for a file that cannot be opened, so a comparison against an absent file fails
// visibly instead of passing as an empty one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An unreadable sample also comes back as "<missing>", which a test would then write out as if it
// were the form, so a wrong data path shows up as a failed form check.
QByteArray sample(const char *name)
{
    return readAll(QStringLiteral(ORVANE_TEST_DATA "/dfm/") + QString::fromLatin1(name));
}

// Hidden tabs stay in the tab widget, so visibility is tested for each index. The names come out
// in tab order, which lets tests compare the whole list at once.
QStringList shownPages(FileWindow *w)
{
    auto *pages = w->findChild<QTabWidget *>(QStringLiteral("pgeCHILD"));
    QStringList out;
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            out << pages->widget(i)->objectName();
    return out;
}

QString label(FileWindow *w, const char *name)
{
    return w->findChild<QLabel *>(QString::fromLatin1(name))->text();
}


} // namespace

// File windows in a running program: opened from the lists and Tools, edited and saved, form
// files shown as text, and the limit of twenty.
class FileWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewsFixture> m_fixture;
    // Borrowed from the main window's object tree and null until f() has run once. It dangles
    // after the fixture is reset.
    FileWindows *m_windows = nullptr;

    // Starts the program on the first call and returns the same instance afterwards. A failed
    // start aborts the whole run, since no test that needs the program could go on.
    ViewsFixture &f()
    {
        if (!m_fixture) {
            m_fixture = std::make_unique<ViewsFixture>();
            m_fixture->addFiles({QStringLiteral("a.c"), QStringLiteral("b.c")});
            if (!m_fixture->start())
                qFatal("the program did not start");
            m_windows = m_fixture->main()->findChild<FileWindows *>();
        }
        return *m_fixture;
    }

    // Closes the enclosing MDI sub-window, not the file window itself, so that no empty frame
    // stays in the area. The loop runs over a list of its own, so closing does not disturb it.
    void closeAll()
    {
        for (FileWindow *w : windows())
            w->parentWidget()->close();
    }
    // The windows still open; a closed one is hidden until it is deleted.
    QList<FileWindow *> windows()
    {
        // Visibility also depends on the ancestors, so this counts windows only while the main
        // window itself is shown.
        QList<FileWindow *> out;
        for (auto *w : f().main()->mdiArea()->findChildren<FileWindow *>())
            if (w->isVisible())
                out << w;
        return out;
    }

private slots:
    // Runs once after the last test; m_windows must not be used from here on.
    void cleanupTestCase() { m_fixture.reset(); }
    void cleanup()
    {
        // Without this check closeAll() would call f() and start the program just to clean up
        // after a test that never used it, such as the hex view one when run alone.
        if (m_fixture) {
            closeAll();
            // Objects given to deleteLater() wait for an event loop. Deleting them now keeps
            // closed windows out of the sub-window list that the next test counts.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // Comes after the closing so that a box raised while closing is dropped too. Tests
            // compare the full list of boxes and rely on starting with none.
            f().boxes().clear();
        }
    }

    // Window lists every open child window, the active one checked, and brings the one chosen to
    // the front; closing a maximised file window leaves no other window maximised in its place.
    void windowMenuListsTheWindowsAndAMaximisedOneClosesBackToTheLayout()
    {
        ViewsFixture &fx = f();
        QMdiArea *area = fx.main()->mdiArea();
        FileWindow *a = m_windows->open(fx.privatePath(QStringLiteral("a.c")), editor::FileSource::PrivateList);
        FileWindow *b = m_windows->open(fx.privatePath(QStringLiteral("b.c")), editor::FileSource::PrivateList);
        QVERIFY(a && b);
        QMenu *menu = fx.main()->action(QStringLiteral("topWINDOW"))->menu();
        // The menu is filled when it is about to show, so the signal is emitted by hand before
        // reading; otherwise the items would be those of the last filling. The name prefix leaves
        // out the menu's fixed items.
        const auto listed = [&] {
            emit menu->aboutToShow();
            QStringList out;
            for (QAction *item : menu->actions())
                if (item->objectName().startsWith(QLatin1String("mniWINDOW")))
                    out << (item->isChecked() ? QStringLiteral("* ") : QString()) + item->text();
            return out;
        };
        // Builds the expected entries from the area itself, in creation order and numbered from 1,
        // so the fourth window reads "&4 " and its title. Window b was opened last and is
        // therefore the active one with the mark.
        QStringList expected;
        int n = 0;
        for (QMdiSubWindow *w : area->subWindowList(QMdiArea::CreationOrder))
            expected << (w->widget() == b ? QStringLiteral("* ") : QString()) + QStringLiteral("&%1 %2").arg(++n).arg(w->windowTitle());
        QCOMPARE(listed(), expected);
        // Five is the three windows of the layout plus a.c and b.c, which puts a.c at index 3 and
        // makes its item mniWINDOW4.
        QCOMPARE(expected.size(), 5);
        QVERIFY(expected.at(3).endsWith(fx.privatePath(QStringLiteral("a.c"))));
        emit menu->aboutToShow(); // filled again, not twice
        // Window b is active at this point, so activating a proves that the item did something.
        menu->findChild<QAction *>(QStringLiteral("mniWINDOW4"))->trigger();
        QCOMPARE(area->activeSubWindow()->widget(), a);

        QMdiSubWindow *sub = qobject_cast<QMdiSubWindow *>(a->parentWidget());
        sub->showMaximized();
        QVERIFY(sub->isMaximized());
        sub->close();
        QTRY_VERIFY(!windows().contains(a));
        // By default QMdiArea maximises the next window it activates when the previous one was
        // maximised. Each remaining window is checked because any of them could be the one
        // activated.
        for (QMdiSubWindow *w : area->subWindowList())
            QTRY_VERIFY2(!w->isMaximized(), qPrintable(w->windowTitle()));
        QCOMPARE(listed().size(), 4);
    }

    void aCheckedOutFileIsEditedAndCheckInSkipsItWhileOpen()
    {
        ViewsFixture &fx = f();
        QVERIFY(m_windows);
        auto ws = fx.views()->workspace();
        // Kept apart from the later ui object, so the boxes examined there come only from the
        // check-in attempts.
        ScriptedInteraction quiet;
        QCOMPARE(flows::checkOutFile(*ws, QStringLiteral("a.c"), quiet), flows::FileResult::Done);
        // The check-out ran on the workspace directly, not through the views, so the list is
        // refreshed by hand before the file is opened from it.
        fx.views()->refreshMasterList(fx.navigator()->selectedNode());

        FileWindow *w = m_windows->open(fx.privatePath(QStringLiteral("a.c")), editor::FileSource::MasterList);
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), fx.privatePath(QStringLiteral("a.c")));
        QCOMPARE(shownPages(w), QStringList({QStringLiteral("tabASCII"), QStringLiteral("tabHEX")}));
        QCOMPARE(label(w, "lblASCIISTAT"), QStringLiteral("Status: Checked Out By You, (Read-Write)"));
        // "contents of a.c" is 15 characters and the newline makes 16; the cursor starts at 0.
        QCOMPARE(label(w, "lblASCIIPOS"), QStringLiteral("Offset: 0/16"));
        QVERIFY(!w->currentEditor()->isReadOnly());
        QVERIFY2(!menuItem(w, "mniSAVE")->isEnabled(), "nothing changed yet");
        // The event text may arrive after open() has returned, so this waits for it instead of
        // checking once.
        QTRY_VERIFY(fx.env().eventTexts().contains(QStringLiteral("Opened file 'a.c' internally.")));

        // Check-in (and check-out) skip a file that is open in a window.
        ScriptedInteraction ui;
        QCOMPARE(flows::checkInFile(*fx.views()->workspace(), QStringLiteral("a.c"), ui), flows::FileResult::Skipped);
        QVERIFY(ui.boxes().join(u'|').contains(QStringLiteral("'a.c'\nis open in the editor.\n\nThis file will be skipped.")));

        // Edit, undo and redo one step, save.
        QPlainTextEdit *e = w->currentEditor();
        // The cursor starts at offset 0. Moving it behind the final newline makes the typed letter
        // a line of its own, which the undo and redo checks below expect.
        e->moveCursor(QTextCursor::End);
        QTest::keyClicks(e, QStringLiteral("x"));
        QVERIFY(menuItem(w, "mniSAVE")->isEnabled());
        QVERIFY(menuItem(w, "mniUNDO")->isEnabled());
        QVERIFY(!menuItem(w, "mniREDO")->isEnabled());
        menuItem(w, "mniUNDO")->trigger();
        QCOMPARE(editorText(e), QStringLiteral("contents of a.c\n"));
        QVERIFY(menuItem(w, "mniREDO")->isEnabled());
        menuItem(w, "mniREDO")->trigger();
        QCOMPARE(editorText(e), QStringLiteral("contents of a.c\nx"));
        // Saves through the keyboard shortcut sent to the editor, not through the menu item, so
        // the shortcut's routing is covered as well.
        QTest::keyClick(e, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(readAll(fx.privatePath(QStringLiteral("a.c"))), QByteArray("contents of a.c\nx"));
        QVERIFY(!menuItem(w, "mniSAVE")->isEnabled());

        // The same check-in that was skipped above must succeed once the window is gone, which
        // shows that the open window was the only obstacle.
        closeAll();
        QTRY_VERIFY(windows().isEmpty());
        QCOMPARE(flows::checkInFile(*fx.views()->workspace(), QStringLiteral("a.c"), ui), flows::FileResult::Done);
    }

    void theSameFileFromThePrivateListIsReadOnly()
    {
        ViewsFixture &fx = f();
        FileWindow *w = m_windows->open(fx.privatePath(QStringLiteral("b.c")), editor::FileSource::PrivateList);
        QVERIFY(w);
        QCOMPARE(label(w, "lblASCIISTAT"), QStringLiteral("Status: Private, (Read-Only)"));
        QVERIFY(w->currentEditor()->isReadOnly());
        // Only the items that change the text or its file are disabled; Save As and Find work on a
        // read-only window, as checked next. The item name doubles as the failure message.
        for (const char *item : {"mniSAVE", "mniCUT", "mniPASTE", "mniDELETE"})
            QVERIFY2(!menuItem(w, item)->isEnabled(), item);
        QVERIFY(menuItem(w, "mniSAVEAS")->isEnabled());
        QVERIFY(menuItem(w, "mniFIND")->isEnabled());

        // Save As writes the text elsewhere; the window keeps its file.
        const QString copy = fx.dir(QStringLiteral("out")) + QStringLiteral("/copy.c");
        // Stands in for the file dialog. The lambda holds copy by reference, so copy has to live
        // until saveAs() has returned.
        w->chooseSaveFile = [&](QWidget *, const QString &) { return copy; };
        w->saveAs();
        QCOMPARE(readAll(copy), readAll(fx.privatePath(QStringLiteral("b.c"))));
        QCOMPARE(w->path(), fx.privatePath(QStringLiteral("b.c")));
    }

    void binaryFormsShowAsTextAndSaveBack()
    {
        ViewsFixture &fx = f();
        const QString path = fx.dir(QStringLiteral("ext")) + QStringLiteral("/Form.dfm");
        ViewsFixture::write(path, sample("cnpack_ToParse.bin.dfm"));
        m_windows->chooseOpenFile = [&](QWidget *) { return path; };
        fx.main()->action(QStringLiteral("topOPENFILE"))->trigger();
        QCOMPARE(windows().size(), 1);
        FileWindow *w = windows().first();
        // A decoded form gets the object page in place of the plain text page, while the hex page
        // stays available.
        QCOMPARE(shownPages(w), QStringList({QStringLiteral("tabOBJECT"), QStringLiteral("tabHEX")}));
        QCOMPARE(label(w, "lblOBJSTAT"), QStringLiteral("Status: External, (Read-Only)"));
        QPlainTextEdit *e = w->currentEditor();
        QCOMPARE(e->objectName(), QStringLiteral("rchOBJECT"));
        QVERIFY(editorText(e).startsWith(QStringLiteral("object Form1: TForm1\n")));

        // A syntax error is refused on Save As, and the file stays as it was.
        const QString out = fx.dir(QStringLiteral("ext")) + QStringLiteral("/Saved.dfm");
        w->chooseSaveFile = [&](QWidget *, const QString &) { return out; };
        // "Left 1" lacks the equals sign. The status is read-only, yet setPlainText() still
        // changes the text, because a read-only editor blocks only the user's input.
        e->setPlainText(QStringLiteral("object Form1: TForm1\n  Left 1\nend\n"));
        w->saveAs();
        QCOMPARE(fx.boxes().texts(Kind::Error), QStringList {QStringLiteral("Syntax error encountered while\ncompiling form.")});
        QVERIFY(!QFileInfo::exists(out));
        e->setPlainText(QStringLiteral("object Form1: TForm1\n  Left = 1\nend\n"));
        w->saveAs();
        // The length is given because the data holds zero bytes, at which a plain literal would be
        // cut. It adds up as 16 bytes of header plus 26 from "TPF0" on, and 26 is the 1A stored
        // just before it. The literal is split before "Form1" because the F would otherwise be
        // read as part of the \x05 escape.
        QCOMPARE(readAll(out),
                 QByteArray("\xFF\x0A\x00TFORM1\x00\x30\x10\x1A\x00\x00\x00TPF0\x06TForm1\x05"
                            "Form1\x04Left\x02\x01\x00\x00",
                            42));
        QCOMPARE(readAll(path), sample("cnpack_ToParse.bin.dfm"));
    }

    // A form whose text would pass the limit is refused with its own box; its bytes still show.
    void aFormPastTheTextLimitShowsOnlyItsBytes()
    {
        ViewsFixture &fx = f();
        // In the file written below, the first 19 bytes are the signature, the class name, the
        // object name and the property name. Of the 42 closing zeros, 40 end the nested lists and
        // two end the form, as in the small form saved by the test above. 64 MiB is 67,108,864
        // bytes, so a million items pass it at about 68 characters each, most of that being
        // indentation.
        const QString path = fx.dir(QStringLiteral("ext")) + QStringLiteral("/Huge.dfm");
        // About 1 MB: a million False items in lists 40 deep, whose text passes 64 MiB.
        ViewsFixture::write(path,
                            QByteArray("TPF0\x06TForm1\x05"
                                       "Form1\x01P",
                                       19)
                                + QByteArray(40, '\x01') + QByteArray(1000000, '\x08') + QByteArray(42, '\0'));
        // The window still opens: a failed conversion costs only the object page, and the box
        // tells why.
        FileWindow *w = m_windows->open(path, editor::FileSource::External);
        QVERIFY(w);
        QCOMPARE(fx.boxes().texts(Kind::Error),
                 QStringList {QStringLiteral("The text form of this form is larger than 64 MiB,\nthe most that is converted.")});
        QCOMPARE(shownPages(w), QStringList {QStringLiteral("tabHEX")});
    }

    // An unedited form is never written back through its text, which cannot hold every value of
    // the binary form (here floats whose lowest bits a round trip loses); a written one says so.
    void anUneditedFormIsNeverWrittenBack()
    {
        ViewsFixture &fx = f();
        const QByteArray original = sample("orpheus_O32IGridEditor1.bin.dfm");
        const QString path = fx.dir(QStringLiteral("ext")) + QStringLiteral("/Grid.dfm");
        ViewsFixture::write(path, original);
        FileWindow *w = m_windows->open(path, editor::FileSource::External);
        QVERIFY(w);
        QCOMPARE(w->currentEditor()->objectName(), QStringLiteral("rchOBJECT"));
        const QString copy = fx.dir(QStringLiteral("ext")) + QStringLiteral("/GridCopy.dfm");
        w->chooseSaveFile = [&](QWidget *, const QString &) { return copy; };

        // Both calls run with untouched text. Save must leave the file alone and Save As must copy
        // the original bytes, neither raising the conversion notice.
        w->save();
        w->saveAs();
        QCOMPARE(readAll(path), original);
        QCOMPARE(readAll(copy), original);
        QVERIFY(fx.boxes().texts().isEmpty());

        // Edited and changed back by hand: still not edited.
        QPlainTextEdit *e = w->currentEditor();
        // Typing and deleting a blank leaves the same text but a history of changes, so the form
        // must count as unedited by its text and not by whether anything was typed.
        e->moveCursor(QTextCursor::End);
        e->insertPlainText(QStringLiteral(" "));
        e->textCursor().deletePreviousChar();
        // Removes the earlier copy, which holds the same bytes and would let the check pass even
        // if saveAs() wrote nothing.
        QFile::remove(copy);
        w->saveAs();
        QCOMPARE(readAll(copy), original);

        // An edit is converted and written, and the window says so.
        const QString edited = editorText(e).replace(QStringLiteral("Caption = "), QStringLiteral("Caption = 'x' + "));
        QVERIFY(edited != editorText(e));
        e->setPlainText(edited);
        w->saveAs();
        QVERIFY(readAll(copy) != original);
        QCOMPARE(fx.boxes().texts(Kind::Information),
                 QStringList {QStringLiteral("The form was converted from its text and written to\n'%1'.\n\n"
                                             "The text form cannot hold every value exactly: floating-point\n"
                                             "numbers may have lost their lowest digits, and wide strings whose\n"
                                             "letters fit one byte were written as plain strings.")
                                  .arg(copy)});
        QCOMPARE(readAll(path), original);
    }

    // The hex page reads as it shows, so it tells when the file changed on disk under it.
    void theHexPageTellsOfAChangeOnDisk()
    {
        ViewsFixture &fx = f();
        const QString path = fx.dir(QStringLiteral("ext")) + QStringLiteral("/data.bin");
        ViewsFixture::write(path, QByteArray(5000, '\x01'));
        FileWindow *w = m_windows->open(path, editor::FileSource::External);
        QVERIFY(w);
        auto *notice = w->findChild<QLabel *>(QStringLiteral("lblHEXCHANGED"));
        QVERIFY(notice);
        auto *hex = w->findChild<HexView *>();
        // Grabbing the widget forces a paint, and painting is what reads the bytes. The first one
        // shows that an unchanged file raises no notice, even after posted events are delivered.
        hex->grab();
        QCoreApplication::sendPostedEvents();
        // isHidden() reads the label's own state; isVisible() would also be false merely because
        // the label's page is not the current tab.
        QVERIFY(notice->isHidden());

        // Appending makes the file 5004 bytes long while the view keeps to its 5000, so the change
        // has to be noticed by the next read and not by running out of data.
        QFile file(path);
        QVERIFY(file.open(QIODevice::Append));
        file.write("more");
        file.close();
        hex->grab();
        QTRY_VERIFY(!notice->isHidden());
        QCOMPARE(notice->text(),
                 QStringLiteral("The file has changed on disk since this window opened it: the bytes shown may be partly "
                                "old, partly new."));
        QCOMPARE(hex->dataSize(), qint64(5000)); // the size taken at the opening
    }

    void aDamagedFormStillShowsItsBytes()
    {
        ViewsFixture &fx = f();
        const QString path = fx.dir(QStringLiteral("ext")) + QStringLiteral("/Damaged.dfm");
        ViewsFixture::write(path, sample("jvcl_JvFormParser_damaged.bin.dfm"));
        FileWindow *w = m_windows->open(path, editor::FileSource::External);
        QVERIFY(w);
        QCOMPARE(fx.boxes().texts(Kind::Error),
                 QStringList {QStringLiteral("File appeared to be a Borland form.\n\nUnable to decode object.")});
        QCOMPARE(shownPages(w), QStringList {QStringLiteral("tabHEX")});
        auto *hex = w->findChild<HexView *>();
        QVERIFY(hex);
        QCOMPARE(hex->dataSize(), qint64(585));
    }

    void missingFilesAndTheTwentyFirstWindow()
    {
        ViewsFixture &fx = f();
        QVERIFY(!m_windows->open(fx.dir(QStringLiteral("ext")) + QStringLiteral("/none"), editor::FileSource::External));
        // value(0) gives an empty string when no box was shown, so the comparison fails cleanly
        // instead of indexing past the end.
        QCOMPARE(fx.boxes().texts(Kind::Error).value(0),
                 QStringLiteral("Unable to load file.\n\n") + fx.dir(QStringLiteral("ext")) + QStringLiteral("/none"));
        // The limit check below compares the whole list of boxes, so the load error must not
        // remain in it.
        fx.boxes().clear();

        const QString empty = fx.dir(QStringLiteral("ext")) + QStringLiteral("/empty.txt");
        ViewsFixture::write(empty, {});
        // Opening the same external file again gives another window each time, so one empty file
        // is enough to reach the limit.
        for (int i = 0; i < 20; ++i)
            QVERIFY(m_windows->open(empty, editor::FileSource::External));
        QCOMPARE(label(windows().first(), "lblASCIIPOS"), QStringLiteral("Offset: 0/0"));
        QVERIFY(!m_windows->open(empty, editor::FileSource::External));
        QCOMPARE(fx.boxes().texts(Kind::Error),
                 QStringList {
                     QStringLiteral("You have exceeded the upper limit on\nopen file(s) at any one time.\n\nPlease close some windows.")});
        QCOMPARE(windows().size(), 20);
        // The limit counts open windows, not openings: closing one brings the count to 19 and the
        // next open succeeds.
        windows().first()->parentWidget()->close();
        QTRY_COMPARE(windows().size(), 19);
        QVERIFY(m_windows->open(empty, editor::FileSource::External));
    }

    void selectAllActsInItsOwnWindow()
    {
        ViewsFixture &fx = f();
        FileWindow *one = m_windows->open(fx.privatePath(QStringLiteral("a.c")), editor::FileSource::PrivateList);
        FileWindow *two = m_windows->open(fx.privatePath(QStringLiteral("b.c")), editor::FileSource::PrivateList);
        // Window two was opened last and is the active one, so an item that acted on the active
        // window would select text there instead.
        menuItem(one, "mniSELECTALL")->trigger();
        QVERIFY(one->currentEditor()->textCursor().hasSelection());
        QVERIFY(!two->currentEditor()->textCursor().hasSelection());
    }

    void versionsComparedFromTheNavigator()
    {
        ViewsFixture &fx = f();
        // cmp.c: 1.00 "one", checked in as 1.01 "one two"; the private copy has a third line.
        fx.addFileContents({{QStringLiteral("cmp.c"), "one\n"}});
        ScriptedInteraction quiet;
        QCOMPARE(flows::checkOutFile(*fx.views()->workspace(), QStringLiteral("cmp.c"), quiet), flows::FileResult::Done);
        ViewsFixture::write(fx.privatePath(QStringLiteral("cmp.c")), "one\ntwo\n");
        QCOMPARE(flows::checkInFile(*fx.views()->workspace(), QStringLiteral("cmp.c"), quiet), flows::FileResult::Done);
        // Written after the check-in, so the private copy differs from the current version too and
        // the two compares cannot give the same result.
        ViewsFixture::write(fx.privatePath(QStringLiteral("cmp.c")), "one\ntwo\nthree\n");
        // The version was made by flows run outside the views, so the tree is reloaded before
        // looking up its node. The three files are a.c, b.c and cmp.c.
        fx.main()->action(QStringLiteral("topREFRESHALL"))->trigger();
        const QModelIndex version = fx.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("3 File(s)"),
                                             QStringLiteral("cmp.c"), QStringLiteral("1.00")});
        QVERIFY(version.isValid());
        fx.navigator()->selectNode(version);
        QCOMPARE(fx.navigator()->currentMenu()->objectName(), QStringLiteral("popTREEVER"));

        // Each item opens a window whose one page shows the compare; its caption names no file, so
        // check-in does not take the file for one open in an editor.
        struct Case
        {
            const char *item;
            QString title;
            QString summary;
            QStringList unified; // the text column of the unified rows
        };
        const QList<Case> cases = {
            {"mniCOMPAREPRIV",
             QStringLiteral("Compare cmp.c: 1.00 with private copy"),
             QStringLiteral("0 line(s) removed, 2 line(s) added."),
             {QStringLiteral("@@ -1 +1,3 @@"), QStringLiteral(" one"), QStringLiteral("+two"), QStringLiteral("+three")}},
            {"mniCOMPARECUR",
             QStringLiteral("Compare cmp.c: 1.00 with 1.01 (current)"),
             QStringLiteral("0 line(s) removed, 1 line(s) added."),
             {QStringLiteral("@@ -1 +1,2 @@"), QStringLiteral(" one"), QStringLiteral("+two")}},
        };
        for (const Case &c : cases) {
            // Windows from earlier cases stay open, so the check is for one more than before, not
            // for a fixed number.
            const int before = int(windows().size());
            fx.navigator()->action(QString::fromLatin1(c.item))->trigger();
            QCOMPARE(windows().size(), before + 1);
            FileWindow *w = windows().last();
            QCOMPARE(w->windowTitle(), c.title);
            QCOMPARE(shownPages(w), QStringList {QStringLiteral("tabCOMPARE")});
            QCOMPARE(label(w, "lblCOMPARESTAT"), c.summary);
            QVERIFY(!fx.views()->isOpenInEditor(QStringLiteral("cmp.c")));
            auto *model = w->findChild<QTableView *>(QStringLiteral("grdCOMPARE"))->model();
            // Stays attached through the switch to unified rows below, so the model's signals and
            // indexes are checked during that change as well.
            QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            // The unified list has one row more, its "@@" header. For the private copy that is 4
            // rows against 3 side by side; with only additions, the side-by-side rows equal the
            // lines of the newer text.
            QCOMPARE(model->rowCount(), c.unified.size() - 1); // side by side: every line of the longer text
            QCOMPARE(model->index(0, CompareModel::NewText).data().toString(), QStringLiteral("one"));
            QCOMPARE(model->index(1, CompareModel::OldText).data(CompareModel::KindRole).toInt(), -1); // nothing left of an added line
            w->findChild<QRadioButton *>(QStringLiteral("rdoUNIFIED"))->click();
            QStringList texts;
            for (int r = 0; r < model->rowCount(); ++r)
                texts << model->index(r, CompareModel::UnifiedText).data().toString();
            QCOMPARE(texts, c.unified);
        }
        QVERIFY(fx.boxes().texts().isEmpty());

        // Without a private copy there is nothing to compare with: the box, no window.
        QFile::remove(fx.privatePath(QStringLiteral("cmp.c")));
        const int before = int(windows().size());
        fx.navigator()->action(QStringLiteral("mniCOMPAREPRIV"))->trigger();
        QCOMPARE(fx.boxes().texts(Kind::Error),
                 QStringList {QStringLiteral("Unable to load file.\n\n") + fx.privatePath(QStringLiteral("cmp.c"))});
        QCOMPARE(windows().size(), before);
    }

    void hexDumpLinesAndKeys()
    {
        HexView hex;
        hex.show();
        QByteArray data(100, 'a');
        hex.resize(2000, 300);
        // The view gets a reader and a size instead of the bytes. The reader refers to the local
        // data, which must outlive its use; mid() returns fewer bytes when a request runs past the
        // end.
        hex.setData([&](qint64 offset, qint64 length) { return data.mid(offset, length); }, data.size());
        QCOMPARE(hex.scroll().metrics().bytesPerLine, 16);
        // 100 bytes at 16 a line fill six lines and leave 4 bytes for a seventh.
        QCOMPARE(hex.scroll().metrics().lineCount, qint64(7));
        // Too narrow for a full line, the view falls back to a minimum of one byte a line, never
        // zero, giving 100 lines.
        hex.resize(40, 300);
        QCOMPARE(hex.scroll().metrics().bytesPerLine, 1);
        QCOMPARE(hex.scroll().metrics().lineCount, qint64(100));

        // 16000 bytes make 1000 lines of 16, far more than fit in 300 pixels, so the view has room
        // to scroll.
        data = QByteArray(16000, 'b');
        hex.resize(2000, 300);
        hex.setData([&](qint64 offset, qint64 length) { return data.mid(offset, length); }, data.size());
        const int visible = hex.scroll().metrics().visibleLines;
        QTest::keyClick(&hex, Qt::Key_PageDown);
        QCOMPARE(hex.scroll().currentLine(), qint64(visible));
        QCOMPARE(hex.scroll().topLine(), qint64(2));
        QCOMPARE(hex.verticalScrollBar()->value(), 2);
        // The opposite direction: moving the scroll bar must move the top line, just as the key
        // above moved the bar.
        hex.verticalScrollBar()->setValue(50);
        QCOMPARE(hex.scroll().topLine(), qint64(50));
        hex.grab(); // paints without touching bytes it was not given

        // A view without data has no line to move to, so the key must leave the current line at 0
        // and painting must cope with nothing to show.
        HexView none;
        QTest::keyClick(&none, Qt::Key_PageDown);
        QCOMPARE(none.scroll().currentLine(), qint64(0));
        none.grab();
    }
};

// The test class is declared in a .cpp file, so the generated .moc file has to be included after
// it for its Q_OBJECT code to be built.
ORVANE_GUI_TEST_MAIN(FileWindowTest)
#include "FileWindowTest.moc"
