/*
 * Holds a project's categories, files and versions as a tree of nodes and offers it to Qt views as
 * a model with one column. setTree rebuilds it inside a model reset, while moveFiles and
 * setFileVersions change it in place and announce the rows they insert, move or remove. A valid
 * index carries a pointer to its node: node reads it back and indexOf makes an index from a node.
 * The free functions read levels and names through data roles, so they also accept indexes of
 * NavigatorSortProxy, which orders folders before files.
 */
#include "NavigatorModel.h"

#include "archive/FileNames.h"
#include "db/Schema.h"
#include "flows/FileStatus.h"

#include <QApplication>
#include <QFont>
#include <QStyle>

namespace orv::gui {

// A node owns its children and points back to its parent without owning it. Children live on the
// heap, so their addresses, which indexes carry, stay the same when the vector grows or shifts.
struct NavigatorModel::Node
{
    // Stays -1 only for the invisible root; the other nodes get a Level value from add.
    int level = -1;
    QString text;
    QString name; // file: its name; folder: its path
    // Set for a files group. It counts files, not children: three files in one folder give a count
    // of 3 but a single child.
    int count = 0;
    int mark = -1;
    int verNo = 0;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    // Appends without telling the model, so callers work inside a reset or between the begin and
    // end calls for inserted rows.
    Node *add(int lvl, QString txt)
    {
        auto n = std::make_unique<Node>();
        n->level = lvl;
        n->text = std::move(txt);
        n->parent = this;
        children.push_back(std::move(n));
        return children.back().get();
    }
    // Compares the level too, because a folder and a file in the same place could show the same
    // text.
    Node *child(int lvl, const QString &txt) const
    {
        for (const auto &c : children)
            if (c->level == lvl && c->text == txt)
                return c.get();
        return nullptr;
    }
    // Searches the parent's children each time, so the row is right after moves and removals, at a
    // cost that grows with the number of siblings.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return 0;
    }
};

NavigatorModel::NavigatorModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{
    QStyle *style = QApplication::style();
    const QIcon closed = style->standardIcon(QStyle::SP_DirClosedIcon);
    const QIcon open = style->standardIcon(QStyle::SP_DirOpenIcon);
    QIcon category;
    // Puts the open folder into the same icon under the Selected mode, so the view switches
    // pictures by itself and data needs no knowledge of the selection.
    for (const QSize &size : closed.availableSizes()) {
        category.addPixmap(closed.pixmap(size), QIcon::Normal);
        category.addPixmap(open.pixmap(size), QIcon::Selected);
    }
    // By level: project, category (open when selected), files group, file, archived version, folder.
    m_images = {style->standardIcon(QStyle::SP_DriveNetIcon), category, style->standardIcon(QStyle::SP_FileDialogListView),
                style->standardIcon(QStyle::SP_FileIcon), style->standardIcon(QStyle::SP_FileDialogInfoView),
                style->standardIcon(QStyle::SP_DirIcon)};
}

// Defined here because Node is incomplete in the header and unique_ptr needs the full type to
// delete it.
NavigatorModel::~NavigatorModel() = default;

void NavigatorModel::setTree(const flows::NavigatorTree *tree)
{
    // Replacing the root frees the old nodes, so indexes held from before would point to freed
    // memory; the reset tells views and proxies to drop them.
    beginResetModel();
    m_root = std::make_unique<Node>();
    if (tree) {
        Node *project = m_root->add(ProjectLevel, tree->projectDescription);
        for (const auto &c : tree->categories) {
            Node *cat = project->add(CategoryLevel, c.description);
            Node *group = cat->add(FilesLevel, QString());
            group->count = int(c.files.size());
            group->text = flows::filesGroupText(group->count);
            for (const auto &f : c.files) {
                // For "docs/a/x.txt" this finds or makes the folders "docs" and "a" and hangs a
                // file node below them. Nothing is announced, as the reset already covers it.
                Node *file = folderNode(group, f.name, false)->add(FileLevel, archive::baseNameOf(f.name));
                file->name = f.name;
                for (int v : f.versions)
                    file->add(VersionLevel, db::formatVerNo(v))->verNo = v;
            }
        }
    }
    endResetModel();
}

QModelIndex NavigatorModel::projectIndex() const
{
    return m_root->children.empty() ? QModelIndex() : index(0, 0);
}

QModelIndex NavigatorModel::findCategory(const QString &text) const
{
    // Without a project the root has no children, and front() on an empty vector is undefined.
    if (m_root->children.empty())
        return {};
    for (const auto &c : m_root->children.front()->children)
        if (c->text == text)
            return indexOf(c.get());
    return {};
}

void NavigatorModel::setMark(const QModelIndex &category, int mark)
{
    // An invalid index, a node that is not a category or an unchanged mark ends here, so views
    // repaint only for a real change.
    Node *n = node(category);
    if (!n || n->level != CategoryLevel || n->mark == mark)
        return;
    n->mark = mark;
    // FontRole is included because a mark of 1 makes the category bold.
    emit dataChanged(category, category, {MarkRole, Qt::FontRole});
}

