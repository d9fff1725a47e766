/*
 * Builds the project tree window and turns what the user does in it into calls on WorkViews and
 * its ViewCommands. A move of the current node is handled in two steps: treMASTERChanging sets the
 * Revert button and the synchronise entry at once, while a restartable timer delays
 * treMASTERChange, which may reload the master list. Indexes given to or returned by the public
 * methods belong to the sorting proxy, and the methods that write to the model map them to source
 * indexes first. A rebuild remembers nodes by their texts, since indexes do not outlive the old
 * tree.
 */
#include "NavigatorWindow.h"

#include "FileListModels.h"
#include "KeptToolBar.h"
#include "NavigatorModel.h"
#include "ViewCommands.h"
#include "WorkViews.h"

#include <QCloseEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace orv::gui {

// The order of the steps matters. The model is set before the selection model is connected,
// because setting a model gives the view a new selection model. The menu actions are registered
// before anything can run treMASTERChanging, which looks them up by name and uses the result
// unchecked.
NavigatorWindow::NavigatorWindow(WorkViews &views, QWidget *parent)
    : QWidget(parent)
    , m_views(views)
{
    setObjectName(QStringLiteral("frmORVANENavigator"));
    setWindowTitle(QStringLiteral("Project/Version Navigator"));

    m_group = new QGroupBox(QStringLiteral("Currently Active Project"), this);
    m_group->setObjectName(QStringLiteral("grpNAVI"));
    auto *host = new QMainWindow(m_group);
    host->setObjectName(QStringLiteral("pnlNAVI"));
    // QMainWindow makes itself a top-level window by default. Resetting the flag embeds it in the
    // group box, where it serves as a host for the dockable tool bar.
    host->setWindowFlags(Qt::Widget);

    m_tree = new QTreeView(host);
    m_tree->setObjectName(QStringLiteral("treMASTER"));
    m_model = new NavigatorModel(this);
    m_proxy = new NavigatorSortProxy(m_model, this);
    m_tree->setModel(m_proxy);
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setAcceptDrops(true);
    // Drag and drop events of an item view arrive at its viewport, not at the view itself, so the
    // filter has to sit there.
    m_tree->viewport()->installEventFilter(this);
    host->setCentralWidget(m_tree);

    // The lambdas below capture this reference, so the commands object must live as long as the
    // connections made here.
    ViewCommands &c = m_views.commands();
    QToolBar *bar = addKeptToolBar(host, QStringLiteral("barNAVI"), QStringLiteral("Private Directory Operators"));
    auto *refresh = new QToolButton(bar);
    refresh->setObjectName(QStringLiteral("btnREFRESH"));
    refresh->setText(QStringLiteral("&Refresh"));
    refresh->setAutoRaise(true);
    m_revert = new QToolButton(bar);
    m_revert->setObjectName(QStringLiteral("btnREVERT"));
    m_revert->setText(QStringLiteral("&Revert"));
    m_revert->setAutoRaise(true);
    m_revert->setEnabled(false);
    bar->addWidget(refresh);
    bar->addWidget(m_revert);

    auto *groupLayout = new QVBoxLayout(m_group);
    groupLayout->addWidget(host);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_group);

    m_popTree = new QMenu(this);
    m_popTree->setObjectName(QStringLiteral("popTREE"));
    connect(addAction(m_popTree, "mniSYNC", QStringLiteral("&Synchronise Now")), &QAction::triggered, this, [&c] { c.synchronise(); });
    QAction *syncSep = m_popTree->addSeparator();
    syncSep->setObjectName(QStringLiteral("mniSYNCSEP"));
    // A separator does not pass through addAction, so it is registered by hand for
    // treMASTERChanging to find.
    m_actions.insert(syncSep->objectName(), syncSep);
    m_actions.value(QStringLiteral("mniSYNC"))->setVisible(false);
    syncSep->setVisible(false);
    connect(addAction(m_popTree, "mniREFRESHVER", QStringLiteral("Re&fresh")), &QAction::triggered, this, &NavigatorWindow::refresh);
    m_popTree->addSeparator();
    connect(addAction(m_popTree, "Expand1", QStringLiteral("&Expand All")), &QAction::triggered, m_tree, &QTreeView::expandAll);
    // Refreshes the master list directly, without the timer and without the comparison made in
    // treMASTERChange.
    connect(addAction(m_popTree, "Collapse1", QStringLiteral("&Collapse All")), &QAction::triggered, this, [this] {
        m_tree->collapseAll();
        m_views.refreshMasterList(selectedNode());
    });

    m_popVersion = new QMenu(this);
    m_popVersion->setObjectName(QStringLiteral("popTREEVER"));
    connect(addAction(m_popVersion, "mniOPENVER", QStringLiteral("&Open")), &QAction::triggered, this, [&c] { c.openVersion(); });
    connect(addAction(m_popVersion, "mniPROPSVER", QStringLiteral("&Properties")), &QAction::triggered, this,
            [&c] { c.versionProperties(); });
    m_popVersion->addSeparator();
    connect(addAction(m_popVersion, "mniCOMPAREPRIV", QStringLiteral("Compare &with Private Copy")), &QAction::triggered, this,
            [&c] { c.compareVersion(false); });
    connect(addAction(m_popVersion, "mniCOMPARECUR", QStringLiteral("Compare with C&urrent Version")), &QAction::triggered, this,
            [&c] { c.compareVersion(true); });
    m_popVersion->addSeparator();
    connect(addAction(m_popVersion, "mniREVERTVER", QStringLiteral("&Revert To This Version")), &QAction::triggered, this,
            [&c] { c.revertToVersion(); });
    m_popVersion->addSeparator();
    connect(addAction(m_popVersion, "Refresh2", QStringLiteral("Re&fresh")), &QAction::triggered, this, &NavigatorWindow::refresh);
    m_popVersion->addSeparator();
    connect(addAction(m_popVersion, "Expand2", QStringLiteral("&Expand All")), &QAction::triggered, m_tree, &QTreeView::expandAll);
    connect(addAction(m_popVersion, "Collapse2", QStringLiteral("&Collapse All")), &QAction::triggered, this, [this] {
        m_tree->collapseAll();
        m_views.refreshMasterList(selectedNode());
    });

    // Each move of the current node restarts this timer, so only the last of a quick series
    // counts. Moves at 0, 200 and 400 ms give one treMASTERChange at about 900 ms.
    m_rest = new QTimer(this);
    m_rest->setObjectName(QStringLiteral("tmeCHANGE"));
    m_rest->setSingleShot(true);
    m_rest->setInterval(500);
    connect(m_rest, &QTimer::timeout, this, &NavigatorWindow::treMASTERChange);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
        treMASTERChanging(current);
        m_rest->start();
    });
    // The position is in viewport coordinates, which is why both indexAt and mapToGlobal work from
    // the viewport. A click beside the nodes opens no menu.
    connect(m_tree, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex node = m_tree->indexAt(pos);
        if (!node.isValid())
            return;
        selectNode(node); // a right click selects the node it is on
        // Called directly because selecting the node that is already current emits no
        // currentChanged, and its mark may have been altered by setMark since. The node must be
        // selected before currentMenu, which chooses by the selected node.
        treMASTERChanging(node);
        currentMenu()->popup(m_tree->viewport()->mapToGlobal(pos));
    });
    connect(m_tree, &QTreeView::doubleClicked, this, [this, &c](const QModelIndex &node) {
        if (nodeLevel(node) == NavigatorModel::VersionLevel)
            c.openVersion();
    });
    connect(refresh, &QToolButton::clicked, this, &NavigatorWindow::refresh);
    connect(m_revert, &QToolButton::clicked, this, [&c] { c.revertToVersion(); });
}

