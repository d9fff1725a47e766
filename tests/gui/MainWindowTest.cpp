/*
 * Starts the program inside the test process and works its main window through menu actions, tray
 * and signals. Before each test a tray is offered; start() then builds a database, optionally with
 * an active project, and logs ADM on, and the cleanup ends the program. Tests read their results
 * in three places: the window, the message boxes kept in m_boxes, and the user rows and event log
 * in m_env. A test that takes the tray away has to do so before start(). Modal dialogs block the
 * action that opens them, so a whenModal callback is set up before the trigger.
 */
#include "GuiTest.h"

#include "app/AutoLogOn.h"
#include "app/SessionLife.h"
#include "app/SingleInstance.h"
#include "app/Startup.h"
#include "app/AboutDialog.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "tools/PrintPreviewDialog.h"

#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <csignal>

using namespace orv;
using namespace orv::gui;
using namespace orv::test;
using Kind = MessageBoxes::Kind;

namespace {

// Throws from its event handler, as a faulty window would.
class Thrower : public QObject
{
public:
    // Becomes the text of the exception, by which the error handler chooses what to show.
    QString message;
    bool event(QEvent *e) override
    {
        // Only the User event throws; others take the normal path, so Qt's own events don't set it
        // off.
        if (e->type() == QEvent::User)
            throw std::runtime_error(message.toStdString());
        return QObject::event(e);
    }
};

} // namespace

// The main window of a logged-on administrator: menus, tray and closing, log-off, error handler,
// project connection and the hand-over from a second start.
class MainWindowTest : public QObject, ProgramFixture
{
    Q_OBJECT

    // Starts logged on as ADM through the automatic logon and waits for the first idle moment.
    MainWindow *start(bool withProject = false, bool autoJump = false)
    {
        // The database must be ready, with project and flags set, before runProgram(), because
        // logging on reads them. With withProject the window connects to project 7 at once;
        // without it the start shows one warning, which later checks of m_boxes have to count or
        // clear.
        m_env = std::make_unique<GuiEnvironment>();
        m_env->setUpDatabase();
        if (autoJump)
            m_env->setUserField(QStringLiteral("ADM"), QStringLiteral("AutoJump"), true);
        if (withProject) {
            m_env->addProject(7, QStringLiteral("Widget Suite"));
            m_env->setActive(QStringLiteral("ADM"), 7, m_env->dataDir());
        }
        return runProgram();
    }
    // Looks at the user's row, so it tests what other copies would see rather than the window's
    // own state.
    bool loggedOn() { return m_env->user(QStringLiteral("ADM"))->LoggedOn; }

private slots:
    // Qt Test runs init before and cleanup after each function and each of its data rows, also
    // when it failed, so no window lives on into the next test.
    void init() { offerTray(); }
    void cleanup() { endProgram(); }

