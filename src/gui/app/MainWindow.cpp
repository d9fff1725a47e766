/*
 * Runs the main frame from start to log-off. The constructor builds menus, status bar and tray,
 * and registers their actions by object name in m_actions, through which later code finds them.
 * firstIdleInit then runs once to create the views, show the window and connect the active
 * project, which starts the request timer. Most dialogs go through runModal, which holds that
 * timer while they are open. Every way out ends in logOff, which does its work once, however many
 * of close, terminate, quit and destruction reach it.
 */
#include "MainWindow.h"

#include "Session.h"
#include "AboutDialog.h"
#include "WindowMenu.h"
#include "admin/AdminDialogs.h"
#include "app/InternalError.h"
#include "app/OrvaneApplication.h"
#include "app/SessionLife.h"
#include "app/UserGuide.h"
#include "app/Version.h"
#include "common/MessageBoxes.h"
#include "common/ProgramIcon.h"
#include "db/Setup.h"
#include "db/TableAccess.h"
#include "db/PackDatabaseDialog.h"
#include "editor/FileWindows.h"
#include "flows/WorkViews.h"
#include "messaging/MessagePoll.h"
#include "messaging/EventViewerDialog.h"
#include "tools/BackupDialog.h"
#include "tools/BuildLatestDialog.h"
#include "tools/MigrateDialog.h"
#include "tools/PrintPreviewDialog.h"
#include "tools/SettingsDialog.h"
#include "tools/VerifyDialog.h"
#include "tools/WindowLayout.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTimer>

namespace orv::gui {

namespace {

// While empty, the platform is asked whether there is a tray; a value overrides that answer.
std::optional<bool> g_trayForTesting;

const QString kShowCaption = QStringLiteral("&Show");
const QString kHideCaption = QStringLiteral("&Hide");

} // namespace

// The order matters: the menus register the actions and the status bar creates the panels and the
// progress bar, and both must exist before m_ui is wired to them and before the helper objects
// receive the window.
MainWindow::MainWindow(Session &session, const db::UserRow &user, QWidget *parent)
    : QMainWindow(parent)
    , m_session(session)
    , m_user(user)
    , m_ui(this)
{
    setObjectName(QStringLiteral("TfrmORVANEMain"));
    // Stands until firstIdleInit sets the real title.
    setWindowTitle(QStringLiteral("Initialising ..."));
    setWindowIcon(programIcon());
    resize(844, 611);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("mdiCLIENT"));
    setCentralWidget(m_mdi);

    // The timer is only prepared here, with a two-second interval; connectActiveProject starts it.
    m_reqTimer = new QTimer(this);
    m_reqTimer->setObjectName(QStringLiteral("tmeREQ"));
    m_reqTimer->setInterval(2000);

    m_description = new QDockWidget(QStringLiteral("Description"), this);
    m_description->setObjectName(QStringLiteral("winDESCRIPTION"));
    m_descriptionText = new QPlainTextEdit(m_description);
    m_descriptionText->setObjectName(QStringLiteral("memDESCRIPTION"));
    m_descriptionText->setReadOnly(true);
    m_description->setWidget(m_descriptionText);
    addDockWidget(Qt::BottomDockWidgetArea, m_description);
    resizeDocks({m_description}, {120}, Qt::Vertical);

    buildMenus();
    buildStatusBar();
    m_ui.setStatusSink([this](const QString &text) { m_panels.at(0)->setText(text); });
    m_ui.setProgressBar(m_progress, true);
    buildTray();
    m_views = new WorkViews(*this);
    new FileWindows(*this);
    new MessagePoll(*this); // tmeREQ's handler and the message commands
    new WindowLayout(*this);
    new WindowMenu(*this); // the list of open windows

    connect(m_description, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        // The mark follows the tool window when it is closed on its own, not when the frame hides.
        if (isVisible() && !isMinimized())
            action(QStringLiteral("topDESWINDOW"))->setChecked(visible);
    });
    // Select All depends on which window is active, so it is judged again on each activation.
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &MainWindow::updateSelectAll);
    // Covers a quit that does not come through closeEvent. It is silent, because no message box
    // should hold up a program that is ending, and does nothing when the log-off was already done.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { logOff(false); });
}

// A window destroyed without being closed still logs off, silently and before its views go.
MainWindow::~MainWindow()
{
    logOff(false);
    delete m_views; // its windows go while the window's own members still stand
    m_views = nullptr;
}