void NavigatorModel::setGroupCount(Node *group, int count)
{
    group->count = count;
    group->text = flows::filesGroupText(count);
    const QModelIndex i = indexOf(group);
    emit dataChanged(i, i, {Qt::DisplayRole, CountRole});
}

void NavigatorModel::moveFiles(const QModelIndex &fromGroup, const QModelIndex &toGroup, const QStringList &names, int count)
{
    Node *from = node(fromGroup);
    Node *to = node(toGroup);
    // Besides guarding the levels, this rules out a move within one group, so the source and
    // target parents below always differ.
    if (!from || !to || from == to || from->level != FilesLevel || to->level != FilesLevel)
        return;
    // The counts move by the number passed in, not by the nodes found: with 12 files in the
    // source, 5 in the target and a count of 2, they become 10 and 7.
    setGroupCount(to, to->count + count);
    setGroupCount(from, from->count - count);
    for (const QString &name : names) {
        Node *file = findFile(from, name);
        if (!file)
            continue;
        Node *source = file->parent;
        // Missing folders are made before the move begins, since their own insert announcements
        // must not be nested inside beginMoveRows.
        Node *target = folderNode(to, name, true);
        const int row = file->row();
        // The row equal to the child count means behind the last child. The call comes before the
        // vectors change, as Qt expects.
        beginMoveRows(indexOf(source), row, row, indexOf(target), int(target->children.size()));
        std::unique_ptr<Node> moved = std::move(source->children[size_t(row)]);
        source->children.erase(source->children.begin() + row);
        // Set before endMoveRows, because views may then ask for the parent, which is found
        // through this pointer.
        moved->parent = target;
        target->children.push_back(std::move(moved));
        endMoveRows();
        // Folders the move emptied go with it.
        while (source != from && source->children.empty()) {
            // Kept before the erase below destroys source. If "a/b/x" was the only file, "b" goes
            // first, then "a", and the loop stops at the group.
            Node *above = source->parent;
            const int at = source->row();
            beginRemoveRows(indexOf(above), at, at);
            above->children.erase(above->children.begin() + at);
            endRemoveRows();
            source = above;
        }
    }
}

// Follows the folder parts one by one and then looks for the file. "a/b/x" passes "a" and "b"; a
// missing folder makes the result null, and a name without a slash is sought directly in the
// group.
NavigatorModel::Node *NavigatorModel::findFile(Node *group, const QString &fileName) const
{
    Node *at = group;
    const QStringList parts = fileName.split(QLatin1Char('/'));
    for (qsizetype i = 0; at && i + 1 < parts.size(); ++i)
        at = at->child(FolderLevel, parts.at(i));
    return at ? at->child(FileLevel, parts.last()) : nullptr;
}

NavigatorModel::Node *NavigatorModel::folderNode(Node *group, const QString &fileName, bool announce)
{
    if (!fileName.contains(QLatin1Char('/')))
        return group; // a flat project's every file
    Node *at = group;
    const QStringList parts = fileName.split(QLatin1Char('/'));
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        Node *next = at->child(FolderLevel, parts.at(i));
        if (!next) {
            // A new folder is appended, so its row is the present child count, taken before add
            // changes it.
            const int row = int(at->children.size());
            if (announce)
                beginInsertRows(indexOf(at), row, row);
            next = at->add(FolderLevel, parts.at(i));
            // The path up to and including this folder: for "a/b/x" the second folder shows "b"
            // but is named "a/b".
            next->name = QStringList(parts.mid(0, i + 1)).join(QLatin1Char('/'));
            if (announce)
                endInsertRows();
        }
        at = next;
    }
    return at;
}

// Replaces the version nodes of the first file node found under that name and then stops; an
// unknown name changes nothing.
void NavigatorModel::setFileVersions(const QString &fileName, const QList<int> &versions)
{
    if (m_root->children.empty())
        return;
    for (const auto &cat : m_root->children.front()->children)
        for (const auto &group : cat->children) {
            Node *file = findFile(group.get(), fileName);
            if (!file)
                continue;
            const QModelIndex at = indexOf(file);
            // Removal and insertion are each skipped when there is nothing to do, because a row
            // range ending at -1 is not valid for Qt. Three old versions are removed as rows 0 to
            // 2.
            if (!file->children.empty()) {
                beginRemoveRows(at, 0, int(file->children.size()) - 1);
                file->children.clear();
                endRemoveRows();
            }
            if (!versions.isEmpty()) {
                beginInsertRows(at, 0, int(versions.size()) - 1);
                for (int v : versions)
                    file->add(VersionLevel, db::formatVerNo(v))->verNo = v;
                endInsertRows();
            }
            return;
        }
}

// Works only for indexes of this model. A proxy's index carries a different internal pointer and
// has to be mapped to the source first.
NavigatorModel::Node *NavigatorModel::node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

