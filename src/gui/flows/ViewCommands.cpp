/*
 * Starts the work flows on what is selected in the master list, the private list or the tree, then
 * brings those views up to date. A command takes the selection, loads a workspace for the active
 * project and passes both to the core, which reports through ui(). What follows depends on the
 * outcome: some commands read the lists again, others change the tree in place for the files
 * concerned. Where both are refreshed, the tree comes before the master list, because that list is
 * filled from the node selected in the tree. Dialogs run inside runModal, and the refresh waits
 * until it is over.
 */
#include "ViewCommands.h"

#include "DesktopPrograms.h"
#include "FileListView.h"
#include "NavigatorModel.h"
#include "AddFileDialog.h"
#include "MasterListWindow.h"
#include "NavigatorWindow.h"
#include "PrivateListWindow.h"
#include "PropertiesDialog.h"
#include "WorkViews.h"
#include "app/MainWindow.h"
#include "archive/ArchivedCopy.h"
#include "archive/FileNames.h"
#include "flows/RevertToVersion.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/DirectorySelectDialog.h"
#include "editor/FileSource.h"
#include "editor/VersionCompare.h"
#include "flows/AddFiles.h"
#include "flows/CheckOutIn.h"
#include "flows/FileProperties.h"
#include "flows/GetRevert.h"
#include "flows/PrivateFiles.h"
#include "flows/PrivateList.h"
#include "flows/ReleaseCheckOut.h"
#include "flows/RemoveMove.h"

#include <QApplication>
#include <QDir>

