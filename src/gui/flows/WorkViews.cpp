/*
 * Owns the three work windows (tree, master list and private list) and keeps them in step with the
 * active project. The main window calls in through hooks and signals set in the constructor; the
 * commands then call the refresh methods here. A refresh loads a new workspace, reads through the
 * core and hands the finished result to its window. The category, folder and project last shown
 * are remembered, and later steps such as the description window and the explore action rely on
 * them. The tree has to be filled before the master list, which takes its content from the
 * selected node.
 */
#include "WorkViews.h"

#include "DesktopPrograms.h"
#include "FileListView.h"
#include "NavigatorModel.h"
#include "StatusIcons.h"
#include "MasterListWindow.h"
#include "NavigatorWindow.h"
#include "PrivateListWindow.h"
#include "ViewCommands.h"
#include "app/OrvaneApplication.h"
#include "app/SessionLife.h"
#include "app/MainWindow.h"
#include "app/UserSettings.h"
#include "archive/FileNames.h"
#include "archive/Store.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/TableAccess.h"
#include "flows/NavigatorTree.h"
#include "flows/PrivateList.h"

#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QTimer>
#include <QTreeView>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace orv::gui {

namespace {

// Lets the status text and the progress bar paint before a refresh takes the thread.
void repaintNow()
{
    // User input is held back, so a click cannot start another command in the middle of a refresh;
    // Qt delivers it later.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The progress bar while a refresh reads: it moves as one step, so it shows as busy.
class ReadingBar
{
public:
    // With shown false the bar is left as it is until the destructor, which resets and hides it in
    // either case.
    ReadingBar(QProgressBar *bar, bool shown)
        : m_bar(bar)
    {
        if (!shown)
            return;
        // Equal limits make Qt show a busy bar without a percentage. The destructor has to restore
        // 0 to 100, or the next user of the bar would find it still in that state.
        m_bar->setRange(0, 0);
        m_bar->show();
    }
    ~ReadingBar()
    {
        m_bar->setRange(0, 100);
        m_bar->setValue(0);
        m_bar->hide();
    }
    ReadingBar(const ReadingBar &) = delete;
    ReadingBar &operator=(const ReadingBar &) = delete;

private:
    QProgressBar *m_bar;
};

} // namespace

// The main window is the QObject parent and so destroys this object. The hooks capture this and
// stay set, so they may be called only while this object lives.
WorkViews::WorkViews(MainWindow &main)
    : QObject(&main)
    , m_main(main)
    , m_commands(std::make_unique<ViewCommands>(*this))
{
    main.createChildViews = [this] { createChildViews(); };
    main.refreshViews = [this] { connectProject(); };
    main.refreshAll = [this] { refreshAll(); };
    main.selectJumpFiles = [this](const app::JumpTarget &target) { selectJumpFiles(target); };
    connect(&main, &MainWindow::viewStyleChanged, this, &WorkViews::applyViewStyle);
    connect(&main, &MainWindow::gridLinesChanged, this, &WorkViews::applyGridLines);
    connect(main.action(QStringLiteral("topSELECTALL")), &QAction::triggered, this, &WorkViews::selectAll);
    connect(main.action(QStringLiteral("topEXPLORE")), &QAction::triggered, this, &WorkViews::explore);
    connect(main.action(QStringLiteral("topFINDREPLACE")), &QAction::triggered, this, &WorkViews::showFindPage);
    connect(main.action(QStringLiteral("topREGEDIT")), &QAction::triggered, this, &WorkViews::registryEditor);
    connect(main.action(QStringLiteral("topSYSINFO")), &QAction::triggered, this, &WorkViews::systemInformation);
    // The first panel belongs to the active window, so it changes with each activation.
    connect(main.mdiArea(), &QMdiArea::subWindowActivated, this, &WorkViews::showSummary);
    // descriptionFollowUp does nothing while the window is hidden, so the text has to be fetched
    // when it appears.
    connect(main.descriptionWindow(), &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            descriptionFollowUp();
    });
}

// Each view sits in a subwindow as its child, so deleting the parent removes the frame and the
// view together.
WorkViews::~WorkViews()
{
    // The views go first, while everything they call still stands.
    for (QWidget *view : {static_cast<QWidget *>(m_private), static_cast<QWidget *>(m_master), static_cast<QWidget *>(m_navigator)})
        if (view)
            delete view->parentWidget();
}

NavigatorWindow *WorkViews::navigator() const
{
    return m_navigator;
}