    void menuItems()
    {
        MainWindow *main = start();
        QVERIFY(main);
        // States for a start without a project: items that need one, such as topBACKUP and
        // topVIEW, are disabled. An empty shortcut means there is none.
        const struct
        {
            const char *name, *caption, *shortcut;
            bool enabled;
        } items[] = {
            {"topHIDE", "&Hide", "", true},
            {"topEXIT", "&Exit", "", true},
            {"topVIEW", "&View", "", false}, // no active project
            {"topDESWINDOW", "Description Window", "", true},
            {"topLARGE", "Lar&ge Icons", "", true},
            {"topSMALL", "S&mall Icons", "", true},
            {"topLIST", "&List", "", true},
            {"topDETAILS", "&Details", "", true},
            {"topSTATUSBAR", "S&tatus Bar", "", true},
            {"topGRID", "&Grid Lines", "", true},
            {"topREFRESHALL", "&Refresh All", "F5", true},
            {"topSELECTALL", "&Select All", "", false},
            {"topACTIVE", "&Set Active Project ...", "", true},
            {"topUSERS", "&Users ...", "", true},
            {"topPROJECTS", "&Projects ...", "", true},
            {"topCATEGORIES", "&Categories ...", "", true},
            {"PackDatabase1", "Pack &Database", "", true}, // the administrator
            {"topUSERLIST", "&System User List ...", "", true},
            {"topPROJECTLIST", "&Global Project List ...", "", true},
            {"topPROJECTDETAIL", "&Active Project Detail Report ...", "", false},
            {"topEVENTLOGENQ", "&Event Log Enquiry ...", "", true},
            {"topEVENTLOGRPT", "Event Log Report ...", "", true},
            {"topMSGANYONE", "To &Anyone ...", "", true},
            {"topMSGAUTHOR", "To &Last Editor ...", "", false},
            {"topMSGENABLED", "&Enabled", "", true},
            {"topSETTINGS", "Se&ttings ...", "", true},
            {"topOPENFILE", "&Open External File ...", "", true},
            {"topFINDREPLACE", "Find/&Replace in Files ...", "F3", false},
            {"topBUILDLATEST", "Build &Latest ...", "F9", false},
            {"topBACKUP", "&Backup ...", "", false},
            {"topEXPLORE", "&Explore Directory ...", "", true},
            {"topREGEDIT", "Edit Settings &File", "", true},
            {"topSYSINFO", "&System Information", "", true},
            {"topCASCADE", "&Cascade", "", true},
            {"topTILEVERT", "Tile &Vertically", "", true},
            {"topTILEHORIZ", "Tile &Horizontally", "", true},
            {"topCONTENTS", "&Contents", "", true},
            {"topABOUT", "&About ...", "", true},
            {"mniSHOW", "&Hide", "", true}, // the window is shown
            {"Startbackup1", "Start &Backup", "", true},
            {"mniPAUSED", "&Paused", "", true},
            {"Close1", "&Exit", "", true},
        };
        for (const auto &i : items) {
            const QString name = QString::fromLatin1(i.name);
            QAction *a = main->action(name);
            // Tested first, since the checks after it go through the pointer; the message names
            // the item that failed.
            QVERIFY2(a, i.name);
            QCOMPARE(a->text(), QString::fromLatin1(i.caption));
            QCOMPARE(a->shortcut().toString(), QString::fromLatin1(i.shortcut));
            QVERIFY2(a->isEnabled() == i.enabled, i.name);
        }
        QVERIFY(!main->action(QStringLiteral("topSETTINGS"))->statusTip().isEmpty());
    }

    void activeProjectEnablesItsMenusAndIsConnected()
    {
        MainWindow *main = start(true);
        QVERIFY(main);
        // The same items are listed as disabled in menuItems(), so the active project is what
        // switches them on.
        for (const char *name : {"topVIEW", "topBACKUP", "topBUILDLATEST", "topFINDREPLACE", "topMSGAUTHOR", "topPROJECTDETAIL"})
            QVERIFY2(main->action(QString::fromLatin1(name))->isEnabled(), name);
        QVERIFY(m_boxes->texts().isEmpty());
        QString detail; // the active project's detail report opens its preview
        // The reject() ends the preview's modal loop; without it trigger() would not return.
        whenModal<PrintPreviewDialog>([&detail](PrintPreviewDialog *preview) {
            detail = preview->windowTitle();
            preview->reject();
        });
        main->action(QStringLiteral("topPROJECTDETAIL"))->trigger();
        QCOMPARE(detail, QStringLiteral("Print Preview - Active Project Detail Report"));
        // The connection rebuilds the three views between its two events.
        QCOMPARE(m_env->eventTexts(),
                 (QStringList {QStringLiteral("User logged on system."), QStringLiteral("Connected to project 'Widget Suite'."),
                               QStringLiteral("Refreshed navigator."), QStringLiteral("Refreshed master list."),
                               QStringLiteral("Refreshed private directory."), QStringLiteral("Initialised system OK.")}));
        QVERIFY(main->systemReady());
        QVERIFY(main->action(QStringLiteral("topMSGENABLED"))->isChecked());
    }

