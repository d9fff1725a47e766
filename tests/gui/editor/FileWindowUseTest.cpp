/*
 * Drives the file windows of one running program with key clicks and menu items, then checks
 * carets, selections, titles, geometry and compare panes. The program starts on the first call of
 * f() and is shared by the tests, so files and archived versions made by one test stay for the
 * next. Qt Test runs the slots in the order they are declared, and the later tests rely on that
 * for their versions and for the file counts in node texts. Between tests, cleanup() closes the
 * file windows and empties the recorded message boxes.
 */
#include "../flows/ViewsFixture.h"
#include "FileWindowMenus.h"

#include "editor/CompareModel.h"
#include "editor/CompareView.h"
#include "editor/FileWindow.h"
#include "editor/FileWindows.h"
#include "editor/HexView.h"
#include "flows/CheckOutIn.h"

#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableView>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

// Using file windows as a user does: moving by keyboard, finding text, where windows open and
// what they are called, and a compare of binary versions.
class FileWindowUseTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<ViewsFixture> m_fixture;
    // Null until f() has started the program. It is found as a child of the main window, so it is
    // not to be used once the fixture is reset.
    FileWindows *m_windows = nullptr;

    ViewsFixture &f()
    {
        if (!m_fixture) {
            m_fixture = std::make_unique<ViewsFixture>();
            // The caret and search tests count on these bytes: the lines take 10, 9, 12 and 10
            // characters with their breaks, so the second alpha starts at 19 and the text ends at
            // 41.
            m_fixture->addFileContents({{QStringLiteral("text.c"), "alpha one\nbeta two\nalpha three\nlast line\n"},
                                        {QStringLiteral("b.c"), "bee\n"}});
            // QVERIFY returns without a value, which a helper that returns a reference cannot do,
            // so a failed start ends the run here.
            if (!m_fixture->start())
                qFatal("the program did not start");
            m_windows = m_fixture->main()->findChild<FileWindows *>();
        }
        return *m_fixture;
    }
    QList<QMdiSubWindow *> fileSubWindows()
    {
        QList<QMdiSubWindow *> out;
        // The program's other views are sub windows too. The cast leaves them out, and a hidden
        // file window does not count as open.
        for (QMdiSubWindow *sub : f().main()->mdiArea()->subWindowList())
            if (qobject_cast<FileWindow *>(sub->widget()) && sub->isVisible())
                out << sub;
        return out;
    }
    FileWindow *open(const char *name)
    {
        const QString path = f().privatePath(QString::fromLatin1(name)); // starts the program first
        return m_windows->open(path, editor::FileSource::PrivateList);
    }

