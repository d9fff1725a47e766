#pragma once

#include "app/JumpFile.h"
#include "flows/MasterList.h"
#include "flows/Workspace.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class QMdiSubWindow;
class QModelIndex;

namespace orv::gui {

class GuiInteraction;
class MainWindow;
class MasterListWindow;
class NavigatorWindow;
class PrivateListWindow;
class ViewCommands;

// The main window's three child views (navigator, master list, private list) and the routines
// that fill them. Installed into the main window's hooks when the window is built; the views
// exist from the first connection to an active project to the end of the program.
class WorkViews : public QObject
{
    Q_OBJECT
public:
    explicit WorkViews(MainWindow &main);
    ~WorkViews() override;

    MainWindow &main() { return m_main; }
    Session &session();
    GuiInteraction &ui();
    ViewCommands &commands() { return *m_commands; }

    NavigatorWindow *navigator() const;
    MasterListWindow *masterDir() const;
    PrivateListWindow *privateDir() const;

    // The active project as the logged-on user works on it, read afresh; nothing when the user has
    // none (the reason shown when report is set).
    std::optional<flows::Workspace> workspace(bool report = true);

    // Creates the private view, the master view and the navigator, each only if missing; nothing
    // without an active project.
    void createChildViews();
    // The rebuild of a project connection: the tree, the master list at its top, the private
    // list and the status images.
    void connectProject();
    // View/Refresh All: the tree, the master list on its selection, the private list.
    void refreshAll();
    // Another copy asked for a refresh: the tree (keeping its expansion and selection), the master
    // list on the navigator's selection and the private list.
    void remoteRefresh();

    void refreshNavigator();
    // After a flow of this user: the tree, which keeps its expansion and selection, then the
    // master list on its selection.
    void refreshAfterFlow();
    // A flow changed these files' histories: their nodes in the tree follow, in place.
    void updateNavigatorFiles(const QStringList &fileNames);
    // The master list of the category of a navigator node (the whole project at its top), of its
    // folder when the node is in one.
    void refreshMasterList(const QModelIndex &node);
    void refreshMasterListOnSelection();
    void refreshPrivateList();
    void buildStatusImages();
    // The category the master list shows; empty at the project root.
    const QString &currentCategory() const { return m_currentCategory; }
    // The folder of that category the master list shows; empty for all of it.
    const QString &currentFolder() const { return m_currentFolder; }
    // The folder the master list shows for a navigator node: a folder node's own; for a file or
    // version, the folder shown while it lists the file, else the file's folder; else none.
    QString folderShown(const QModelIndex &node) const;

    // The Description window follows the master list's selection.
    void descriptionFollowUp();
    // A hint of a list into the first status panel.
    void showHint(const QString &hint);
    // The first status panel shows the active view's summary: the private list's when it is
    // active, else the master list's.
    void showSummary();
    void applyExploreRule();

    void selectJumpFiles(const app::JumpTarget &target);
    // Main menu commands that act on the active view or start desktop programs.
    void selectAll();
    void explore();
    // Find/Replace in Files (F3): the master view in front, on its find page.
    void showFindPage();
    void registryEditor();
    void systemInformation();

    // Whether a file window other than the views shows a file of that name.
    bool isOpenInEditor(const QString &fileName) const;
    // Opens a file in a file window; source 0 private list, 1 master list, 3 archived version.
    void openFile(const QString &path, int source);

private:
    QMdiSubWindow *addSubWindow(QWidget *view);
    void arrangeViews();
    void applyViewStyle(int style);
    void applyGridLines(bool on);
    // The active child window's view, or null.
    QWidget *activeView() const;

    MainWindow &m_main;
    std::unique_ptr<ViewCommands> m_commands;
    QPointer<NavigatorWindow> m_navigator;
    QPointer<MasterListWindow> m_master;
    QPointer<PrivateListWindow> m_private;
    QString m_currentCategory;
    QString m_currentFolder;
    qint32 m_projectCode = -1; // of the last master list refresh
    bool m_masterInDatabase = false; // its stored files are in the database
    std::unique_ptr<QTemporaryDir> m_viewerCopies;
};

} // namespace orv::gui