// An unknown name gives a null pointer. The callers in this class use the result unchecked, so a
// renamed item must be renamed in those lookups too.
QAction *MainWindow::action(const QString &objectName) const
{
    return m_actions.value(objectName);
}

// Without a parent the menu goes on the menu bar. The menu's own action is registered under the
// same name, so a whole menu can be greyed through action(), as enableProjectMenus does with
// topVIEW.
QMenu *MainWindow::addMenu(QMenu *parent, const QString &name, const QString &caption)
{
    QMenu *menu = parent ? parent->addMenu(caption) : menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    m_actions.insert(name, menu->menuAction());
    return menu;
}

// Names must be unique: a second item with the same name would replace the first in m_actions. The
// hint becomes the status tip that event() shows in the first panel.
QAction *MainWindow::addItem(QMenu *menu, const QString &name, const QString &caption, const QString &hint,
                                 const QKeySequence &shortcut, bool enabled)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(name);
    a->setStatusTip(hint);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    a->setEnabled(enabled);
    m_actions.insert(name, a);
    return a;
}

// Builds the menus from top to bottom. Some items are connected here, others are only registered
// and can be found by name through action().
void MainWindow::buildMenus()
{
    QMenu *file = addMenu(nullptr, QStringLiteral("topFILE"), QStringLiteral("&File"));
    connect(addItem(file, QStringLiteral("topHIDE"), QStringLiteral("&Hide"), QStringLiteral("Hide the main window.")), &QAction::triggered,
            this, &MainWindow::toggleMainWindow);
    file->addSeparator();
    connect(addItem(file, QStringLiteral("topEXIT"), QStringLiteral("&Exit"), QStringLiteral("Close the main window.")),
            &QAction::triggered, this, &QWidget::close);

    QMenu *view = addMenu(nullptr, QStringLiteral("topVIEW"), QStringLiteral("&View"));
    QAction *des = addItem(view, QStringLiteral("topDESWINDOW"), QStringLiteral("Description Window"),
                           QStringLiteral("Show or hide the description window."));
    des->setCheckable(true);
    des->setChecked(true);
    // triggered fires for the user's click but not for setChecked, so the visibilityChanged
    // handler can set the mark without coming back here.
    connect(des, &QAction::triggered, this, [this](bool on) { m_description->setVisible(on); });
    view->addSeparator();
    // The group is exclusive, so one style is marked at a time. The order of the names below gives
    // the style number from 0 to 3, which chooseViewStyle uses as an index into the group.
    m_styles = new QActionGroup(this);
    const QStringList styleNames
        = {QStringLiteral("topLARGE"), QStringLiteral("topSMALL"), QStringLiteral("topLIST"), QStringLiteral("topDETAILS")};
    const QStringList styleCaptions
        = {QStringLiteral("Lar&ge Icons"), QStringLiteral("S&mall Icons"), QStringLiteral("&List"), QStringLiteral("&Details")};
    for (int i = 0; i < styleNames.size(); ++i) {
        QAction *a = addItem(view, styleNames.at(i), styleCaptions.at(i), QStringLiteral("Change the style of the file lists."));
        a->setCheckable(true);
        // Details, number 3, is marked at the start; it is also the one style that allows grid
        // lines.
        a->setChecked(i == 3);
        m_styles->addAction(a);
        connect(a, &QAction::triggered, this, [this, i] { chooseViewStyle(i); });
    }
    view->addSeparator();
    QAction *bar
        = addItem(view, QStringLiteral("topSTATUSBAR"), QStringLiteral("S&tatus Bar"), QStringLiteral("Show or hide the status bar."));
    bar->setCheckable(true);
    bar->setChecked(true);
    connect(bar, &QAction::triggered, this, [this](bool on) { statusBar()->setVisible(on); });
    QAction *grid
        = addItem(view, QStringLiteral("topGRID"), QStringLiteral("&Grid Lines"), QStringLiteral("Show grid lines in the file lists."));
    grid->setCheckable(true);
    connect(grid, &QAction::triggered, this, [this](bool on) { emit gridLinesChanged(on); });
    view->addSeparator();
    connect(addItem(view, QStringLiteral("topREFRESHALL"), QStringLiteral("&Refresh All"),
                    QStringLiteral("Rebuild the navigator and the private list."), QKeySequence(Qt::Key_F5)),
            &QAction::triggered, this, [this] {
                // The hook may not be set, so it is tested before the call.
                if (refreshAll)
                    refreshAll();
            });
    // Disabled until updateSelectAll finds one of the two file lists active.
    addItem(view, QStringLiteral("topSELECTALL"), QStringLiteral("&Select All"), QStringLiteral("Select all files in the active list."), {},
            false);

    QMenu *system = addMenu(nullptr, QStringLiteral("topSYSTEM"), QStringLiteral("&System"));
    connect(addItem(system, QStringLiteral("topACTIVE"), QStringLiteral("&Set Active Project ..."),
                    QStringLiteral("Choose the active project and private directory.")),
            &QAction::triggered, this, &MainWindow::setActiveProject);
    QMenu *maintain = addMenu(system, QStringLiteral("topMAINTAIN"), QStringLiteral("&Maintain"));
    connect(addItem(maintain, QStringLiteral("topUSERS"), QStringLiteral("&Users ..."), QStringLiteral("Maintain user accounts.")),
            &QAction::triggered, this, [this] { runModal([this] { runUsersDialog(m_session, this); }); });
    connect(addItem(maintain, QStringLiteral("topPROJECTS"), QStringLiteral("&Projects ..."), QStringLiteral("Maintain projects.")),
            &QAction::triggered, this, [this] {
                // The code is read before the dialog opens. A failed read and the lack of an
                // active project both pass on an empty value.
                auto active = m_session.activeRow();
                std::optional<int> code;
                if (active && *active)
                    code = (*active)->Code;
                runModal([this, code] { runProjectsDialog(m_session, this, code); });
            });
    connect(addItem(maintain, QStringLiteral("topCATEGORIES"), QStringLiteral("&Categories ..."),
                    QStringLiteral("Maintain the categories of a project.")),
            &QAction::triggered, this, [this] {
                runModal([this] { runCategoriesDialog(m_session, this); });
                // The dialog can change what the views show, so they are refreshed afterwards, but
                // only with an active project to show.
                auto active = m_session.activeRow();
                if (active && *active && refreshViews)
                    refreshViews();
            });
    maintain->addSeparator();
    QAction *pack = addItem(maintain, QStringLiteral("PackDatabase1"), QStringLiteral("Pack &Database"),
                            QStringLiteral("Compact and re-index the database."), {},
                            m_session.currentUser() == db::administratorInits()); // only the administrator may pack
    connect(pack, &QAction::triggered, this, [this] { runModal([this] { runPackDatabaseDialog(m_session, this); }); });
    QAction *verify = addItem(maintain, QStringLiteral("VerifyDatabase1"), QStringLiteral("&Verify Database ..."),
                              QStringLiteral("Check the shared data and mend what a crash left behind."));
    connect(verify, &QAction::triggered, this, [this] { runModal([this] { runVerifyDialog(m_session, this); }); });
    QAction *migrate = addItem(maintain, QStringLiteral("MigrateDatabase1"), QStringLiteral("&Migrate Database ..."),
                               QStringLiteral("Copy the whole installation to another data location."));
    connect(migrate, &QAction::triggered, this, [this] { runModal([this] { runMigrateDialog(m_session, this); }); });
    // These two items are hidden from everyone but the administrator. This is decided anew each
    // time the menu opens, whereas the pack item above is enabled or greyed once, when the menus
    // are built.
    connect(maintain, &QMenu::aboutToShow, verify, [this, verify, migrate] {
        verify->setVisible(m_session.currentUser() == db::administratorInits());
        migrate->setVisible(m_session.currentUser() == db::administratorInits());
    });
    QMenu *reports = addMenu(system, QStringLiteral("topREPORTS"), QStringLiteral("&Reports"));
    connect(addItem(reports, QStringLiteral("topUSERLIST"), QStringLiteral("&System User List ..."),
                    QStringLiteral("Print the list of users.")),
            &QAction::triggered, this, [this] { runModal([this] { runReportPreview(m_session, report::ReportKind::Users, this); }); });
    connect(addItem(reports, QStringLiteral("topPROJECTLIST"), QStringLiteral("&Global Project List ..."),
                    QStringLiteral("Print the list of projects.")),
            &QAction::triggered, this, [this] { runModal([this] { runReportPreview(m_session, report::ReportKind::Projects, this); }); });
    // Starts greyed; enableProjectMenus enables it when there is an active project.
    connect(addItem(reports, QStringLiteral("topPROJECTDETAIL"), QStringLiteral("&Active Project Detail Report ..."),
                    QStringLiteral("Print the active project's settings, categories, check-outs and last events."), {}, false),
            &QAction::triggered, this, [this] { runModal([this] { runReportPreview(m_session, report::ReportKind::ProjectDetail, this); }); });
    reports->addSeparator();
    connect(
        addItem(reports, QStringLiteral("topEVENTLOGENQ"), QStringLiteral("&Event Log Enquiry ..."), QStringLiteral("View the event log.")),
        &QAction::triggered, this, &MainWindow::openEventViewer);
    connect(
        addItem(reports, QStringLiteral("topEVENTLOGRPT"), QStringLiteral("Event Log Report ..."), QStringLiteral("Print the event log.")),
        &QAction::triggered, this, &MainWindow::confirmEventReport);
    QMenu *messages = addMenu(system, QStringLiteral("topMSGCOMPOSE"), QStringLiteral("M&essages"));
    addItem(messages, QStringLiteral("topMSGANYONE"), QStringLiteral("To &Anyone ..."), QStringLiteral("Send a message to another user."));
    addItem(messages, QStringLiteral("topMSGAUTHOR"), QStringLiteral("To &Last Editor ..."),
            QStringLiteral("Send a message to the last editor of the selected file."));
    messages->addSeparator();
    // The mark is set from the user's own row in connectActiveProject.
    addItem(messages, QStringLiteral("topMSGENABLED"), QStringLiteral("&Enabled"), QStringLiteral("Accept messages from other users."))
        ->setCheckable(true);
    system->addSeparator();
    connect(addItem(system, QStringLiteral("topSETTINGS"), QStringLiteral("Se&ttings ..."),
                    QStringLiteral("Program settings at a user level. Colours, preferences, etc.")),
            &QAction::triggered, this, [this] {
                // Stays false when the dialog reports nothing posted, which saves rebuilding the
                // images after a cancel.
                bool posted = false;
                runModal([this, &posted] { posted = runSettingsDialog(m_session, this); });
                if (posted && m_views)
                    m_views->buildStatusImages(); // repaints the master list in the new colours
            });

    QMenu *tools = addMenu(nullptr, QStringLiteral("topTOOLS"), QStringLiteral("&Tools"));
    addItem(tools, QStringLiteral("topOPENFILE"), QStringLiteral("&Open External File ..."),
            QStringLiteral("Open a file in a file window."));
    addItem(tools, QStringLiteral("topFINDREPLACE"), QStringLiteral("Find/&Replace in Files ..."),
            QStringLiteral("Batch find/replace in files."), QKeySequence(Qt::Key_F3));
    connect(addItem(tools, QStringLiteral("topBUILDLATEST"), QStringLiteral("Build &Latest ..."),
                    QStringLiteral("Build the latest versions."), QKeySequence(Qt::Key_F9)),
            &QAction::triggered, this, [this] { runModal([this] { runBuildLatestDialog(m_session, this); }); });
    connect(addItem(tools, QStringLiteral("topBACKUP"), QStringLiteral("&Backup ..."), QStringLiteral("Project file backup.")),
            &QAction::triggered, this, [this] { runModal([this] { runBackupDialog(m_session, this); }); });
    tools->addSeparator();
    addItem(tools, QStringLiteral("topEXPLORE"), QStringLiteral("&Explore Directory ..."), QStringLiteral("Open the file manager."));
    addItem(tools, QStringLiteral("topREGEDIT"), QStringLiteral("Edit Settings &File"), QStringLiteral("Open the settings file in a text editor."));
    addItem(tools, QStringLiteral("topSYSINFO"), QStringLiteral("&System Information"), QStringLiteral("Show system information."));

    QMenu *window = addMenu(nullptr, QStringLiteral("topWINDOW"), QStringLiteral("&Window"));
    connect(addItem(window, QStringLiteral("topCASCADE"), QStringLiteral("&Cascade"), QStringLiteral("Cascade the windows.")),
            &QAction::triggered, m_mdi, &QMdiArea::cascadeSubWindows);
    // The orientation names the axis along which the windows are spread, not the direction of the
    // dividing lines: windows side by side are spread horizontally.
    connect(addItem(window, QStringLiteral("topTILEVERT"), QStringLiteral("Tile &Vertically"),
                    QStringLiteral("Tile the windows side by side.")),
            &QAction::triggered, this, [this] { arrange(Qt::Horizontal); });
    connect(addItem(window, QStringLiteral("topTILEHORIZ"), QStringLiteral("Tile &Horizontally"),
                    QStringLiteral("Tile the windows one above the other.")),
            &QAction::triggered, this, [this] { arrange(Qt::Vertical); });

    QMenu *help = addMenu(nullptr, QStringLiteral("topHELP"), QStringLiteral("&Help"));
    connect(addItem(help, QStringLiteral("topCONTENTS"), QStringLiteral("&Contents"), QStringLiteral("Help contents.")),
            &QAction::triggered, this, [this] { showUserGuide(this); });
    connect(addItem(help, QStringLiteral("topABOUT"), QStringLiteral("&About ..."), QStringLiteral("About Orvane.")), &QAction::triggered,
            this, &MainWindow::showAbout);
}