MasterListWindow *WorkViews::masterDir() const
{
    return m_master;
}

PrivateListWindow *WorkViews::privateDir() const
{
    return m_private;
}

Session &WorkViews::session()
{
    return m_main.session();
}

GuiInteraction &WorkViews::ui()
{
    return m_main.ui();
}

// Loaded anew on each call, so a command acts on the project as it is now. Refreshes pass false
// for report, because they show a missing project in the views rather than in a message box.
std::optional<flows::Workspace> WorkViews::workspace(bool report)
{
    auto ws = flows::Workspace::load(session());
    if (!ws) {
        if (report)
            ui().error(ws.error().text);
        return std::nullopt;
    }
    // Lets the core ask whether a file has a window without knowing about windows. The function
    // captures this, so the workspace must not outlive this object.
    ws->openInEditor = [this](const QString &fileName) { return isOpenInEditor(fileName); };
    return *ws;
}

QMdiSubWindow *WorkViews::addSubWindow(QWidget *view)
{
    // A child window without minimise, maximise or close buttons.
    QMdiSubWindow *sub = m_main.mdiArea()->addSubWindow(view, Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // The subwindow is the view's parent from here on; arranging, activating and deleting all
    // reach it through parentWidget().
    sub->setObjectName(view->objectName() + QStringLiteral("Window"));
    sub->show();
    return sub;
}

void WorkViews::createChildViews()
{
    // Two layers again: the read may fail, or there may be no active project. Either way no window
    // is made.
    auto active = session().activeRow();
    if (!active || !*active)
        return;
    // Taken before the windows are made. Later calls find all three and so keep the places the
    // user has given them.
    const bool created = !m_private || !m_master || !m_navigator;
    if (!m_private) {
        m_private = new PrivateListWindow(*this);
        addSubWindow(m_private);
    }
    if (!m_master) {
        m_master = new MasterListWindow(*this);
        addSubWindow(m_master);
    }
    if (!m_navigator) {
        m_navigator = new NavigatorWindow(*this);
        addSubWindow(m_navigator);
    }
    // Set on each call, because windows made just now have missed the earlier change signals.
    applyViewStyle(m_main.viewStyle());
    applyGridLines(m_main.gridLines());
    if (created) {
        arrangeViews();
        // Again once the main window shows at its own size.
        QTimer::singleShot(0, this, &WorkViews::arrangeViews);
    }
}

void WorkViews::arrangeViews()
{
    // The navigator down the left third, the master list above the private list on the right.
    const QSize area = m_main.mdiArea()->viewport()->size().expandedTo(QSize(600, 400));
    // Worked through for an area of 1200 x 800: left is 400 and upper 480, so the master list gets
    // 800 x 480 and the private list the 800 x 320 below it. The remainders are found by
    // subtraction, so rounding leaves no gap.
    const int left = area.width() / 3;
    const int upper = area.height() * 3 / 5;
    const auto place = [](QWidget *view, const QRect &r) {
        if (view)
            view->parentWidget()->setGeometry(r);
    };
    place(m_navigator, QRect(0, 0, left, area.height()));
    place(m_master, QRect(left, 0, area.width() - left, upper));
    place(m_private, QRect(left, upper, area.width() - left, area.height() - upper));
}

void WorkViews::connectProject()
{
    if (!m_navigator)
        return;
    // The images first, so that the first fill sizes the name column with them.
    buildStatusImages();
    refreshNavigator();
    // Starts a newly connected project at its root. The master list is then filled explicitly, as
    // selecting a node that is already selected would not do it.
    m_navigator->selectNode(m_navigator->topNode());
    refreshMasterList(m_navigator->selectedNode());
    refreshPrivateList();
    showSummary();
}

void WorkViews::refreshAll()
{
    refreshNavigator();
    // The master list too: with the top node already selected the navigator alone would not
    // rebuild it, and the statuses other users changed would stay unseen.
    refreshMasterListOnSelection();
    refreshPrivateList();
    showSummary();
}

void WorkViews::remoteRefresh()
{
    refreshNavigator(); // versions others checked in; the tree keeps its expansion and selection
    refreshMasterListOnSelection();
    refreshPrivateList();
    showSummary();
}

void WorkViews::refreshNavigator()
{
    if (!m_navigator)
        return;
    BusyCursor busy;
    ui().status(QStringLiteral("Reading ..."));
    ReadingBar bar(m_main.progressBar(), true);
    repaintNow();
    // Stays empty when a read fails; the tree window is then given nothing to show instead of
    // keeping old nodes.
    std::optional<flows::NavigatorTree> tree;
    if (auto ws = workspace(false)) {
        auto read = flows::refreshNavigatorTree(*ws);
        if (read)
            tree = std::move(*read);
        else
            OrvaneApplication::reportUnhandled(read.error().text);
    } else if (auto active = session().activeRow(); active && *active) {
        // The active project went: the root says so.
        auto project = db::Table<db::ProjectRow>(session().db()).first(db::Where().eq(QStringLiteral("Code"), (*active)->Code));
        // Only a read that succeeded and found no row proves that the project is gone. A failed
        // read must not be shown as a deletion.
        if (project && !*project) {
            tree = flows::NavigatorTree {};
            // No project has this code; the root carries just the text about the deleted project.
            tree->projectCode = -1;
            tree->projectDescription = app::deletedProjectRootText((*active)->Code);
            tree->caption = QStringLiteral("Currently Active Project");
        }
    }
    // The caption is changed only with a tree to go with it, while setTree is called in either
    // case.
    if (tree)
        m_navigator->setCaption(tree->caption);
    m_navigator->setTree(tree ? &*tree : nullptr);
}

void WorkViews::refreshAfterFlow()
{
    refreshNavigator();
    refreshMasterListOnSelection();
}

// Reads the versions of the named files alone, so that a check-in of a few files does not cost a
// reading of the whole tree.
void WorkViews::updateNavigatorFiles(const QStringList &fileNames)
{
    auto ws = workspace(false);
    if (!m_navigator || !ws || fileNames.isEmpty())
        return;
    auto versions = flows::fileVersions(*ws, fileNames);
    if (!versions) {
        OrvaneApplication::reportUnhandled(versions.error().text);
        return;
    }
    m_navigator->setFileVersions(*versions);
}

void WorkViews::refreshMasterListOnSelection()
{
    if (m_navigator)
        refreshMasterList(m_navigator->selectedNode());
}

void WorkViews::refreshMasterList(const QModelIndex &node)
{
    if (!m_master || !m_navigator)
        return;
    BusyCursor busy;
    const QModelIndex category = categoryNode(node);
    const QString categoryText = category.isValid() ? category.data().toString() : QString();
    // Must come before m_currentCategory changes: folderShown compares the node's category with
    // the one still stored there.
    m_currentFolder = folderShown(node); // judged against the category shown until now
    m_currentCategory = categoryText;
    // A folder's list does not see the whole category: its mark stays unless a change is seen.
    if (category.isValid() && m_currentFolder.isEmpty())
        m_navigator->setMark(category, 0);
    // Both guards last to the end of the function, so the bar and the hourglass also cover filling
    // the window.
    ReadingBar bar(m_main.progressBar(), nodeLevel(node) != NavigatorModel::FilesLevel);
    repaintNow();

    flows::MasterList list;
    if (auto ws = workspace(false)) {
        m_projectCode = ws->project.Code;
        m_masterInDatabase = archive::inDatabaseStore(ws->project);
        // Set before the read, so that with no node, or after a failed read, the empty list still
        // says what it belongs to.
        list.caption = flows::masterCaption(ws->project.Description, m_currentCategory, m_currentFolder);
        if (node.isValid()) {
            auto read = flows::refreshMasterList(*ws, m_currentCategory, m_currentFolder);
            if (read)
                list = std::move(*read);
            else
                ui().error(read.error().text);
        }
    }
    // Called even with an empty list, so that rows of an earlier category never stay on screen
    // after a failure.
    m_master->setList(list);
    // Depends on m_masterInDatabase, which was renewed above.
    applyExploreRule();
    // The marks come from the read itself and are set after the reset to 0 above, so a change
    // found now wins over it.
    for (auto it = list.marks.cbegin(); it != list.marks.cend(); ++it)
        m_navigator->setMark(m_navigator->findCategory(it.key()), it.value());
    const QString hint = list.counts.summary();
    m_master->setHint(hint);
    showHint(hint);
    // Follows the selection of the list just set, so it cannot come any earlier.
    descriptionFollowUp();
    m_master->updateCommands();
    m_navigator->tree()->viewport()->update();
#ifdef __GLIBC__
    // Reading a large project frees about as much as the list keeps (row blocks, stamps); give
    // it back, so that the program's resident size is what it holds.
    ::malloc_trim(0);
#endif
}

// Decides how much of a category the master list shows; an empty result means all of it. Clicking
// a file should not narrow the list needlessly. With category A and folder src on show, a file of
// A that lies in src leaves src on show; a file of category B switches to that file's own folder.
QString WorkViews::folderShown(const QModelIndex &node) const
{
    switch (nodeLevel(node)) {
    case NavigatorModel::FolderLevel:
        return node.data(NavigatorModel::NameRole).toString();
    case NavigatorModel::FileLevel:
    case NavigatorModel::VersionLevel: {
        const QString name = nodeFileName(node);
        const QModelIndex category = categoryNode(node);
        if (category.isValid() && category.data().toString() == m_currentCategory && archive::isInFolder(name, m_currentFolder))
            return m_currentFolder;
        return archive::folderOf(name);
    }
    // The project, a category and its files node show no single folder.
    default:
        return {};
    }
}

void WorkViews::refreshPrivateList()
{
    if (!m_private)
        return;
    BusyCursor busy;
    // Set before repaintNow, which is what gets the text painted before the read occupies the
    // thread.
    ui().status(QStringLiteral("Reading Private Directory ..."));
    repaintNow();
    auto ws = workspace(false);
    if (!ws) {
        // Rows of a project that can no longer be loaded must not stay selectable, so the list is
        // emptied; a failed read below does the same.
        m_private->clear();
        return;
    }
    auto list = flows::refreshPrivateList(*ws, m_private->anyFile());
    if (!list) {
        ui().error(list.error().text);
        m_private->clear();
        return;
    }
    m_private->setList(*list);
    showHint(list->hint);
}

void WorkViews::buildStatusImages()
{
    if (!m_master)
        return;
    auto user = db::Table<db::UserRow>(session().db()).first(db::Where().eq(QStringLiteral("UserInits"), session().currentUser()));
    // Without a user row, or if it cannot be read, a default row supplies the colours, so the list
    // still gets its four images.
    m_master->setImages(orv::gui::buildStatusImages(user && *user ? **user : db::UserRow {}));
}

// Shows the description of the first selected file. With nothing selected the last text stays. The
// query is skipped while the window is hidden, which saves a database read per selection change.
void WorkViews::descriptionFollowUp()
{
    if (!m_master || !m_main.descriptionWindow()->isVisible() || m_projectCode < 0)
        return;
    const QStringList selected = m_master->selectedNames();
    if (selected.isEmpty())
        return;
    // Only the description is asked for, so no other field of this row may be relied on.
    auto row = db::Table<db::FileRow>(session().db())
                   .first(db::Where()
                              .eq(QStringLiteral("ProjCode"), m_projectCode)
                              .eq(QStringLiteral("Filename"), selected.first())
                              .fields({QStringLiteral("Description")}));
    // A failed read and a file without a row both clear the text, so that it never belongs to
    // another file.
    m_main.setDescriptionText(row && *row ? (*row)->Description : QString());
}

void WorkViews::showHint(const QString &hint)
{
    m_main.setSummary(hint);
}

// Any window other than the private list, such as a file window, gets the master list's summary.
void WorkViews::showSummary()
{
    applyExploreRule();
    const QWidget *view = activeView();
    if (m_private && view == m_private)
        m_main.setSummary(m_private->list()->statusTip());
    else if (m_master)
        m_main.setSummary(m_master->list()->statusTip());
}

// Depends on both the active window and the kind of store, so it is called after a change of
// either: from showSummary and from refreshMasterList.
void WorkViews::applyExploreRule()
{
    // A project whose stored files are in the database has no master directory to explore.
    m_main.action(QStringLiteral("topEXPLORE"))->setEnabled(!(m_master && activeView() == m_master && m_masterInDatabase));
}

void WorkViews::selectJumpFiles(const app::JumpTarget &target)
{
    if (!m_master)
        return;
    FileListView *list = m_master->list();
    // The names are collected once, in row order, so that the test below can look them up by row
    // number.
    const QStringList names = [&] {
        QStringList all;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            all << list->model()->index(r, 0).data().toString();
        return all;
    }();
    list->selectRows([&](int r) { return app::jumpSelects(target, names.at(r)); });
    const QList<int> rows = list->selectedRows();
    // Brings the first match into view; the window is activated below even if nothing matched.
    if (!rows.isEmpty())
        list->scrollToRow(rows.first(), false);
    m_main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(m_master->parentWidget()));
    list->currentView()->setFocus();
}