// The root becomes the invalid index, which is how Qt names the invisible top, so the project node
// has no parent for a view.
QModelIndex NavigatorModel::indexOf(const Node *n) const
{
    if (!n || n == m_root.get())
        return {};
    return createIndex(n->row(), 0, const_cast<Node *>(n));
}

QModelIndex NavigatorModel::index(int row, int column, const QModelIndex &parent) const
{
    // Requests outside the tree get an invalid index instead of reading past the children.
    if (column != 0 || row < 0)
        return {};
    const Node *p = parent.isValid() ? node(parent) : m_root.get();
    if (!p || row >= int(p->children.size()))
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex NavigatorModel::parent(const QModelIndex &child) const
{
    const Node *n = node(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int NavigatorModel::rowCount(const QModelIndex &parent) const
{
    // Only the first column has children, as Qt's tree models do by convention.
    if (parent.column() > 0)
        return 0;
    const Node *p = parent.isValid() ? node(parent) : m_root.get();
    return p ? int(p->children.size()) : 0;
}

int NavigatorModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant NavigatorModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes and those of another model before the internal pointer is used.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Node *n = node(index);
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case Qt::DecorationRole:
        // The level is the position in m_images, so the icons listed in the constructor must keep
        // the order of the Level values.
        return m_images.value(n->level);
    case Qt::FontRole:
        if (n->level == CategoryLevel && n->mark == 1) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        break;
    case LevelRole:
        return n->level;
    case CountRole:
        if (n->level == FilesLevel)
            return n->count;
        break;
    case MarkRole:
        if (n->level == CategoryLevel)
            return n->mark;
        break;
    case VerNoRole:
        if (n->level == VersionLevel)
            return n->verNo;
        break;
    case NameRole:
        if (n->level == FileLevel || n->level == FolderLevel)
            return n->name;
        break;
    }
    return {};
}

Qt::ItemFlags NavigatorModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Lets views skip asking for children below a version, which is always a leaf.
    if (node(index)->level == VersionLevel)
        f |= Qt::ItemNeverHasChildren;
    return f;
}

int nodeLevel(const QModelIndex &node)
{
    return node.isValid() ? node.data(NavigatorModel::LevelRole).toInt() : -1;
}

QModelIndex categoryNode(const QModelIndex &node)
{
    QModelIndex n = node;
    // Climbs while the level is above 1. Levels are kinds, not depths: a file (3) may sit in a
    // folder (5) within the group (2), and all of them are above 1. The project (0) ends the loop
    // and gives an invalid index.
    while (n.isValid() && nodeLevel(n) > NavigatorModel::CategoryLevel)
        n = n.parent();
    return nodeLevel(n) == NavigatorModel::CategoryLevel ? n : QModelIndex();
}

// Accepts fewer nodes than ownGroupNode: files, versions and the project are no drop targets, even
// though a file does belong to a group.
QModelIndex dropGroupNode(const QModelIndex &node)
{
    switch (nodeLevel(node)) {
    case NavigatorModel::CategoryLevel:
    case NavigatorModel::FilesLevel:
    case NavigatorModel::FolderLevel:
        return ownGroupNode(node);
    default:
        return {};
    }
}

QModelIndex ownGroupNode(const QModelIndex &node)
{
    switch (nodeLevel(node)) {
    case -1:
    case NavigatorModel::ProjectLevel:
        return {};
    case NavigatorModel::CategoryLevel:
        // Asked of the node's own model, so a proxy index gives a proxy index. A category has the
        // files group as its single child, so row 0 is right in any sort order.
        return node.model()->index(0, 0, node);
    default:
        QModelIndex n = node;
        while (n.isValid() && nodeLevel(n) != NavigatorModel::FilesLevel)
            n = n.parent();
        return n;
    }
}

QString nodeFileName(const QModelIndex &node)
{
    switch (nodeLevel(node)) {
    case NavigatorModel::FileLevel:
        return node.data(NavigatorModel::NameRole).toString();
    case NavigatorModel::VersionLevel:
        return node.parent().data(NavigatorModel::NameRole).toString();
    default:
        return {};
    }
}

NavigatorSortProxy::NavigatorSortProxy(NavigatorModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
{
    setSourceModel(source);
    // Nodes that the source appends at the end, as moveFiles does, are sorted into place without
    // another call to sort.
    setDynamicSortFilter(true);
    // Until sort is called once, a proxy keeps the source order and lessThan is not used.
    sort(0, Qt::AscendingOrder);
}

bool NavigatorSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // A folder's nodes come before the files beside them.
    const bool leftFolder = nodeLevel(left) == NavigatorModel::FolderLevel;
    // When just one side is a folder, that side comes first whatever the texts are; two folders or
    // two other nodes are compared by text.
    if (leftFolder != (nodeLevel(right) == NavigatorModel::FolderLevel))
        return leftFolder;
    return flows::treeTextLess(left.data().toString(), right.data().toString());
}

} // namespace orv::gui