namespace orv::gui {

namespace {

// A batch of the master or private view: the hourglass meanwhile; after it the progress bar is
// hidden and the first panel shows the summary again instead of the last file's status.
class Batch
{
public:
    explicit Batch(WorkViews &views)
        : m_views(views)
    { }
    // The body runs before m_busy is destroyed, so the hourglass stays until the summary is back.
    ~Batch()
    {
        m_views.ui().progress(0, 0);
        m_views.showSummary();
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    WorkViews &m_views;
    BusyCursor m_busy;
};

// The normal cursor while a dialog of a batch is on screen.
class ArrowCursor
{
public:
    // Qt keeps override cursors on a stack: the arrow covers the batch's hourglass, and the
    // restore in the destructor uncovers it again. Each set needs its one restore, which is why
    // the class cannot be copied.
    ArrowCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursor() { QApplication::restoreOverrideCursor(); }
    ArrowCursor(const ArrowCursor &) = delete;
    ArrowCursor &operator=(const ArrowCursor &) = delete;
};

// The selected version node: its file and version number.
struct VersionNode
{
    QString fileName;
    int verNo = 0;
};

// The selected version node with the workspace to act in; none when no version is selected.
struct VersionTarget
{
    flows::Workspace ws;
    VersionNode version;
};

// The node is judged first, so no workspace is loaded when a file, folder or category is selected.
std::optional<VersionTarget> selectedVersion(WorkViews &views)
{
    if (!views.navigator())
        return std::nullopt;
    const QModelIndex node = views.navigator()->selectedNode();
    if (nodeLevel(node) != NavigatorModel::VersionLevel)
        return std::nullopt;
    auto ws = views.workspace();
    if (!ws)
        return std::nullopt;
    return VersionTarget {std::move(*ws), {nodeFileName(node), node.data(NavigatorModel::VerNoRole).toInt()}};
}

} // namespace

// A window that does not exist counts as an empty selection. The caller cannot tell an empty
// selection from a name that gives no private path; the latter has already been reported here, so
// callers just stop.
std::optional<ViewCommands::Target> ViewCommands::firstSelected(bool master)
{
    const QStringList names = master ? (m_views.masterDir() ? m_views.masterDir()->selectedNames() : QStringList())
                                     : (m_views.privateDir() ? m_views.privateDir()->selectedNames() : QStringList());
    if (names.isEmpty())
        return std::nullopt;
    auto ws = m_views.workspace();
    if (!ws)
        return std::nullopt;
    auto path = ws->privatePath(names.first());
    if (!path) {
        m_views.ui().error(flows::invalidNameText(names.first()));
        return std::nullopt;
    }
    return Target {std::move(*ws), names.first(), *path};
}

std::optional<flows::BatchResult> ViewCommands::runOnMasterSelection(MasterFlow flow)
{
    const QStringList names = m_views.masterDir()->selectedNames();
    auto ws = m_views.workspace();
    if (!ws || names.isEmpty())
        return std::nullopt;
    // Begun after the checks, so that a command with nothing to do neither flickers the cursor nor
    // touches the bar. The result is built before the batch is destroyed, so the summary returns
    // after the flow's last status text.
    Batch batch(m_views);
    return flow(*ws, names, m_views.ui());
}

// Only the files the flow lists as done are updated in the tree, which spares reading all of it
// again. If none were done, updateNavigatorFiles returns at once, while the master list is still
// read again.
void ViewCommands::checkIn()
{
    const auto result = runOnMasterSelection(flows::checkInFiles);
    if (!result)
        return;
    m_views.updateNavigatorFiles(result->done); // their archived versions and purges
    m_views.refreshMasterListOnSelection();
}

// These flows change no history of their own, but the tree shows what others checked in meanwhile.
void ViewCommands::checkOut()
{
    // True means that the flow ran, not that it succeeded for each file; the refresh follows in
    // either case.
    if (runOnMasterSelection(flows::checkOutFiles))
        m_views.refreshAfterFlow();
}

void ViewCommands::release()
{
    if (runOnMasterSelection(flows::releaseCheckOuts))
        m_views.refreshAfterFlow();
}

void ViewCommands::get()
{
    if (runOnMasterSelection(flows::getFiles))
        m_views.refreshAfterFlow();
}

void ViewCommands::revert()
{
    runOnMasterSelection(flows::revertFiles); // the files stay checked out: no list changes
}

void ViewCommands::remove()
{
    const auto result = runOnMasterSelection(flows::removeFiles);
    if (!result || result->aborted)
        return;
    m_views.refreshNavigator();
    m_views.refreshMasterListOnSelection();
    m_views.refreshPrivateList();
    // refreshPrivateList leaves the private list's hint in the first panel whichever window is
    // active, so the active view's own summary is put back last.
    m_views.showSummary();
}

void ViewCommands::add()
{
    if (!m_views.privateDir())
        return;
    const QStringList names = m_views.privateDir()->selectedNames();
    if (names.isEmpty())
        return;
    auto ws = m_views.workspace();
    if (!ws)
        return;
    // Both are declared outside the lambda because the decision to refresh is taken after the
    // modal part.
    flows::BatchResult result;
    bool aborted = false;
    m_views.main().runModal([&] {
        // Declared before the dialog, so the dialog is destroyed first and the batch ends last.
        Batch batch(m_views);
        auto dialog = addDialog(*ws);
        if (!dialog)
            return;
        // The core calls this for a file it needs an answer for. The place shown counts from 1:
        // for the second of five selected names indexOf gives 1, and the dialog is told 2 of 5.
        const flows::AddDialog ask = [&](const QString &fileName, bool single) {
            ArrowCursor arrow;
            flows::AddAnswer answer = dialog->ask(fileName, single, int(names.indexOf(fileName)) + 1, int(names.size()));
            // Set anew at each question, so it ends up telling whether the last answer was an
            // abort.
            aborted = answer.choice == flows::AddChoice::Abort;
            return answer;
        };
        result = flows::addFiles(*ws, names, ask, m_views.ui());
    });
    // Files added before an abort show at once, like those of a finished batch.
    if (!aborted || !result.done.isEmpty())
        refreshAfterAdd();
}

void ViewCommands::addFolder()
{
    auto ws = m_views.workspace();
    if (!ws)
        return;
    bool added = false;
    m_views.main().runModal([&] {
        DirectorySelectDialog chooser(&m_views.main());
        chooser.setDirectory(ws->localDir);
        if (chooser.exec() != QDialog::Accepted)
            return;
        // Tells by the relative path whether the chosen folder lies in the private directory. With
        // /work/prj as that directory, /work/prj/src gives "src", /work/prj gives ".", and
        // /work/other gives "../other".
        const QString relative = QDir(ws->localDir).relativeFilePath(QDir::cleanPath(chooser.directory()));
        // The test for "../" with its slash keeps a folder whose name merely begins with two dots.
        // An absolute result means there is no relative way at all, as between two drives on
        // Windows.
        if (relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) || QDir::isAbsolutePath(relative)) {
            m_views.ui().error(flows::notPrivateFolderText(chooser.directory(), ws->localDir));
            return;
        }
        // The private directory itself is written as an empty folder name, which noFileToAddText
        // reads the same way.
        const QString folder = relative == QLatin1String(".") ? QString() : relative;
        auto dialog = addDialog(*ws);
        if (!dialog)
            return;
        const flows::AddAnswer answer = dialog->askFolder(folder);
        if (answer.choice != flows::AddChoice::Okay)
            return;
        // The hourglass starts only now, so the chooser and the question before it had the normal
        // cursor.
        Batch batch(m_views);
        // The files `orvane-cli add --recursive` takes; without the subfolders, those directly in it.
        auto names = flows::privateFilesUnder(*ws, folder, dialog->recursive());
        if (!names) {
            m_views.ui().error(names.error().text);
            return;
        }
        if (names->isEmpty()) {
            m_views.ui().inform(noFileToAddText(folder));
            return;
        }
        // One answer serves all the files, so no dialog comes up per file. A single file done is
        // enough to make the lists worth refreshing, even if others failed.
        added = !flows::addFiles(*ws, *names, flows::addAllTo(answer.category, answer.description), m_views.ui()).done.isEmpty();
    });
    if (added)
        refreshAfterAdd();
}

// Both reads are made before either is judged; if both fail, the error about the categories is the
// one shown. A caller that gets no dialog has nothing more to report.
std::unique_ptr<AddFileDialog> ViewCommands::addDialog(const flows::Workspace &ws)
{
    auto categories = flows::categoryChoices(ws);
    auto preselected = flows::defaultCategory(ws);
    if (!categories || !preselected) {
        m_views.ui().error(!categories ? categories.error().text : preselected.error().text);
        return nullptr;
    }
    return std::make_unique<AddFileDialog>(*categories, *preselected, &m_views.main());
}

// The tree is read first because the master list follows its selected node, and the summary comes
// last because both lists write their own hint to the same panel.
void ViewCommands::refreshAfterAdd()
{
    m_views.refreshNavigator();
    m_views.refreshMasterListOnSelection();
    m_views.refreshPrivateList();
    m_views.showSummary();
}

QString ViewCommands::noFileToAddText(const QString &folder)
{
    return folder.isEmpty() ? QStringLiteral("The private directory holds no file to add.")
                            : QStringLiteral("Folder '%1' holds no file to add.").arg(folder);
}

void ViewCommands::deletePrivate()
{
    const QStringList names = m_views.privateDir()->selectedNames();
    auto ws = m_views.workspace();
    if (!ws || names.isEmpty())
        return;
    // The names were gathered beforehand, so the flow does not depend on the list while files
    // disappear. After an abort the list is left as it stands.
    const flows::BatchResult result = flows::deletePrivateFiles(*ws, names, m_views.ui());
    if (!result.aborted)
        m_views.refreshPrivateList();
}

void ViewCommands::openMaster()
{
    // The private copy, also from the master list.
    if (auto t = firstSelected(true))
        m_views.openFile(t->privatePath, 1);
}

void ViewCommands::openPrivate()
{
    if (auto t = firstSelected(false))
        m_views.openFile(t->privatePath, 0);
}

void ViewCommands::mailTo()
{
    // The program is started only when there is a target, so the error means that starting failed,
    // never that nothing was selected.
    if (auto t = firstSelected(true); t && !desktop::mailFile(t->privatePath))
        m_views.ui().error(desktop::noMailProgramText());
}

void ViewCommands::editorTo()
{
    if (auto t = firstSelected(true); t && !desktop::openInTextEditor(t->privatePath))
        m_views.ui().error(desktop::noTextEditorText());
}

void ViewCommands::desktopTo()
{
    if (auto t = firstSelected(true)) {
        const QString directory = desktop::desktopDirectory();
        (void)QDir().mkpath(directory); // a missing desktop is made; a failure shows as the copy's own box
        flows::copyToDirectory(t->ws, t->fileName, directory, m_views.ui());
    }
}

void ViewCommands::properties()
{
    MasterListWindow *master = m_views.masterDir();
    if (!master)
        return;
    m_views.main().runModal([&] {
        // Lets the command work without a selection: the first row is then taken. It must come
        // before firstSelected, which reads the selection.
        master->selectFirstIfNone();
        auto t = firstSelected(true);
        if (!t)
            return;
        // The dialog needs both sources: the list's row for the status text and version, and the
        // database row to lock. The result of findFile has two layers: an error when the read
        // failed, and an empty value when there is no such file.
        const auto entry = master->row(t->fileName);
        auto found = t->ws.findFile(t->fileName);
        if (!found) {
            m_views.ui().error(found.error().text);
            return;
        }
        if (!*found || !entry) {
            m_views.ui().error(flows::noDatabaseEntryText(t->fileName));
            return;
        }
        // The row stays locked while the dialog is open, so that its description can be edited.
        auto edit = t->ws.session->lockAndEdit(**found, m_views.ui());
        if (!edit) {
            m_views.ui().error(edit.error().text);
            return;
        }
        auto props = flows::currentFileProperties(t->ws, edit->row, entry->statusText, entry->version);
        if (!props) {
            edit->cancel(); // no dialog: nothing else would release the row
            m_views.ui().error(props.error().text);
            return;
        }
        // The edit moves into the dialog, which holds the locked row from here on; edit must not
        // be used after this line.
        PropertiesDialog dialog(*props, std::move(*edit), &m_views.main());
        dialog.exec();
    });
    // The description may have been changed in the dialog, so the description window reads it
    // again. This also runs when no dialog came up.
    m_views.descriptionFollowUp();
}

void ViewCommands::synchronise()
{
    MasterListWindow *master = m_views.masterDir();
    auto ws = m_views.workspace();
    if (!ws || !master)
        return;
    {
        // The inner block ends the batch before the refresh starts. Otherwise the batch's
        // destructor would run last and work on a bar and summary that the refresh had already
        // finished with.
        Batch batch(m_views);
        // The rows the master list holds now, whichever node was right-clicked.
        flows::synchronise(*ws, master->listedRows(), m_views.ui());
    }
    m_views.refreshAfterFlow();
}

void ViewCommands::dropOnTree(const QModelIndex &node)
{
    NavigatorWindow *navigator = m_views.navigator();
    MasterListWindow *master = m_views.masterDir();
    if (!navigator || !master || !node.isValid())
        return;
    QString target;
    // The node's level decides the target category. A category is its own target, and the nodes
    // for its files or a folder stand for the category above them; the project node and the levels
    // of files and versions take no drop and each get their own message.
    switch (nodeLevel(node)) {
    case NavigatorModel::ProjectLevel:
        m_views.ui().error(NavigatorWindow::dropOnRootText());
        return;
    case NavigatorModel::CategoryLevel:
        target = node.data().toString();
        break;
    case NavigatorModel::FilesLevel:
    case NavigatorModel::FolderLevel: // files keep their folders; only the category changes
        target = categoryNode(node).data().toString();
        break;
    default:
        m_views.ui().error(NavigatorWindow::dropOnHistoryText());
        return;
    }
    const QStringList names = master->selectedNames();
    auto ws = m_views.workspace();
    if (!ws || names.isEmpty())
        return;
    bool moved = false;
    {
        BusyCursor busy;
        // The flow gets both the target and the category shown now, and its answer decides whether
        // the tree is touched at all.
        moved = flows::moveFilesToCategory(*ws, target, m_views.currentCategory(), names, m_views.ui());
    }
    if (!moved)
        return;
    // The tree changes in place; it is not rebuilt.
    const QModelIndex selected = navigator->selectedNode();
    // Moves the names from the group of the selected node, which the master list was filled from,
    // to the group of the node dropped on. The database was changed first, so a failed flow leaves
    // the tree as it was.
    navigator->moveFiles(ownGroupNode(selected), dropGroupNode(node), names);
    // The selected node is asked for again, since a QModelIndex is not to be kept across a change
    // of the model.
    m_views.refreshMasterList(navigator->selectedNode());
}

void ViewCommands::openVersion()
{
    const auto target = selectedVersion(m_views);
    if (!target)
        return;
    // These names refer into target, which therefore has to live to the end of the function.
    const auto &[ws, version] = *target;
    // Held by pointer so that the hourglass can end before the window opens, while the copy lives
    // on to the end of the function.
    auto busy = std::make_unique<BusyCursor>();
    const auto copy = archive::ArchivedCopy::open(ws.db(), ws.project, version.fileName, version.verNo, m_views.ui(), ws.events());
    busy.reset();
    if (!copy)
        return;
    if (m_views.main().openArchivedWindow) // titled with the file and its version, not the temporary path
        m_views.main().openArchivedWindow(copy->path(), editor::archivedCaption(version.fileName, version.verNo));
    else
        m_views.openFile(copy->path(), 3); // the temporary copy goes when this returns
}

void ViewCommands::versionProperties()
{
    const auto target = selectedVersion(m_views);
    if (!target)
        return;
    m_views.main().runModal([&] {
        auto props = flows::archivedFileProperties(target->ws, target->version.fileName, target->version.verNo);
        if (!props) {
            m_views.ui().error(props.error().text);
            return;
        }
        // Without an edit no row is locked: an archived version is only shown, unlike the current
        // file in properties().
        PropertiesDialog dialog(*props, std::nullopt, &m_views.main());
        dialog.exec();
    });
}

void ViewCommands::compareVersion(bool withCurrent)
{
    const auto target = selectedVersion(m_views);
    if (!target)
        return;
    const auto &[ws, version] = *target;
    auto busy = std::make_unique<BusyCursor>();
    // The file's row is needed for both kinds of comparison, and also supplies the number of the
    // current version.
    const auto row = ws.findFile(version.fileName);
    if (!row || !*row) {
        // The hourglass ends before the message box, which would otherwise appear under it.
        busy.reset();
        m_views.ui().error(row ? flows::noDatabaseEntryText(version.fileName) : row.error().text);
        return;
    }
    // The selected version is always the first side. With version 3 selected and 7 current,
    // withCurrent compares 3 with 7; without it, 3 is compared with the private copy.
    const auto compared
        = editor::compareSides(ws, **row, editor::CompareSide::version(version.verNo),
                               withCurrent ? editor::CompareSide::version((*row)->VerNo) : editor::CompareSide::privateCopy());
    busy.reset();
    if (!compared)
        m_views.ui().error(compared.error().text);
    else if (m_views.main().openCompareWindow)
        m_views.main().openCompareWindow(*compared);
}

void ViewCommands::revertToVersion()
{
    const auto target = selectedVersion(m_views);
    if (!target)
        return;
    // On false nothing is refreshed. On success just this one file is brought up to date in the
    // tree before the master list is read again.
    if (!flows::revertToVersion(target->ws, target->version.fileName, target->version.verNo, m_views.ui()))
        return;
    m_views.updateNavigatorFiles({target->version.fileName});
    m_views.refreshMasterListOnSelection();
}

} // namespace orv::gui