// Creates three panels and a progress bar. The widths given to the first panel hold until
// resizeEvent fixes its width.
void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("pnlSTATUS"));
    bar->setSizeGripEnabled(true);
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("pnlSTATUS%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        m_panels << panel;
    }
    // The summary gives way before the clock: the date and time are read whole at any width.
    m_panels.at(0)->setMinimumWidth(160);
    m_panels.at(0)->setMaximumWidth(560);
    m_panels.at(1)->setFixedWidth(150);
    // The clock panel is measured with a sample text in its own font plus four average characters,
    // so it fits whatever font the desktop uses.
    const QFontMetrics metrics(m_panels.at(2)->font());
    m_panels.at(2)->setMinimumWidth(
        metrics.horizontalAdvance(clockText(QDateTime(QDate(2026, 9, 28), QTime(23, 58)))) + 4 * metrics.averageCharWidth());
    bar->addWidget(m_panels.at(0), 1);
    bar->addWidget(m_panels.at(1));
    bar->addWidget(m_panels.at(2), 1); // the last panel takes the rest

    // The bar is a child of the status bar but is not added to its layout. resizeEvent places it
    // over the second panel, so showing it does not shift the others.
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("prgREFRESH"));
    m_progress->setRange(0, 100);
    m_progress->setTextVisible(false);
    m_progress->hide();
}