// Null when no subwindow is active, so callers compare it with a view only after checking that the
// view exists; otherwise two nulls would match.
QWidget *WorkViews::activeView() const
{
    QMdiSubWindow *active = m_main.mdiArea()->activeSubWindow();
    return active ? active->widget() : nullptr;
}

void WorkViews::selectAll()
{
    QWidget *view = activeView();
    if (m_master && view == m_master)
        m_master->selectByStatus(flows::SelectBy::All);
    else if (m_private && view == m_private)
        m_private->selectAll();
}

void WorkViews::showFindPage()
{
    if (!m_master)
        return;
    m_main.mdiArea()->setActiveSubWindow(qobject_cast<QMdiSubWindow *>(m_master->parentWidget()));
    m_master->showFindPage();
}

void WorkViews::explore()
{
    QWidget *view = activeView();
    // Stays empty when neither list is the active window, and is passed on like that.
    QString directory;
    if (view && (view == m_master || view == m_private)) {
        if (auto ws = workspace()) {
            // The action is disabled in this case, but the project loaded just now may differ from
            // the one last shown.
            if (view == m_master && archive::inDatabaseStore(ws->project))
                return; // no directory to explore
            directory = view == m_master ? ws->project.MasterDir : ws->localDir;
            // The folder of the first file selected, where it is there to open.
            const QStringList names = view == m_master ? m_master->selectedNames() : m_private->selectedNames();
            const QString folder = names.isEmpty() ? QString() : archive::folderOf(names.first());
            // Goes one step deeper only if the folder really exists on disk. With /srv/m as
            // directory and src/a.cpp selected first, /srv/m/src is opened if it is there, and
            // /srv/m if not.
            if (const auto inner = archive::joinFilePath(directory, folder); !folder.isEmpty() && inner && QFileInfo(*inner).isDir())
                directory = *inner;
        }
    }
    if (!desktop::openDirectory(directory))
        MessageBoxes::information(&m_main, desktop::noFileManagerText());
}