    void viewStyleAndStatusBar()
    {
        MainWindow *main = start();
        QVERIFY(main);
        QSignalSpy styles(main, &MainWindow::viewStyleChanged);
        QAction *grid = main->action(QStringLiteral("topGRID"));
        grid->trigger();
        QVERIFY(grid->isChecked());
        // Grid lines belong to the details style: list style clears the check and disables the
        // item, and going back to details enables it but leaves it unchecked.
        main->action(QStringLiteral("topLIST"))->trigger();
        QCOMPARE(main->viewStyle(), 2);
        QVERIFY(!grid->isChecked());
        QVERIFY(!grid->isEnabled());
        QVERIFY(!main->action(QStringLiteral("topDETAILS"))->isChecked());
        main->action(QStringLiteral("topDETAILS"))->trigger();
        QVERIFY(grid->isEnabled());
        QVERIFY(!grid->isChecked());
        // Two changes, to list (2) and back to details (3); the grid switch sends no signal here.
        QCOMPARE(styles.size(), 2);
        QCOMPARE(styles.last().first().toInt(), 3);

        main->resize(1000, 600);
        // At 1000 wide the first panel takes 700, and the progress bar begins to its right at 703.
        QCOMPARE(main->statusPanel(0)->width(), 700);
        QCOMPARE(main->progressBar()->x(), 703);
        QVERIFY(main->progressBar()->isHidden());
        main->action(QStringLiteral("topSTATUSBAR"))->trigger();
        QVERIFY(main->statusBar()->isHidden());
        // Closing the window itself must uncheck its menu item, or the menu would go out of step.
        main->descriptionWindow()->close();
        QVERIFY(!main->action(QStringLiteral("topDESWINDOW"))->isChecked());
    }