// The menu and its actions are built even without a tray, because updateShowCaption looks up
// mniSHOW in either case. Only the icon depends on the tray.
void MainWindow::buildTray()
{
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("popTRAY"));
    QAction *show = m_trayMenu->addAction(kShowCaption);
    show->setObjectName(QStringLiteral("mniSHOW"));
    m_trayMenu->setDefaultAction(show);
    m_actions.insert(show->objectName(), show);
    connect(show, &QAction::triggered, this, &MainWindow::toggleMainWindow);
    QAction *backup = m_trayMenu->addAction(QStringLiteral("Start &Backup"));
    backup->setObjectName(QStringLiteral("Startbackup1"));
    m_actions.insert(backup->objectName(), backup);
    connect(backup, &QAction::triggered, this, [this] { runModal([this] { runBackupDialog(m_session, this); }); });
    QAction *paused = m_trayMenu->addAction(QStringLiteral("&Paused"));
    paused->setObjectName(QStringLiteral("mniPAUSED"));
    m_actions.insert(paused->objectName(), paused);
    m_trayMenu->addSeparator();
    QAction *exit = m_trayMenu->addAction(QStringLiteral("&Exit"));
    exit->setObjectName(QStringLiteral("Close1"));
    m_actions.insert(exit->objectName(), exit);
    // Goes through requestExit rather than close, since a plain close of a visible window would
    // just hide it in the tray.
    connect(exit, &QAction::triggered, this, &MainWindow::requestExit);

    if (!trayAvailable())
        return;
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setObjectName(QStringLiteral("trayICON"));
    m_tray->setToolTip(app::trayTip());
    m_tray->setContextMenu(m_trayMenu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Many Linux trays deliver a single click only.
        if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
            toggleMainWindow();
    });
    m_tray->show();
}

