#pragma once

#include "flows/NavigatorTree.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <memory>
#include <vector>

namespace orv::gui {

// The navigator's tree: the project (level 0), its categories (1), each category's files group
// (2, holding the number of files), the files (3) and their archived versions (4). Files in folders
// hang below folder nodes (5) of the files group, one per folder on the way, and show their last
// component; a flat project has no folder nodes.
class NavigatorModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Level { ProjectLevel = 0, CategoryLevel = 1, FilesLevel = 2, FileLevel = 3, VersionLevel = 4, FolderLevel = 5 };
    enum Role {
        LevelRole = Qt::UserRole + 1,
        CountRole, // files group: the number of files
        MarkRole, // category: -1 no mark yet, 0 cleared, 1 holds a changed or new file
        VerNoRole, // version: hundredths
        NameRole, // file: its name (path); folder: its path
    };

    explicit NavigatorModel(QObject *parent = nullptr);
    ~NavigatorModel() override;

    // Rebuilds the whole tree; without a tree (no active project) it holds no root.
    void setTree(const flows::NavigatorTree *tree);
    QModelIndex projectIndex() const;
    // The category node with exactly that text, or an invalid index.
    QModelIndex findCategory(const QString &text) const;
    void setMark(const QModelIndex &category, int mark);
    // Re-categorising in place: the groups' counts move by `count`, and the named file nodes of
    // the source group become the last children of the target group.
    void moveFiles(const QModelIndex &fromGroup, const QModelIndex &toGroup, const QStringList &names, int count);
    // A flow changed a file's history: its version nodes become these (hundredths).
    void setFileVersions(const QString &fileName, const QList<int> &versions);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    struct Node;

private:
    Node *node(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *n) const;
    void setGroupCount(Node *group, int count);
    // The file node of that name below a files group, or null.
    Node *findFile(Node *group, const QString &fileName) const;
    // The node a file of that name hangs below in a files group: the group itself, or its folder
    // node, made with the folders on the way when missing (their insertion announced when asked:
    // not inside a reset).
    Node *folderNode(Node *group, const QString &fileName, bool announce);

    std::unique_ptr<Node> m_root; // invisible; holds the project node when there is one
    QList<QIcon> m_images;
};

// Navigator indexes (of the model or of a proxy over it).
int nodeLevel(const QModelIndex &node);
// The category of a node: itself at level 1, the nearest one above below it; invalid at the project.
QModelIndex categoryNode(const QModelIndex &node);
// The files group of a category (its first child), of a files group (itself) or of a folder; for a
// drop target.
QModelIndex dropGroupNode(const QModelIndex &node);
// The files group a node belongs to: a category's first child, a files group itself, the group
// above a folder, file or version.
QModelIndex ownGroupNode(const QModelIndex &node);
// The file name of a file node, or of a version node's file.
QString nodeFileName(const QModelIndex &node);

// Every level in the order of its node texts.
class NavigatorSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit NavigatorSortProxy(NavigatorModel *source, QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

} // namespace orv::gui