void WorkViews::registryEditor()
{
    if (!desktop::openInTextEditor(app::userSettingsPath()))
        MessageBoxes::error(&m_main, desktop::noTextEditorText());
}

void WorkViews::systemInformation()
{
    if (!desktop::showSystemInformation())
        MessageBoxes::error(&m_main, desktop::noSystemInformationText());
}

bool WorkViews::isOpenInEditor(const QString &fileName) const
{
    for (QMdiSubWindow *sub : m_main.mdiArea()->subWindowList()) {
        QWidget *w = sub->widget();
        // The three work windows share the area with file windows, but their titles are captions,
        // not files.
        if (!w || w == m_navigator || w == m_master || w == m_private)
            continue;
        if (QFileInfo(sub->windowTitle()).fileName() == fileName)
            return true;
    }
    return false;
}

void WorkViews::openFile(const QString &path, int source)
{
    // Once the hook is set, the file window takes over completely and the number is handed to it
    // unchanged.
    if (m_main.openFileWindow) {
        m_main.openFileWindow(path, source);
        return;
    }
    // Until file windows exist, the desktop's own program for the file shows it. An archived
    // version's copy goes away when the caller returns, so the program is given a copy of its
    // own that lasts until the end of the run.
    QString shown = path;
    if (source == 3) {
        // Made at the first need and kept as a member, since the started program may read its copy
        // long after this returns.
        if (!m_viewerCopies)
            m_viewerCopies = std::make_unique<QTemporaryDir>();
        shown = QDir(m_viewerCopies->path()).filePath(QFileInfo(path).fileName());
        // QFile::copy does not overwrite, so opening a file of the same name a second time would
        // fail without this.
        QFile::remove(shown);
        if (!QFile::copy(path, shown)) {
            ui().error(QStringLiteral("Unable to open '%1'.").arg(path));
            return;
        }
    }
    if (!desktop::startFirst({{QStringLiteral("xdg-open")}}, {shown}))
        ui().error(QStringLiteral("Unable to open '%1'.").arg(path));
}

// May be called before the windows exist; createChildViews then applies the style later. The same
// holds for the grid lines.
void WorkViews::applyViewStyle(int style)
{
    for (FileListView *list : {m_master ? m_master->list() : nullptr, m_private ? m_private->list() : nullptr})
        if (list)
            list->setViewStyle(style);
}

void WorkViews::applyGridLines(bool on)
{
    for (FileListView *list : {m_master ? m_master->list() : nullptr, m_private ? m_private->list() : nullptr})
        if (list)
            list->setGridLines(on);
}

} // namespace orv::gui