// Asked afresh on each call, so the answer can differ from the one at start-up. Code that hides
// the window therefore also tests m_tray.
bool MainWindow::trayAvailable()
{
    return g_trayForTesting ? *g_trayForTesting : QSystemTrayIcon::isSystemTrayAvailable();
}

// Passing an empty optional returns to the platform's own answer.
void MainWindow::setTrayAvailableForTesting(std::optional<bool> available)
{
    g_trayForTesting = available;
}

// The menu mark itself holds the setting; no second copy is kept here.
bool MainWindow::gridLines() const
{
    return action(QStringLiteral("topGRID"))->isChecked();
}

void MainWindow::setDescriptionText(const QString &text)
{
    m_descriptionText->setPlainText(text);
}

// Stops the request timer while the dialog runs, because the dialog's event loop would otherwise
// go on delivering its ticks. The timer restarts only if it was running before and no log-off came
// in between. In a nested call the inner one finds the timer stopped and leaves the restart to the
// outer one.
void MainWindow::runModal(const std::function<void()> &dialog)
{
    const bool polling = m_reqTimer->isActive();
    m_reqTimer->stop();
    dialog();
    if (polling && !m_loggedOff)
        m_reqTimer->start();
}

void MainWindow::reportStatus(const Status &status)
{
    if (!status)
        OrvaneApplication::reportUnhandled(status.error().text);
}

