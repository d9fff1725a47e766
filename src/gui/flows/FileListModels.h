#pragma once

#include "archive/FileNames.h"
#include "flows/MasterList.h"
#include "flows/PrivateList.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <optional>

namespace orv::gui {

// Rows dragged out of a file list carry the list's name ("lstMASTER", "lstPRIVATE") and the
// program's process, so that a drop knows which list of this program the rows came from.
QMimeData *fileListDragData(const QString &listName, const QStringList &fileNames);
std::optional<QString> fileListDragSource(const QMimeData *data);

// A file list: one row per file, its name in column 0, dragged as the list's rows.
class FileListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Role { SizeRole = Qt::UserRole + 1 };

    FileListModel(QString listName, QObject *parent)
        : QAbstractTableModel(parent)
        , m_listName(std::move(listName))
    { }

    virtual QString fileName(int row) const = 0;
    // Whether the rows hold files in folders: column 0 then shows names without their folders and
    // a Folder column follows the others.
    bool showsFolders() const { return m_folders; }
    // The list's sort order on a column.
    virtual bool rowLess(int a, int b, int column) const = 0;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;

protected:
    // Column 0's text and tooltip for a file: without its folder when folders are shown.
    QVariant nameData(const QString &fileName, int role) const;
    // Resets the model to new rows, noting whether any lies in a folder.
    template<typename Rows, typename Name>
    void resetRows(Rows &held, Rows rows, Name name)
    {
        beginResetModel();
        held = std::move(rows);
        m_folders = std::any_of(held.cbegin(), held.cend(), [&](const auto &r) { return !archive::folderOf(name(r)).isEmpty(); });
        endResetModel();
    }
    // A drop never takes rows away from the list they came from.
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

private:
    QString m_listName;
    bool m_folders = false;
};

// The master list: file name, size, version, last edit and status, with the status image; the
// folder last when the project has files in folders.
class MasterListModel : public FileListModel
{
    Q_OBJECT
public:
    explicit MasterListModel(QObject *parent = nullptr)
        : FileListModel(QStringLiteral("lstMASTER"), parent)
    { }

    void setRows(QList<flows::MasterRow> rows);
    // The four status images, by image number.
    void setImages(const QList<QIcon> &images);
    const flows::MasterRow &row(int r) const { return m_rows.at(r); }
    const QList<flows::MasterRow> &rows() const { return m_rows; }

    QString fileName(int row) const override { return m_rows.at(row).filename; }
    bool rowLess(int a, int b, int column) const override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<flows::MasterRow> m_rows;
    QList<QIcon> m_images;
};

// The private list: file name and size, with one image for every file; the folder last when files
// in folders are listed.
class PrivateListModel : public FileListModel
{
    Q_OBJECT
public:
    explicit PrivateListModel(QObject *parent = nullptr);

    void setRows(QList<flows::PrivateRow> rows);
    const flows::PrivateRow &row(int r) const { return m_rows.at(r); }

    QString fileName(int row) const override { return m_rows.at(row).name; }
    bool rowLess(int a, int b, int column) const override;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<flows::PrivateRow> m_rows;
    QIcon m_image;
};

// Keeps a file list in the order of its sort column, always ascending; rows with equal keys keep
// the order they were added in. A sort column the rows do not have (the folder of a flat project)
// sorts on the name until they have it again.
class FileListSortProxy : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit FileListSortProxy(FileListModel *source, QObject *parent = nullptr);

    // Sorts on the column (ascending, whatever the order before); sortColumn() tells which.
    void setSortColumn(int column);
    // Sorts on the column asked for, or on the name while the rows lack it.
    void applySortColumn();
    FileListModel *files() const { return m_files; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;

private:
    FileListModel *m_files;
    int m_wanted = 0;
};

} // namespace orv::gui
