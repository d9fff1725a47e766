#pragma once

#include "flows/NavigatorTree.h"

#include <QHash>
#include <QModelIndex>
#include <QWidget>

class QAction;
class QGroupBox;
class QMenu;
class QTimer;
class QToolButton;
class QTreeView;

namespace orv::gui {

class NavigatorModel;
class NavigatorSortProxy;
class WorkViews;

// "Project/Version Navigator": the active project's categories, files and archived versions.
// The selected node decides what the master list shows, once the selection has rested for
// 500 ms; master rows dropped on a category move their files there.
class NavigatorWindow : public QWidget
{
    Q_OBJECT
public:
    explicit NavigatorWindow(WorkViews &views, QWidget *parent = nullptr);

    // Rebuilds the tree (no root without a tree). A rebuild of the project shown keeps the
    // expanded nodes, the selected node (else its nearest ancestor still there) and the scroll
    // position; any other tree shows expanded at its top node, selected.
    void setTree(const flows::NavigatorTree *tree);
    // A flow changed these files' histories: their version nodes are replaced in place.
    void setFileVersions(const QHash<QString, QList<int>> &versions);
    void setCaption(const QString &caption);

    QTreeView *tree() const { return m_tree; }
    NavigatorModel *model() const { return m_model; }
    QAction *action(const QString &name) const { return m_actions.value(name); }
    // The menu the selected node offers: popTREE, or popTREEVER on a version.
    QMenu *currentMenu() const;

    // Indexes of the tree as shown (sorted).
    QModelIndex selectedNode() const;
    QModelIndex topNode() const;
    QModelIndex findCategory(const QString &text) const;
    void selectNode(const QModelIndex &node);
    void setMark(const QModelIndex &category, int mark);
    // Re-categorising: moves the named files' nodes and the counts between two files groups.
    void moveFiles(const QModelIndex &fromGroup, const QModelIndex &toGroup, const QStringList &names);

    static QString dropOnRootText();
    static QString dropOnHistoryText();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QAction *addAction(QMenu *menu, const char *name, const QString &caption);
    // The menus and buttons the node offers, decided as soon as the selection moves.
    void treMASTERChanging(const QModelIndex &node);
    // The rested selection: the master list follows when the category changes.
    void treMASTERChange();
    void refresh();
    // A node by its texts below the project (a files group by its place), and back.
    QStringList nodePath(const QModelIndex &node) const;
    QModelIndex nodeAt(const QStringList &path, bool nearest) const;

    WorkViews &m_views;
    QGroupBox *m_group;
    QTreeView *m_tree;
    NavigatorModel *m_model;
    NavigatorSortProxy *m_proxy;
    QMenu *m_popTree;
    QMenu *m_popVersion;
    QToolButton *m_revert;
    QTimer *m_rest;
    QHash<QString, QAction *> m_actions;
    int m_projectCode = -1; // of the tree shown; -1 without one
};

} // namespace orv::gui