// One-time start after construction. The views are created before the window settings are loaded,
// and the window is shown before the project is connected, so warnings about the connection have a
// window to appear over.
void MainWindow::firstIdleInit()
{
    if (!m_initPending || m_loggedOff)
        return;
    // Cleared first, so a second call, for instance from the events processed below, returns at
    // once.
    m_initPending = false;
    reportStatus(app::logOnEvent(m_session));
    if (createChildViews)
        createChildViews();
    enableProjectMenus();
    if (loadWindowSettings)
        loadWindowSettings();
    if (m_startHidden) {
        // Without a tray the window is only minimised, so that it can be reached.
        if (trayAvailable())
            hide();
        else
            showMinimized();
    } else {
        showNormal();
        raise();
        activateWindow();
    }
    // The tray caption is brought up to date here directly as well as through the deferred call in
    // event().
    updateShowCaption();
    if (createMessageWindow)
        createMessageWindow();
    connectActiveProject();
    setWindowTitle(app::mainTitle());
    // Lets events queued so far be handled before the start flags are cleared and initialised() is
    // sent.
    QCoreApplication::processEvents();
    m_startHidden = false;
    m_remoteLogOff = false;
    emit initialised();
    if (m_pendingJump) {
        // The path is copied out before the reset destroys it. With m_initPending now false, the
        // call below carries out the jump instead of storing it again.
        const QString path = *m_pendingJump;
        m_pendingJump.reset();
        jumpFileHandOver(path);
    }
}

// Greys what needs an active project. A failed read counts as having none.
void MainWindow::enableProjectMenus()
{
    auto active = m_session.activeRow();
    const bool on = active && active->has_value();
    for (const char *name : {"topVIEW", "topBACKUP", "topBUILDLATEST", "topFINDREPLACE", "topMSGAUTHOR", "topPROJECTDETAIL"})
        action(QString::fromLatin1(name))->setEnabled(on);
}

// Called at start-up and after a change of the active project. It connects, applies the view
// settings, reads the user's row again and then starts the polling, even when the connection
// failed.
void MainWindow::connectActiveProject()
{
    // Declared outside the block so that it outlives the busy cursor, which must be gone before a
    // message box appears.
    Result<app::ProjectConnection> connection;
    {
        BusyCursor busy;
        // The callback fills the views first and then sends them the current style and grid
        // setting.
        connection = app::connectActiveProject(m_session, [this](const app::ProjectConnection &) {
            if (refreshViews)
                refreshViews();
            applyViewStyle();
            emit gridLinesChanged(gridLines());
        });
    }
    statusBar()->setVisible(action(QStringLiteral("topSTATUSBAR"))->isChecked());
    // The row may have changed since logon. If it can't be read, the earlier copy in m_user stays
    // in use.
    auto user = db::Table<db::UserRow>(m_session.db()).first(db::Where().eq(QStringLiteral("UserInits"), m_session.currentUser()));
    if (user && *user) {
        m_user = **user;
        action(QStringLiteral("topMSGENABLED"))->setChecked(m_user.MsgsEnabled);
    }
    if (!connection)
        OrvaneApplication::reportUnhandled(connection.error().text);
    else
        app::warnAboutConnection(*connection, m_session.currentUser(), m_ui);
    // The messages above run an event loop in which a log-off can happen; the timer must not start
    // after that.
    if (!m_loggedOff)
        m_reqTimer->start();
    // From here on toggleMainWindow responds.
    m_systemReady = true;
    m_exitRequested = false;
    emit projectConnected();
}

// Grid lines are switched off on each choice of a style, even when Details is chosen again.
// setChecked does not fire triggered, so the change is announced by hand at the end.
void MainWindow::chooseViewStyle(int style)
{
    QAction *grid = action(QStringLiteral("topGRID"));
    grid->setChecked(false);
    grid->setEnabled(false);
    m_styles->actions().at(style)->setChecked(true);
    m_viewStyle = style;
    applyViewStyle();
    emit gridLinesChanged(false);
}

void MainWindow::applyViewStyle()
{
    // Grid lines belong to Details, number 3. This also enables the item again after
    // chooseViewStyle has disabled it.
    action(QStringLiteral("topGRID"))->setEnabled(m_viewStyle == 3);
    emit viewStyleChanged(m_viewStyle);
}

