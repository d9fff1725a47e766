/*
 * Checks that the main window, its views and their settings come back as the user left them. Each
 * test prepares one environment, whose settings file outlives a single run, so closing the program
 * and running it again shows what was saved and what is loaded. Some tests write positions into
 * the file beforehand, to see how a run treats them. The order matters: the layout is loaded only
 * once the event loop is idle, so the helper that starts the program also waits a moment.
 */
#include "GuiTest.h"

#include "app/Startup.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "flows/MasterListWindow.h"
#include "flows/NavigatorWindow.h"
#include "flows/PrivateListWindow.h"
#include "flows/WorkViews.h"

#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;

// The window layout loaded at the first idle moment and saved at the real exit, through runs of
// the whole program on one settings file.
class WindowLayoutTest : public QObject, ProgramFixture
{
    Q_OBJECT

    void prepare()
    {
        // Called by each test and not from init, so a test can change the settings file between
        // this and its first run.
        m_env = std::make_unique<GuiEnvironment>();
        m_env->setUpDatabase();
        m_env->addProject(7, QStringLiteral("Widget Suite"));
        m_env->setActive(QStringLiteral("ADM"), 7, m_env->dataDir());
        m_boxes = std::make_unique<BoxScript>();
    }

    // One run of the program, logged on as ADM through the automatic logon.
    MainWindow *run()
    {
        MainWindow *main = runProgram();
        QTest::qWait(50); // the queued arrangement of the views
        return main;
    }

    // The frame that the MDI area puts round a view is the view's parent; position and size belong
    // to the frame. Null when the parent is something else.
    static QMdiSubWindow *frame(QWidget *view) { return qobject_cast<QMdiSubWindow *>(view->parentWidget()); }

    // Opens the settings again at each call, so it reads what the last exit wrote.
    static QString stored(const QString &key) { return app::openUserSettings()->value(key).toString(); }

private slots:
    void init() { offerTray(); }
    void cleanup() { endProgram(); }

    void aFirstStartGetsTheDefaultsAndUsableViews()
    {
        prepare();
        MainWindow *main = run();
        QVERIFY(main);
        QCOMPARE(main->geometry(), QRect(96, 61, 844, 611));
        QCOMPARE(main->viewStyle(), 3);
        QVERIFY(main->statusBar()->isVisible());
        QVERIFY(!main->gridLines());
        QVERIFY(!main->isMaximized());
        WorkViews *views = main->views();
        QCOMPARE(main->mdiArea()->activeSubWindow(), frame(views->masterDir()));
        // Each view gets a real share of the window, the private list included.
        const QSize area = main->mdiArea()->viewport()->size();
        // The casts give the list one element type, as the three views are of different classes.
        for (QWidget *view : {static_cast<QWidget *>(views->navigator()), static_cast<QWidget *>(views->masterDir()),
                              static_cast<QWidget *>(views->privateDir())}) {
            const QRect r = frame(view)->geometry();
            // At least a third of the height and a quarter of the width: in an area of 800 by 500
            // that is 200 wide and 166 high.
            QVERIFY2(r.height() >= area.height() / 3 && r.width() >= area.width() / 4, qPrintable(view->objectName()));
            // In Qt, right is left plus width minus one, so a view filling a width of 800 ends at
            // 799 and passes.
            QVERIFY2(area.width() >= r.right() && area.height() >= r.bottom(), qPrintable(view->objectName()));
        }
    }

