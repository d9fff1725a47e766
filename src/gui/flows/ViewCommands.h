#pragma once

#include "flows/Workspace.h"

#include <QModelIndex>
#include <memory>
#include <optional>

namespace orv::gui {

class AddFileDialog;
class WorkViews;

// The work flows as the views start them: each gathers the files of its view in list order,
// runs the core's flow with the hourglass, the status text and the progress bar, and refreshes
// the lists that flow changed.
class ViewCommands
{
public:
    explicit ViewCommands(WorkViews &views)
        : m_views(views)
    { }

    // Master view, on its selection.
    void checkIn();
    void checkOut();
    void get();
    void revert();
    void remove();
    void release(); // the administrator only
    void openMaster();
    void properties();
    void mailTo();
    void editorTo();
    void desktopTo();

    // Private view, on its selection.
    void add();
    // A folder of the private directory, chosen in the directory chooser, with or without its
    // subfolders: the files in it that the project's filters take, all in one category.
    void addFolder();
    void deletePrivate();
    void openPrivate();

    // Navigator.
    void synchronise();
    // Master rows dropped on a node of the tree.
    void dropOnTree(const QModelIndex &node);
    // On the selected version node.
    void openVersion();
    void versionProperties();
    void revertToVersion();
    // The version against the private copy, or against the current version.
    void compareVersion(bool withCurrent);

    static QString noFileToAddText(const QString &folder);

private:
    // The add dialog with the project's categories; none (the reason shown) when they cannot be read.
    std::unique_ptr<AddFileDialog> addDialog(const flows::Workspace &ws);
    // The tree, the master list on its selection and the private list after files were added.
    void refreshAfterAdd();
    // The first selected file of the master (or private) list, with the workspace to act in.
    struct Target
    {
        flows::Workspace ws;
        QString fileName;
        QString privatePath;
    };
    std::optional<Target> firstSelected(bool master);
    // Runs a flow on the master list's selected files as one batch (hourglass, progress bar
    // hidden after); empty when there was nothing to run it on.
    using MasterFlow = flows::BatchResult (*)(const flows::Workspace &, const QStringList &, Interaction &);
    std::optional<flows::BatchResult> runOnMasterSelection(MasterFlow flow);

    WorkViews &m_views;
};

} // namespace orv::gui