// Tiles the visible windows that are not minimised, with equal shares of the area.
void MainWindow::arrange(Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *w : m_mdi->subWindowList()) {
        if (w->isVisible() && !w->isMinimized())
            windows << w;
    }
    // Also keeps the divisions below from dividing by zero.
    if (windows.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    const int n = static_cast<int>(windows.size());
    for (int i = 0; i < n; ++i) {
        // A maximised window must return to its normal state before it can take its share.
        windows.at(i)->showNormal();
        if (orientation == Qt::Horizontal) {
            const int w = area.width() / n;
            // The last window takes what the division leaves over: an area 1000 wide with three
            // windows gives shares of 333, 333 and 334, the last starting at 666.
            windows.at(i)->setGeometry(i * w, 0, i == n - 1 ? area.width() - i * w : w, area.height());
        } else {
            const int h = area.height() / n;
            windows.at(i)->setGeometry(0, i * h, area.width(), i == n - 1 ? area.height() - i * h : h);
        }
    }
}

void MainWindow::updateShowCaption()
{
    // Qt counts a minimised window as visible, so both tests are needed to tell whether the user
    // can see it.
    const bool shown = isVisible() && !isMinimized();
    action(QStringLiteral("mniSHOW"))->setText(shown ? kHideCaption : kShowCaption);
}

void MainWindow::updateSelectAll()
{
    QMdiSubWindow *active = m_mdi->activeSubWindow();
    // With no active window the item keeps its last state.
    if (!active || !active->widget())
        return;
    // The list windows are recognised by object name, so these names must match those given where
    // the windows are created.
    const QString name = active->widget()->objectName();
    action(QStringLiteral("topSELECTALL"))
        ->setEnabled(name == QLatin1String("frmORVANEMasterDir") || name == QLatin1String("frmORVANEPrivateDir"));
}

// Swaps between shown and hidden for the menu item and the tray. Clicks are ignored until the
// first project connection is through.
void MainWindow::toggleMainWindow()
{
    if (!m_systemReady)
        return;
    BusyCursor busy;
    const bool shown = isVisible() && !isMinimized();
    if (shown) {
        // Hiding needs an icon to bring the window back, so without one the window is minimised
        // instead.
        if (trayAvailable() && m_tray)
            hide();
        else
            showMinimized();
    } else {
        showNormal();
        raise();
        activateWindow();
    }
    updateShowCaption();
}

// Passes the session along so that the shared handler can use it, with m_ui for anything shown to
// the user.
void MainWindow::appErrorHandler(const QString &message)
{
    app::handleInternalError(&m_session, m_ui, message);
}

// Takes a path handed to the running program, brings the window forward and selects the file if it
// applies to the active project.
void MainWindow::jumpFileHandOver(const QString &path)
{
    if (m_loggedOff)
        return;
    // A single path is held: a second one that arrives during the start replaces the first.
    if (m_initPending) { // taken up once the window is initialised
        m_pendingJump = path;
        return;
    }
    showNormal();
    raise();
    activateWindow();
    updateShowCaption();
    // The window has already been raised by now, so it comes forward even when the path leads to
    // no target.
    const auto target = app::jumpTarget(path);
    if (!target)
        return;
    auto active = m_session.activeRow();
    if (active && *active && app::jumpAppliesTo(*target, (*active)->LocalDir) && selectJumpFiles)
        selectJumpFiles(*target);
}

// Both flags must be set before close, because closeEvent reads them during that call: one makes
// the close final, the other tells logOff that the request came from elsewhere.
void MainWindow::logOffRemotely()
{
    m_remoteLogOff = true;
    m_exitRequested = true;
    close();
}

// The flag makes closeEvent end the program where it would otherwise hide a visible window in the
// tray.
void MainWindow::requestExit()
{
    m_exitRequested = true;
    close();
}

// Ends without a close event and without messages, as logOff runs silently here.
void MainWindow::terminate()
{
    m_exitRequested = true;
    logOff(false);
    hide();
    emit ended();
}

// A close has two meanings. With a tray icon, closing a visible window without an exit request
// only hides it. In the other cases, which include closing a window already hidden, it logs off
// and sends ended().
void MainWindow::closeEvent(QCloseEvent *event)
{
    // Already logged off, so the close is accepted without sending ended() again.
    if (m_loggedOff) {
        event->accept();
        return;
    }
    // Read before hide() below, which would make the answer false.
    const bool wasVisible = isVisible(); // a minimised window counts as shown
    if (trayAvailable() && m_tray) {
        hide();
        updateShowCaption();
        if (wasVisible && !m_exitRequested) {
            event->ignore();
            return;
        }
    }
    // Without a tray a hidden window could not be reached again: closing ends the program.
    logOff(true);
    hide();
    event->accept();
    emit ended();
}