// Registers the action under its object name in the one hash that both menus share. Names must
// therefore differ between the menus, as Expand1 and Expand2 do, or the later entry would replace
// the earlier one.
QAction *NavigatorWindow::addAction(QMenu *menu, const char *name, const QString &caption)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    m_actions.insert(a->objectName(), a);
    return a;
}

QString NavigatorWindow::dropOnRootText()
{
    return QStringLiteral("You cannot move file(s) into\nthe root of a project.");
}

QString NavigatorWindow::dropOnHistoryText()
{
    return QStringLiteral("You cannot move file(s) into\nthe version history of a project.");
}

// Everything to be kept is read before the model receives the new tree and is put back afterwards
// in the order expansion, selection, scroll position. A null tree resets the project code to -1.
void NavigatorWindow::setTree(const flows::NavigatorTree *tree)
{
    // The test for a code of at least 0 keeps the -1 of an empty window from ever matching, and a
    // valid top node ensures there is a state to keep.
    const bool sameProject = tree && m_projectCode >= 0 && tree->projectCode == m_projectCode && topNode().isValid();
    QList<QStringList> expanded;
    QStringList selected;
    const int scroll = m_tree->verticalScrollBar()->value();
    if (sameProject) {
        // Collects a node before its children and stops at a collapsed one, so nodes expanded
        // below a collapsed parent are not remembered. It is a std::function because a lambda
        // cannot call itself by name.
        const std::function<void(const QModelIndex &)> collect = [&](const QModelIndex &n) {
            if (!m_tree->isExpanded(n))
                return;
            expanded << nodePath(n);
            for (int r = 0; r < m_proxy->rowCount(n); ++r)
                collect(m_proxy->index(r, 0, n));
        };
        collect(topNode());
        selected = nodePath(selectedNode());
    }
    m_projectCode = tree ? tree->projectCode : -1;
    m_model->setTree(tree);
    const QModelIndex top = topNode();
    if (!top.isValid()) {
        // Without a root there is no node to select, so the button and menu entries are switched
        // off here instead of relying on a selection signal.
        treMASTERChanging({});
        return;
    }
    if (!sameProject) {
        m_tree->expand(top);
        selectNode(top);
        return;
    }
    // The search is exact here: a node that has gone is skipped, where the nearest match would
    // expand an ancestor instead.
    for (const QStringList &path : std::as_const(expanded))
        if (const QModelIndex n = nodeAt(path, false); n.isValid())
            m_tree->expand(n);
    selectNode(nodeAt(selected, true));
    // The layout is forced now so that the scroll bar's range already covers the expanded rows.
    // With the old range, setValue could cut the position short. It also comes after selectNode,
    // which may itself scroll the view.
    m_tree->doItemsLayout();
    m_tree->verticalScrollBar()->setValue(scroll);
}

