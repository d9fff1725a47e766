/*
 * Supplies the rows, headings and drag data of the two file lists, plus the proxy that orders
 * them. New rows go in through a model reset, during which the base class works out whether any
 * file lies in a folder; that one flag decides the number of columns and how names are shown. The
 * reset then makes the proxy choose its sort column again, since the Folder column may have come
 * or gone. Comparisons go from the proxy to the model's rowLess(), so sorting uses the row records
 * and not the displayed text.
 */
#include "FileListModels.h"

#include <QApplication>
#include <QMimeData>
#include <QStyle>

namespace orv::gui {

namespace {

// A format of the program's own: drags that lack it, such as plain text, are turned down by
// fileListDragSource().
const QString kMime = QStringLiteral("application/x-orvane-files");

QString folderCaption()
{
    return QStringLiteral("Folder");
}

} // namespace

// The payload is lines of text: process number, list name, then one file name per line, as in
// "4711", "lstPRIVATE", "a.txt". fileListDragSource() reads the first two by position, so both
// functions must change together. The returned object has no parent and belongs to the caller.
QMimeData *fileListDragData(const QString &listName, const QStringList &fileNames)
{
    auto *data = new QMimeData;
    const QString payload = QString::number(QCoreApplication::applicationPid()) % QLatin1Char('\n') % listName % QLatin1Char('\n')
        % fileNames.join(QLatin1Char('\n'));
    data->setData(kMime, payload.toUtf8());
    return data;
}

std::optional<QString> fileListDragSource(const QMimeData *data)
{
    if (!data || !data->hasFormat(kMime))
        return std::nullopt;
    const QStringList parts = QString::fromUtf8(data->data(kMime)).split(QLatin1Char('\n'));
    // Another running copy of the program uses the same format but has a different process number,
    // so its rows are refused. The size check comes first because parts.at(1) needs a second line.
    if (parts.size() < 2 || parts.first() != QString::number(QCoreApplication::applicationPid()))
        return std::nullopt;
    return parts.at(1);
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

QStringList FileListModel::mimeTypes() const
{
    return {kMime};
}

QMimeData *FileListModel::mimeData(const QModelIndexList &indexes) const
{
    QStringList names;
    // A selected row arrives as one index per column; taking column 0 alone gives each file once.
    // Two full rows of five columns are ten indexes but two names.
    for (const QModelIndex &i : indexes)
        if (i.isValid() && i.column() == 0)
            names << fileName(i.row());
    return fileListDragData(m_listName, names);
}

QVariant FileListModel::nameData(const QString &fileName, int role) const
{
    if (role == Qt::DisplayRole)
        return m_folders ? archive::baseNameOf(fileName) : fileName;
    if (role == Qt::ToolTipRole && m_folders)
        return fileName;
    return {};
}

void MasterListModel::setRows(QList<flows::MasterRow> rows)
{
    // The lambda tells resetRows() where this row type keeps its name, which it needs to look for
    // folders.
    resetRows(m_rows, std::move(rows), [](const flows::MasterRow &r) { return r.filename; });
}

void MasterListModel::setImages(const QList<QIcon> &images)
{
    m_images = images;
    // Images may arrive before or after the rows. With no rows there is no last index to name, so
    // the signal is left out; otherwise it asks for a repaint of column 0, where the images are.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

bool MasterListModel::rowLess(int a, int b, int column) const
{
    return flows::masterRowLess(m_rows.at(a), m_rows.at(b), column);
}

int MasterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int MasterListModel::columnCount(const QModelIndex &parent) const
{
    // The Folder column is the last one, so its number is also the count of columns without it. A
    // valid parent gives 0 because rows in a table have no children.
    return parent.isValid() ? 0 : showsFolders() ? flows::MasterFolderColumn + 1 : flows::MasterFolderColumn;
}

QVariant MasterListModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are invalid, out of range or from another model, so the row lookup
    // below stays within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const flows::MasterRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return nameData(r.filename, role);
        case 1:
            return r.filesize;
        case 2:
            return r.version;
        case 3:
            return r.lastEdit;
        case 4:
            return r.statusText;
        case flows::MasterFolderColumn:
            return archive::folderOf(r.filename);
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == 0)
            return nameData(r.filename, role);
        break;
    case Qt::DecorationRole:
        // An image number outside the list, as with images not set yet, leaves the cell without a
        // picture.
        if (index.column() == 0 && r.image >= 0 && r.image < m_images.size())
            return m_images.at(r.image);
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((index.column() == 1 || index.column() == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // The size as held in the row, for callers that need the value and not the text of the Size
    // column.
    case SizeRole:
        return r.size;
    }
    return {};
}

QVariant MasterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Indexed by column number, so the order must match the cases in data(), with the folder
    // caption at MasterFolderColumn. columnCount() in the check below hides that caption while no
    // file has a folder.
    static const QStringList captions = {QStringLiteral("Filename"), QStringLiteral("Size"), QStringLiteral("Version"),
                                         QStringLiteral("Last edit"), QStringLiteral("Status"), folderCaption()};
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return captions.at(section);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == 1 || section == 2 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

PrivateListModel::PrivateListModel(QObject *parent)
    : FileListModel(QStringLiteral("lstPRIVATE"), parent)
{
    // Fetched once and shared by all rows. The style belongs to the application object, so a
    // QApplication must exist before this model is made.
    m_image = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
}

void PrivateListModel::setRows(QList<flows::PrivateRow> rows)
{
    resetRows(m_rows, std::move(rows), [](const flows::PrivateRow &r) { return r.name; });
}

bool PrivateListModel::rowLess(int a, int b, int column) const
{
    return flows::privateRowLess(m_rows.at(a), m_rows.at(b), column);
}

int PrivateListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PrivateListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : showsFolders() ? flows::PrivateFolderColumn + 1 : flows::PrivateFolderColumn;
}

QVariant PrivateListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const flows::PrivateRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return nameData(r.name, role);
        case flows::PrivateFolderColumn:
            return archive::folderOf(r.name);
        }
        // Reached by columns other than the name and the folder, which leaves the size.
        return r.sizeText;
    case Qt::DecorationRole:
        if (index.column() == 0)
            return m_image;
        break;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue((index.column() == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case SizeRole:
        return r.size;
    case Qt::ToolTipRole:
        if (!r.refusal.isEmpty())
            return QStringLiteral("Cannot be added: %1.").arg(r.refusal);
        if (index.column() == 0)
            return nameData(r.name, role);
        break;
    }
    return {};
}