// Saves the window settings, stops the polling, ends the session and removes the tray icon. With
// interactive false nothing is shown, a failure included.
void MainWindow::logOff(bool interactive)
{
    if (m_loggedOff)
        return;
    // Set before any work, because a message box below runs an event loop from which close or quit
    // could call this again.
    m_loggedOff = true;
    // Comes before the session is logged off and while the windows still exist.
    if (saveWindowSettings)
        saveWindowSettings();
    m_reqTimer->stop();
    SilentInteraction silent;
    // The two objects have different types, so one is cast to the common base to let the
    // conditional yield a reference.
    Interaction &ui = interactive ? static_cast<Interaction &>(m_ui) : silent;
    const Status done = app::logOff(m_session, m_remoteLogOff, ui);
    if (!done && interactive)
        MessageBoxes::error(this, done.error().text);
    if (m_remoteLogOff && interactive)
        MessageBoxes::information(this, app::remoteLogOffText());
    if (m_tray) {
        // Takes the icon away now instead of leaving it until the window is destroyed.
        m_tray->hide();
        delete m_tray;
    }
}

void MainWindow::setSummary(const QString &text)
{
    // Kept so that event() can put the summary back after a hint has covered it.
    m_summary = text;
    m_panels.at(0)->setText(text);
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // The long hint of the control under the mouse goes to the first panel; without one the
        // panel shows its summary again.
        const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
        m_panels.at(0)->setText(tip.isEmpty() ? m_summary : tip);
        // Returning here keeps QMainWindow from passing the hint to the status bar's own message,
        // which would hide the panels while it shows.
        return true;
    }
    // The zero timer puts the update off until Qt has finished the change, when the visible and
    // minimised states can be relied on.
    if (event->type() == QEvent::WindowStateChange || event->type() == QEvent::Show || event->type() == QEvent::Hide)
        QTimer::singleShot(0, this, &MainWindow::updateShowCaption);
    return QMainWindow::event(event);
}

// The constructor's resize sends no event while the window is hidden, so the panels and the
// progress bar exist by the first call.
void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    const int w = width();
    // Leaves 300 pixels for the other panels and overrides the limits set in buildStatusBar. A
    // window 844 wide gives a panel of 544 and puts the progress bar at 547, ending at 692; below
    // 300 the width stays at zero.
    m_panels.at(0)->setFixedWidth(qMax(0, w - 300));
    const int h = statusBar()->height();
    m_progress->setGeometry(w - 297, 2, 145, qMax(4, h - 4));
}

// After an accepted choice this repeats the project part of firstIdleInit in the same order:
// views, menus, window settings, connection. A cancelled dialog leaves everything as it was.
void MainWindow::setActiveProject()
{
    int result = QDialog::Rejected;
    // runModal returns nothing, so the dialog's answer comes back through the captured variable.
    runModal([this, &result] { result = runActiveDialog(m_session, this); });
    if (result != QDialog::Accepted)
        return;
    if (createChildViews)
        createChildViews();
    enableProjectMenus();
    if (loadWindowSettings)
        loadWindowSettings();
    connectActiveProject();
}

void MainWindow::openEventViewer()
{
    runModal([this] {
        EventViewerDialog *viewer = nullptr;
        {
            // The busy cursor covers only the building of the viewer and is gone before the user
            // works in it.
            BusyCursor busy;
            viewer = new EventViewerDialog(m_session, this);
        }
        // The viewer deletes itself when closed, so it must not be touched after exec().
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->exec();
    });
}

void MainWindow::confirmEventReport()
{
    // Asked before runModal, so declining leaves the timer untouched.
    if (!MessageBoxes::confirm(
            this,
            QStringLiteral("Are you sure you want to build\nthe event log reports now?\n\nNOTE: they could take some time to\n"
                           "produce depending on the number of records.")))
        return;
    runModal([this] { runReportPreview(m_session, report::ReportKind::Events, this); });
}

void MainWindow::showAbout()
{
    // The dialog lives on the stack inside the call, so it is gone before the timer starts again.
    runModal([this] {
        AboutDialog about(this);
        about.exec();
    });
}

} // namespace orv::gui