private slots:
    void cleanupTestCase() { m_fixture.reset(); }
    void cleanup()
    {
        // Without this check fileSubWindows() would start the program through f() just to clean up
        // after it.
        if (!m_fixture)
            return;
        for (QMdiSubWindow *sub : fileSubWindows())
            sub->close();
        // Runs the deferred deletes that closing has posted, so that closed windows are gone
        // before the next test counts sub windows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        f().boxes().clear();
    }

    // A read-only window still moves its caret by keyboard.
    void theCaretMovesByKeyboardInAReadOnlyWindow()
    {
        FileWindow *w = open("text.c");
        QVERIFY(w);
        QPlainTextEdit *editor = w->currentEditor();
        QVERIFY(editor->isReadOnly());
        // characterCount() includes the separator of the last block, so the last caret position is
        // one less: 42 gives 41.
        const int end = editor->document()->characterCount() - 1;
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(editor->textCursor().position(), end);
        QTest::keyClick(editor, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(editor->textCursor().position(), 0);
        QTest::keyClick(editor, Qt::Key_Down);
        QCOMPARE(editor->textCursor().blockNumber(), 1);
        QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        // Down has put the caret at 10, the start of the second line, so the selection to the end
        // holds 41 - 10 = 31 characters.
        QCOMPARE(editor->textCursor().selectedText().size(), end - 10);
    }

    // Find asks for a text and selects its next place; Search Again (and F3 in the editor) goes on,
    // from the top again past the end.
    void findAndSearchAgainInTheText()
    {
        FileWindow *w = open("text.c");
        QVERIFY(w);
        QPlainTextEdit *editor = w->currentEditor();
        QStringList offered;
        QString answer = QStringLiteral("ALPHA"); // case does not matter
        // Stands in for the question to the user: it records the text offered and gives back the
        // current value of answer, which is captured by reference so that the second find can ask
        // for something else.
        w->finder.askText = [&](QWidget *, const QString &last) {
            offered << last;
            return answer;
        };
        QVERIFY(menuItem(w, "mniFIND")->isEnabled());
        QVERIFY(menuItem(w, "SearchAgain1")->isEnabled());
        const auto selection = [editor] { return std::pair {editor->textCursor().selectionStart(), editor->textCursor().selectedText()}; };
        menuItem(w, "mniFIND")->trigger();
        QCOMPARE(selection(), (std::pair {0, QStringLiteral("alpha")}));
        menuItem(w, "SearchAgain1")->trigger();
        QCOMPARE(selection(), (std::pair {19, QStringLiteral("alpha")}));
        QTest::keyClick(editor, Qt::Key_F3); // Search Again here, not Find/Replace in Files
        QCOMPARE(selection(), (std::pair {0, QStringLiteral("alpha")}));
        QVERIFY(!f().master()->findChild<QWidget *>(QStringLiteral("tabFIND"))->isVisible());
        QVERIFY(f().boxes().texts().isEmpty());

        answer = QStringLiteral("zeta");
        menuItem(w, "mniFIND")->trigger();
        QCOMPARE(offered, (QStringList {QString(), QStringLiteral("alpha")})); // the selection is offered
        QCOMPARE(f().boxes().texts(Kind::Information), QStringList {QStringLiteral("'zeta' was not found.")});
        QCOMPARE(selection(), (std::pair {0, QStringLiteral("alpha")}));
    }

    // A window opens centred in the frame, large enough for its status line, wherever it is opened from.
    void windowsOpenCentredAndLargeEnough()
    {
        QMdiArea *area = f().main()->mdiArea();
        for (const char *name : {"text.c", "b.c"}) {
            QVERIFY(open(name));
            QMdiSubWindow *sub = area->activeSubWindow();
            const QRect room = area->viewport()->rect();
            // QRect::center() rounds down, so a window of 640 placed at 80 in a room of 801 has
            // its centre at 399 against 400. One pixel off still counts as centred.
            QVERIFY2(qAbs(sub->geometry().center().x() - room.center().x()) <= 1, name);
            QVERIFY2(qAbs(sub->geometry().center().y() - room.center().y()) <= 1, name);
            // A viewport smaller than the wanted size lowers the bound to its own, so the test
            // does not depend on the screen.
            QVERIFY(sub->width() >= std::min(640, room.width()));
            QVERIFY(sub->height() >= std::min(420, room.height()));
            auto *status = sub->findChild<QLabel *>(QStringLiteral("lblASCIISTAT"));
            QVERIFY(status->width() >= status->sizeHint().width());
        }
    }

    // An archived version's window is called by the file and its version, not its temporary copy,
    // and check-in does not take it for the file open in an editor.
    void anArchivedVersionIsCalledByItsVersion()
    {
        ViewsFixture &fx = f();
        ScriptedInteraction quiet;
        auto ws = fx.views()->workspace();
        // Checking in changed contents archives the earlier ones as version 1.00. The flows run on
        // the workspace directly, past the windows, which is why Refresh All comes before the tree
        // is read.
        QCOMPARE(flows::checkOutFile(*ws, QStringLiteral("b.c"), quiet), flows::FileResult::Done);
        ViewsFixture::write(fx.privatePath(QStringLiteral("b.c")), "bee two\n");
        QCOMPARE(flows::checkInFile(*ws, QStringLiteral("b.c"), quiet), flows::FileResult::Done);
        fx.main()->action(QStringLiteral("topREFRESHALL"))->trigger();
        const QModelIndex version = fx.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("2 File(s)"),
                                             QStringLiteral("b.c"), QStringLiteral("1.00")});
        QVERIFY(version.isValid());
        fx.navigator()->selectNode(version);
        fx.navigator()->action(QStringLiteral("mniOPENVER"))->trigger();
        QCOMPARE(fileSubWindows().size(), 1);
        QCOMPARE(fileSubWindows().first()->windowTitle(), QStringLiteral("b.c (version 1.00)"));
        auto *w = qobject_cast<FileWindow *>(fileSubWindows().first()->widget());
        QCOMPARE(editorText(w->currentEditor()), QStringLiteral("bee\n"));
        // A window for b.c is open at this point, but it shows the archived copy, so the file
        // itself must not count as being edited.
        QVERIFY(!fx.views()->isOpenInEditor(QStringLiteral("b.c")));
    }

    // Binary versions: the line says so and both sides show in hex, side by side.
    void binaryVersionsShowSideBySideInHex()
    {
        ViewsFixture &fx = f();
        // The size is given because the bytes hold a zero; measured as a C string the array would
        // end after 3 bytes. The file joins the two of the fixture, which makes the group read 3
        // File(s).
        fx.addFileContents({{QStringLiteral("pic.c"), QByteArray("\x01\x02\x03\x00\x04", 5)}});
        ScriptedInteraction quiet;
        QCOMPARE(flows::checkOutFile(*fx.views()->workspace(), QStringLiteral("pic.c"), quiet), flows::FileResult::Done);
        ViewsFixture::write(fx.privatePath(QStringLiteral("pic.c")), QByteArray("\x01\x02\x09\x00\x04\x05", 6));
        QCOMPARE(flows::checkInFile(*fx.views()->workspace(), QStringLiteral("pic.c"), quiet), flows::FileResult::Done);
        fx.main()->action(QStringLiteral("topREFRESHALL"))->trigger();
        const QModelIndex version = fx.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("3 File(s)"),
                                             QStringLiteral("pic.c"), QStringLiteral("1.00")});
        QVERIFY(version.isValid());
        fx.navigator()->selectNode(version);
        fx.navigator()->action(QStringLiteral("mniCOMPARECUR"))->trigger();
        QCOMPARE(fileSubWindows().size(), 1);
        QWidget *w = fileSubWindows().first()->widget();
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("lblCOMPARESTAT"))->text(), QStringLiteral("Binary files differ."));
        QVERIFY(!w->findChild<QTableView *>(QStringLiteral("grdCOMPARE"))->isVisible());
        QVERIFY(!w->findChild<QRadioButton *>(QStringLiteral("rdoUNIFIED"))->isVisible());
        auto *older = w->findChild<HexView *>(QStringLiteral("hexOLD"));
        auto *newer = w->findChild<HexView *>(QStringLiteral("hexNEW"));
        QVERIFY(older && newer && older->isVisible() && newer->isVisible());
        // The 5 archived bytes belong on the older side and the 6 of the present file on the newer
        // one, so the sizes also tell that the sides are not swapped.
        QCOMPARE(older->dataSize(), qint64(5));
        QCOMPARE(newer->dataSize(), qint64(6));
        // Both origins are mapped to the window, since positions within different parents could
        // not be compared.
        QVERIFY(older->mapTo(w, QPoint()).x() < newer->mapTo(w, QPoint()).x());
    }

    // A text compare's unified header shows the whole version names.
    void theUnifiedHeaderShowsWholeNames()
    {
        ViewsFixture &fx = f();
        // Version 1.00 of b.c and the third file come from the two tests before this one.
        const QModelIndex version = fx.node({QStringLiteral("Widgets"), QStringLiteral("Source"), QStringLiteral("3 File(s)"),
                                             QStringLiteral("b.c"), QStringLiteral("1.00")});
        QVERIFY(version.isValid());
        fx.navigator()->selectNode(version);
        fx.navigator()->action(QStringLiteral("mniCOMPARECUR"))->trigger();
        QWidget *w = fileSubWindows().first()->widget();
        w->findChild<QRadioButton *>(QStringLiteral("rdoUNIFIED"))->click();
        auto *grid = w->findChild<QTableView *>(QStringLiteral("grdCOMPARE"));
        const QFontMetrics metrics(grid->horizontalHeader()->font());
        for (int c : {CompareModel::UnifiedOld, CompareModel::UnifiedNew}) {
            const QString name = grid->model()->headerData(c, Qt::Horizontal).toString();
            // Strictly wider, because a header section needs some margin besides the bare width of
            // its text.
            QVERIFY2(grid->columnWidth(c) > metrics.horizontalAdvance(name), qPrintable(name));
        }
    }
};

ORVANE_GUI_TEST_MAIN(FileWindowUseTest)
#include "FileWindowUseTest.moc"