QVariant PrivateListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return section == 0 ? QStringLiteral("Filename") : section == 1 ? QStringLiteral("Size") : folderCaption();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == 1 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    return {};
}

FileListSortProxy::FileListSortProxy(FileListModel *source, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_files(source)
{
    // m_files is already set here, as lessThan() needs it once sorting starts. The proxy connects
    // itself to the source's reset in setSourceModel(), so the later connection below runs after
    // the proxy has dropped its old rows. Dynamic sorting has no effect until sort() has been
    // called once.
    setSourceModel(source);
    setDynamicSortFilter(true);
    sort(0, Qt::AscendingOrder);
    connect(source, &QAbstractItemModel::modelReset, this, &FileListSortProxy::applySortColumn);
}

void FileListSortProxy::setSortColumn(int column)
{
    // The wish is kept even when the column is missing. With the folder wanted and a flat project,
    // sortColumn() gives 0; the next reset that brings folders sorts on them again.
    m_wanted = column;
    applySortColumn();
}

void FileListSortProxy::applySortColumn()
{
    sort(m_wanted >= 0 && m_wanted < m_files->columnCount() ? m_wanted : 0, Qt::AscendingOrder);
}

bool FileListSortProxy::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Qt passes source indexes here, not proxy ones, so their rows can go straight to the model.
    return m_files->rowLess(left.row(), right.row(), left.column());
}

} // namespace orv::gui