    void startHidden_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::newRow("in the tray") << true;
        QTest::newRow("minimised without a tray") << false;
    }

    void startHidden()
    {
        QFETCH(bool, tray);
        // Overrides the tray that init() offered, and has to come before the start, which decides
        // where to hide.
        MainWindow::setTrayAvailableForTesting(tray);
        MainWindow *main = start(false, true);
        QVERIFY(main);
        // Qt counts a minimised window as visible, so without a tray isVisible() is true and
        // isMinimized() makes the difference. In both cases the item offers to show the window.
        QCOMPARE(main->isVisible(), !tray);
        if (!tray)
            QVERIFY(main->isMinimized());
        QCOMPARE(main->action(QStringLiteral("mniSHOW"))->text(), QStringLiteral("&Show"));
        main->action(QStringLiteral("mniSHOW"))->trigger();
        QVERIFY(main->isVisible() && !main->isMinimized());
    }

    void closeGoesToTrayThenLogOff_data()
    {
        QTest::addColumn<bool>("fromTrayExit");
        QTest::newRow("tray Exit") << true;
        QTest::newRow("close while hidden") << false;
    }

    void closeGoesToTrayThenLogOff()
    {
        QFETCH(bool, fromTrayExit);
        MainWindow *main = start();
        QVERIFY(main);
        QVERIFY(main->trayIcon());
        // The signal tells hiding from leaving: its count stays at 0 through the hides and becomes
        // 1 at the log-off.
        QSignalSpy ended(main, &MainWindow::ended);
        QAction *show = main->action(QStringLiteral("mniSHOW"));

        main->action(QStringLiteral("topEXIT"))->trigger(); // only hides
        QVERIFY(!main->isVisible());
        QCOMPARE(show->text(), QStringLiteral("&Show"));
        QVERIFY(loggedOn());
        show->trigger();
        QVERIFY(main->isVisible());
        QCOMPARE(show->text(), QStringLiteral("&Hide"));
        main->showMinimized();
        main->close(); // the window's own close button, also when minimised: hides too
        QVERIFY(!main->isVisible());
        QCOMPARE(ended.size(), 0);
        QVERIFY(loggedOn());

        // Both ways start from a hidden window: a close that only hid it before now logs off.
        if (fromTrayExit)
            main->action(QStringLiteral("Close1"))->trigger();
        else
            main->close();
        QCOMPARE(ended.size(), 1);
        QVERIFY(!loggedOn());
        // The tray icon goes with the log-off; left behind, it would offer a program that has
        // ended.
        QVERIFY(!main->trayIcon());
        QCOMPARE(m_env->eventTexts().last(), QStringLiteral("User logged off system."));
    }

    void withoutTrayHideMinimisesAndCloseLogsOff()
    {
        MainWindow::setTrayAvailableForTesting(false);
        MainWindow *main = start();
        QVERIFY(main);
        QVERIFY(!main->trayIcon());
        QSignalSpy ended(main, &MainWindow::ended);
        // There is nothing to hide into, so the item minimises; chosen again it restores the
        // window.
        main->action(QStringLiteral("topHIDE"))->trigger();
        QVERIFY(main->isMinimized());
        QVERIFY(main->isVisible());
        main->action(QStringLiteral("topHIDE"))->trigger();
        QVERIFY(!main->isMinimized());
        // The same item that hides the window when there is a tray ends the program here.
        main->action(QStringLiteral("topEXIT"))->trigger();
        QCOMPARE(ended.size(), 1);
        QVERIFY(!loggedOn());
        QCOMPARE(m_env->eventTexts().last(), QStringLiteral("User logged off system."));
    }

    void terminationSignalLogsOff_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void terminationSignalLogsOff()
    {
        QFETCH(int, signalNumber);
        // The start has to install its signal handling first: by default both signals would kill
        // the test process.
        MainWindow *main = start();
        QVERIFY(main);
        QSignalSpy ended(main, &MainWindow::ended);
        ::raise(signalNumber);
        // The log-off may come later, from the event loop, so it is awaited.
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!loggedOn());
        QCOMPARE(m_env->eventTexts().last(), QStringLiteral("User logged off system."));
        QVERIFY(m_boxes->texts().size() == 1); // only the start's no-project warning: nothing asked
    }

    void remoteLogOffNamesTheAdministrator()
    {
        MainWindow *main = start();
        QVERIFY(main);
        // Ends the session as the usual exit does, but with its own event text and a message to
        // the user.
        main->logOffRemotely();
        QVERIFY(main->loggedOff());
        QVERIFY(!loggedOn());
        QCOMPARE(m_env->eventTexts().last(), QStringLiteral("User logged off system (remotely)."));
        QCOMPARE(m_boxes->texts().last(), app::remoteLogOffText());
    }

    void errorHandler_data()
    {
        // The message column is what is thrown, shown is what the user gets; an empty shown means
        // silence.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cannot: silent") << "Cannot focus a disabled or invisible window"
                                        << "";
        QTest::newRow("access: protection fault") << "Access violation at address 00401A2B"
                                                  << "General protection fault.";
        QTest::newRow("other: its own message") << "List index out of bounds (3)"
                                                << "List index out of bounds (3)";
    }

    void errorHandler()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        MainWindow *main = start();
        QVERIFY(main);
        // Clears the start's no-project warning, so the boxes below come from the error.
        m_boxes->clear();
        const int events = static_cast<int>(m_env->eventTexts().size());
        Thrower thrower;
        thrower.message = message;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event); // the exception stops in the application
        // A silent error leaves no trace in the log either: the number of events is unchanged.
        if (shown.isEmpty()) {
            QVERIFY(m_boxes->texts().isEmpty());
            QCOMPARE(m_env->eventTexts().size(), events);
            return;
        }
        QCOMPARE(m_boxes->texts(Kind::Error),
                 QStringList {QStringLiteral("**** ORVANE INTERNAL ERROR.\n\n") + shown
                              + QStringLiteral("\nPlease report this error to your administrator.")});
        // The log gets the text shown, not the one thrown: the access violation is logged as
        // 'General protection fault.', without its address.
        QCOMPARE(m_env->eventTexts().last(), QStringLiteral("Internal error; '%1'.").arg(shown));
        QVERIFY(main->isVisible()); // the program goes on
    }

    void errorBeforeLogonShowsItsOwnMessage()
    {
        // No program is started, so this test brings its own BoxScript. The text begins with
        // Cannot like the silent case above, yet before logon it is shown, unframed and unchanged.
        BoxScript boxes;
        Thrower thrower;
        thrower.message = QStringLiteral("Cannot open the engine");
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(boxes.texts(Kind::Error), QStringList {thrower.message});
    }

    void secondStartHandsOverItsFile()
    {
        MainWindow *main = start(true);
        QVERIFY(main);
        QList<app::JumpTarget> jumps;
        // Puts a recorder in place of the window's callback, so the test can look at the target
        // received.
        main->selectJumpFiles = [&jumps](const app::JumpTarget &t) { jumps << t; };
        main->close(); // to the tray
        QVERIFY(!main->isVisible());
        // The second start needs a listener to hand its file to.
        QVERIFY(m_startup->instance() && m_startup->instance()->isListening());

        QProcess second;
        second.start(QStringLiteral(ORVANE_GUI_PATH), {QDir(m_env->dataDir()).filePath(QStringLiteral("Unit1.pas"))});
        QVERIFY(second.waitForStarted());
        // The wait keeps this process's event loop running, which it needs to answer the second
        // one; a blocking waitForFinished() would not.
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 20000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_VERIFY(main->isVisible());
        QCOMPARE(jumps.size(), 1);
        // The base name comes without directory and extension: Unit1 from Unit1.pas.
        QCOMPARE(jumps.first().baseName, QStringLiteral("Unit1"));
        QVERIFY(loggedOn()); // the running copy goes on
    }

    void reportsOpenThePreviewAndTheEventReportAsksFirst()
    {
        MainWindow *main = start();
        QVERIFY(main);
        int previews = 0;
        m_boxes->clear();
        for (bool yes : {false, true}) {
            // The answer is set before the trigger, as the question comes up inside it. No comes
            // first and must open nothing; Yes opens the one preview counted below.
            m_boxes->answer(yes ? QMessageBox::Yes : QMessageBox::No);
            if (yes)
                whenModal<PrintPreviewDialog>([&previews](PrintPreviewDialog *preview) {
                    ++previews;
                    QCOMPARE(preview->windowTitle(), QStringLiteral("Print Preview - System Event Report"));
                    preview->reject();
                });
            main->action(QStringLiteral("topEVENTLOGRPT"))->trigger();
        }
        QCOMPARE(previews, 1);
        QCOMPARE(m_boxes->texts(Kind::Confirmation).first(),
                 QStringLiteral("Are you sure you want to build\nthe event log reports now?\n\nNOTE: they could take some time to\n"
                                "produce depending on the number of records."));
        // The two lists open their previews at once; the detail report waits for an active project.
        for (const auto &[item, title] :
             {std::pair {"topUSERLIST", "System User List"}, std::pair {"topPROJECTLIST", "Global Project List"}}) {
            QString caption;
            whenModal<PrintPreviewDialog>([&caption](PrintPreviewDialog *preview) {
                caption = preview->windowTitle();
                preview->reject();
            });
            main->action(QString::fromLatin1(item))->trigger();
            // A report that failed would show an error box, and its text becomes the failure
            // message.
            QVERIFY2(m_boxes->texts(Kind::Error).isEmpty(), qPrintable(m_boxes->texts(Kind::Error).join(u'|')));
            QCOMPARE(caption, QStringLiteral("Print Preview - ") + QString::fromLatin1(title));
        }
        QVERIFY(!main->action(QStringLiteral("topPROJECTDETAIL"))->isEnabled());
    }

    void maintenanceDialogsStopThePoll()
    {
        MainWindow *main = start(true);
        QVERIFY(main);
        const QList<QPair<QString, QString>> items = {{QStringLiteral("topACTIVE"), QStringLiteral("ActiveProjectDialog")},
                                                      {QStringLiteral("topUSERS"), QStringLiteral("UsersDialog")},
                                                      {QStringLiteral("topPROJECTS"), QStringLiteral("ProjectsDialog")},
                                                      {QStringLiteral("topCATEGORIES"), QStringLiteral("CategoriesDialog")}};
        for (const auto &[item, dialogClass] : items) {
            QString shown;
            // Starts as true, so a dialog that never opened fails the check after it.
            bool polling = true;
            whenModal<QDialog>([&](QDialog *dialog) {
                // The class name comes with its namespaces; the last part after :: is kept, so a
                // name such as a::UsersDialog becomes UsersDialog.
                shown = QString::fromLatin1(dialog->metaObject()->className()).section(QLatin1String("::"), -1);
                polling = main->reqTimer()->isActive();
                dialog->reject();
            });
            main->action(item)->trigger();
            QCOMPARE(shown, dialogClass);
            QVERIFY2(!polling, qPrintable(item));
            // Stopped while the dialog is open and running again once it is closed; a timer left
            // off would leave the poll dead for the rest of the run.
            QVERIFY2(main->reqTimer()->isActive(), qPrintable(item));
        }
    }

    void aboutBoxStopsThePoll()
    {
        MainWindow *main = start();
        QVERIFY(main);
        QVERIFY(main->reqTimer()->isActive());
        bool seen = false;
        whenModal<AboutDialog>([&](AboutDialog *about) {
            seen = true;
            QCOMPARE(about->windowTitle(), QStringLiteral("Orvane 2.05 - About"));
            QCOMPARE(child<QLabel>(about, "lblVERSION")->text(), QStringLiteral("Orvane Version:  2.05.012"));
            QVERIFY(!main->reqTimer()->isActive());
            // The button closes the box, and that lets trigger() return.
            child<QPushButton>(about, "btnOK")->click();
        });
        main->action(QStringLiteral("topABOUT"))->trigger();
        // The checks in the callback count for nothing if it was not called, so that is tested
        // too.
        QVERIFY(seen);
        QVERIFY(main->reqTimer()->isActive());
    }
};

ORVANE_GUI_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