void NavigatorWindow::setFileVersions(const QHash<QString, QList<int>> &versions)
{
    for (auto it = versions.cbegin(); it != versions.cend(); ++it)
        m_model->setFileVersions(it.key(), it.value());
}

// Walks up from the node and prepends each text, so the outermost comes first. A files group is
// stored as an empty string, which makes the match independent of its caption. The project node
// and an invalid index both give an empty path.
QStringList NavigatorWindow::nodePath(const QModelIndex &node) const
{
    QStringList path;
    for (QModelIndex n = node; n.isValid() && nodeLevel(n) > NavigatorModel::ProjectLevel; n = n.parent())
        path.prepend(nodeLevel(n) == NavigatorModel::FilesLevel ? QString() : n.data().toString());
    return path;
}

// Descends one level for each text and takes the first child that fits, so an empty path returns
// the top node. For the path "A", "", "x.c" with x.c gone, the nearest search returns the files
// group below A and the exact one an invalid index.
QModelIndex NavigatorWindow::nodeAt(const QStringList &path, bool nearest) const
{
    QModelIndex at = topNode();
    for (const QString &text : path) {
        QModelIndex found;
        for (int r = 0; r < m_proxy->rowCount(at) && !found.isValid(); ++r) {
            const QModelIndex child = m_proxy->index(r, 0, at);
            if (nodeLevel(child) == NavigatorModel::FilesLevel ? text.isEmpty() : child.data().toString() == text)
                found = child;
        }
        if (!found.isValid())
            return nearest ? at : QModelIndex();
        at = found;
    }
    return at;
}