    void theLayoutComesBackAfterARealExit()
    {
        prepare();
        MainWindow *main = run();
        QVERIFY(main);
        // Everything set from here on differs from the defaults, so a layout that merely fell back
        // to them would not pass.
        main->setGeometry(40, 30, 700, 520);
        main->action(QStringLiteral("topLIST"))->trigger();
        main->action(QStringLiteral("topSTATUSBAR"))->trigger();
        main->action(QStringLiteral("topDESWINDOW"))->trigger();
        WorkViews *views = main->views();
        frame(views->privateDir())->setGeometry(10, 20, 300, 200);
        frame(views->navigator())->setGeometry(320, 5, 250, 260);
        views->masterDir()->setSortColumn(2);
        views->privateDir()->setSortColumn(1);
        main->mdiArea()->setActiveSubWindow(frame(views->privateDir()));
        // Taken before maximising, after which geometry gives the size of the maximised window.
        const QRect normal = main->geometry();
        main->showMaximized();
        // The window system may maximise the window later than the call, so the test waits before
        // it leaves the program.
        QTRY_VERIFY(main->isMaximized());
        main->action(QStringLiteral("Close1"))->trigger(); // the real exit

        // The numbers are those set above: the private list at (10, 20, 300, 200) gives PosLeft 10
        // and PosWidth 300, the navigator at (320, 5, 250, 260) gives PosTop 5. Only one view may
        // be marked active.
        const struct
        {
            const char *key, *text;
        } keys[] = {
            {"Window/State", "1"},
            {"Window/ViewStyle", "2"},
            {"Window/StatusBar", "0"},
            {"Window/GridLines", "0"},
            {"Window/Description/Visible", "0"},
            {"Window/frmORVANEPrivateDir/PosLeft", "10"},
            {"Window/frmORVANEPrivateDir/PosWidth", "300"},
            {"Window/frmORVANEPrivateDir/Active", "1"},
            {"Window/frmORVANEPrivateDir/SortOrder", "1"},
            {"Window/frmORVANEMasterDir/Active", "0"},
            {"Window/frmORVANEMasterDir/SortOrder", "2"},
            {"Window/frmORVANENavigator/PosTop", "5"},
            {"Window/frmORVANENavigator/SortOrder", "0"},
        };
        for (const auto &k : keys)
            QVERIFY2(stored(QString::fromLatin1(k.key)) == QString::fromLatin1(k.text), k.key);
        // The place the window had before it was maximised, so that restoring it goes back there.
        QCOMPARE(stored(QStringLiteral("Window/PosLeft")).toInt(), normal.left());
        QCOMPARE(stored(QStringLiteral("Window/PosWidth")).toInt(), normal.width());

        // A second run on the same environment, and so on the file just written.
        main = run();
        QVERIFY(main);
        QTRY_VERIFY(main->isMaximized());
        QCOMPARE(main->viewStyle(), 2);
        QVERIFY(!main->statusBar()->isVisible());
        QVERIFY(!main->descriptionWindow()->isVisible());
        QVERIFY(!main->action(QStringLiteral("topDESWINDOW"))->isChecked());
        // Fetched again, because the earlier pointer belongs to the window of the first run.
        views = main->views();
        QCOMPARE(frame(views->privateDir())->geometry(), QRect(10, 20, 300, 200));
        QCOMPARE(frame(views->navigator())->geometry(), QRect(320, 5, 250, 260));
        QCOMPARE(views->masterDir()->sortColumn(), 2);
        QCOMPARE(views->privateDir()->sortColumn(), 1);
        QCOMPARE(main->mdiArea()->activeSubWindow(), frame(views->privateDir()));
        // Maximised or not, the window must still know the place it returns to.
        QCOMPARE(main->normalGeometry(), normal);
    }

    void gridLinesComeBackWithTheDetailsStyle()
    {
        prepare();
        MainWindow *main = run();
        QVERIFY(main);
        main->action(QStringLiteral("topGRID"))->trigger();
        // Leaves by the real exit, since that is what writes the layout.
        main->action(QStringLiteral("Close1"))->trigger();
        QCOMPARE(stored(QStringLiteral("Window/GridLines")), QStringLiteral("1"));
        main = run();
        QVERIFY(main);
        QVERIFY(main->gridLines());
        QCOMPARE(main->viewStyle(), 3);
    }

    void aPlaceOffEveryScreenMovesOntoThePrimary()
    {
        prepare();
        {
            // In a block of its own, so the store is let go before the program opens the same
            // file.
            auto store = app::openUserSettings();
            store->setValue(QStringLiteral("Window/PosLeft"), QStringLiteral("5000"));
            store->setValue(QStringLiteral("Window/PosTop"), QStringLiteral("-3000"));
        }
        MainWindow *main = run();
        QVERIFY(main);
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        // Neither coordinate is kept: (5000, -3000) turns into the corner of the primary screen,
        // and the whole window must fit on it.
        QCOMPARE(main->geometry().topLeft(), primary.topLeft());
        QVERIFY(primary.contains(main->geometry()));
    }

    void aLogOffBeforeTheFirstIdleMomentKeepsTheStoredLayout()
    {
        prepare();
        app::openUserSettings()->setValue(QStringLiteral("Window/PosLeft"), QStringLiteral("123"));
        // Built by hand and not through run, whose wait would let the idle moment come.
        auto s = m_env->openSession();
        QVERIFY(s && s->begin(QStringLiteral("ADM")));
        s->setTablesOpen(true);
        {
            // Created and destroyed with no event loop in between, so the stored layout is never
            // loaded into this window.
            MainWindow main(*s, *m_env->user(QStringLiteral("ADM")));
        } // logs off as it goes
        // Had the window saved its own place on the way out, the 123 would have been overwritten
        // by a position the user never chose.
        QCOMPARE(stored(QStringLiteral("Window/PosLeft")), QStringLiteral("123"));
    }
};

ORVANE_GUI_TEST_MAIN(WindowLayoutTest)
#include "WindowLayoutTest.moc"
