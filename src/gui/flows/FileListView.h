#pragma once

#include <QStackedWidget>
#include <functional>

class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QSortFilterProxyModel;
class QTableView;

namespace orv::gui {

// A file list in the four view styles of the View menu: large icons, small icons and list (an
// icon view) and details (a report with columns, grid lines on demand). Both views share one
// model and one selection. Rows drag out as the model's rows; drops are offered to acceptDrop.
class FileListView : public QStackedWidget
{
    Q_OBJECT
public:
    explicit FileListView(const QString &name, QWidget *parent = nullptr);

    void setModel(QSortFilterProxyModel *model);
    QSortFilterProxyModel *model() const { return m_model; }
    QItemSelectionModel *selectionModel() const;
    QTableView *details() const { return m_details; }
    QListView *icons() const { return m_icons; }
    QAbstractItemView *currentView() const;

    // 0 large icons, 1 small icons, 2 list, 3 details.
    void setViewStyle(int style);
    int viewStyle() const { return m_style; }
    void setGridLines(bool on);

    // The selected rows of the model in list order.
    QList<int> selectedRows() const;
    // Selects exactly the rows for which wanted is true, with one selection change.
    void selectRows(const std::function<bool(int row)> &wanted);
    void selectAll();
    // The row at the top of the visible part, or -1.
    int topRow() const;
    void scrollToRow(int row, bool toTop);

    // Where the user is in the list: the selected files, the current one and its row, the
    // scroll position. Taken before a refresh and put back after it.
    struct Place
    {
        QStringList selected;
        QString current;
        int firstSelectedRow = -1;
        int horizontal = 0;
        int vertical = 0;
    };
    Place place() const;
    // Selects the place's files still listed (else the row that took the first one's place), makes its current file current again and
    // scrolls back; false when the place has nothing to select in the list as it is now.
    bool restorePlace(const Place &place);

    // The first time the list holds rows, its columns take the width of their content.
    void sizeColumnsOnFirstFill();

    // Whether a drop of rows dragged out of the named list is taken.
    std::function<bool(const QString &sourceList)> acceptDrop;

signals:
    void dropped(const QString &sourceList);
    // Enter or a double click on an entry.
    void opened();
    void sortRequested(int column);
    void contextMenuRequested(const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepare(QAbstractItemView *view);

    QTableView *m_details;
    QListView *m_icons;
    QSortFilterProxyModel *m_model = nullptr;
    int m_style = 3;
    bool m_columnsSized = false;
};

} // namespace orv::gui