void NavigatorWindow::setCaption(const QString &caption)
{
    m_group->setTitle(caption);
}

QMenu *NavigatorWindow::currentMenu() const
{
    return nodeLevel(selectedNode()) == NavigatorModel::VersionLevel ? m_popVersion : m_popTree;
}

// Reads the view's current index, which is invalid when nothing is current. Callers that need a
// node have to check it.
QModelIndex NavigatorWindow::selectedNode() const
{
    return m_tree->selectionModel()->currentIndex();
}

// The root is the proxy's first top-level row. The index is invalid while the model is empty, and
// setTree relies on that.
QModelIndex NavigatorWindow::topNode() const
{
    return m_proxy->index(0, 0);
}

QModelIndex NavigatorWindow::findCategory(const QString &text) const
{
    return m_proxy->mapFromSource(m_model->findCategory(text));
}

// Moving to another node emits currentChanged, so a selection made by code also starts the timer
// and can reload the master list.
void NavigatorWindow::selectNode(const QModelIndex &node)
{
    m_tree->selectionModel()->setCurrentIndex(node, QItemSelectionModel::ClearAndSelect);
}

void NavigatorWindow::setMark(const QModelIndex &category, int mark)
{
    m_model->setMark(m_proxy->mapToSource(category), mark);
}

// The number of names is passed as the count, so the list should name exactly the files that move.
void NavigatorWindow::moveFiles(const QModelIndex &fromGroup, const QModelIndex &toGroup, const QStringList &names)
{
    m_model->moveFiles(m_proxy->mapToSource(fromGroup), m_proxy->mapToSource(toGroup), names, int(names.size()));
}

// Also called with an invalid index, when the tree has no root. Synchronising is offered only on a
// category whose mark is above 0; a node without a mark reads as 0.
void NavigatorWindow::treMASTERChanging(const QModelIndex &node)
{
    const int level = nodeLevel(node);
    const bool version = level == NavigatorModel::VersionLevel;
    m_revert->setEnabled(version);
    const bool changed = level == NavigatorModel::CategoryLevel && node.data(NavigatorModel::MarkRole).toInt() > 0;
    m_actions.value(QStringLiteral("mniSYNC"))->setVisible(changed);
    m_actions.value(QStringLiteral("mniSYNCSEP"))->setVisible(changed);
}

// Works on the node selected when the timer fires, not the one that started it. The tree may have
// been emptied in between, hence the check.
void NavigatorWindow::treMASTERChange()
{
    const QModelIndex node = selectedNode();
    if (!node.isValid())
        return;
    const QModelIndex category = categoryNode(node);
    const QString text = category.isValid() ? category.data().toString() : QString();
    // Both the category text and the folder are compared, so moving between nodes that agree in
    // both leaves the list as it is.
    if (text != m_views.currentCategory() || m_views.folderShown(node) != m_views.currentFolder())
        m_views.refreshMasterList(node);
}

// The navigator comes first because it can replace the tree. The selected node is read only
// afterwards, so the master list gets an index of the current tree.
void NavigatorWindow::refresh()
{
    m_views.refreshNavigator();
    m_views.refreshMasterList(selectedNode());
}

// Returning true keeps the tree view's own drag and drop code from seeing the event. Other event
// types take the normal path.
bool NavigatorWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tree->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
        auto *e = static_cast<QDragMoveEvent *>(event);
        // Only rows of the master list may be dropped here.
        if (fileListDragSource(e->mimeData()) == QStringLiteral("lstMASTER"))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        // The source is checked again on the drop itself, since this is the step that starts a
        // command.
        if (fileListDragSource(e->mimeData()) != QStringLiteral("lstMASTER")) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        // The event position is relative to the viewport, as indexAt expects. A drop beside the
        // nodes is accepted but runs no command.
        const QModelIndex node = m_tree->indexAt(e->position().toPoint());
        if (node.isValid())
            m_views.commands().dropOnTree(node);
        return true;
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void NavigatorWindow::closeEvent(QCloseEvent *event)
{
    event->ignore(); // lives as long as the main window
}

} // namespace orv::gui
