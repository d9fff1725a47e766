/*
 * Shows one file list in two stacked views, a table for details and a list view for the icon
 * styles, over the same sorted model. Both share one selection model, so switching style keeps the
 * selection. Row numbers in this class are those of the sorted proxy, not of the source model. The
 * view neither sorts nor moves files itself: heading clicks, opened rows, context menus and drops
 * go out as signals, and the acceptDrop callback decides which drags are welcome. A model must be
 * set before selectionModel() is of use; place() and restorePlace() are meant to go around a
 * refill.
 */
#include "FileListView.h"

#include "FileListModels.h"

#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QScrollBar>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolTip>

#include <algorithm>

namespace orv::gui {

namespace {

constexpr int kRowHeight = 18;

// A cell whose text the view cuts shows the whole text as its tooltip; a cell shown whole has none.
class CutTextTipDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Takes over tooltip events and leaves other help events to Qt. Returning true marks the event
    // as handled, and a tip left from a neighbouring cell is hidden when this one is shown whole.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index) override
    {
        if (event->type() != QEvent::ToolTip || !index.isValid())
            return QStyledItemDelegate::helpEvent(event, view, option, index);
        const QString text = index.data().toString();
        if (!text.isEmpty() && isCut(option, index))
            QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
        else
            QToolTip::hideText();
        return true;
    }

protected:
    // A wrapped name (large icons) may break anywhere, not only at spaces, which file names seldom
    // have: a zero-width space after each character lets the layout break there.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->features & QStyleOptionViewItem::WrapText))
            return;
        QString breakable;
        breakable.reserve(option->text.size() * 2);
        for (const QChar c : std::as_const(option->text)) {
            breakable += c;
            // A character outside the basic plane takes two units, and a space between them would
            // break it, so none follows the first half. The text at most doubles, which is what
            // was reserved. The model's text is untouched, so tooltips show the plain name.
            if (!c.isHighSurrogate())
                breakable += QChar(0x200B);
        }
        option->text = breakable;
    }

public:
    bool isCut(const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        // sizeHint() measures with the text from initStyleOption(), so wrapped names are measured
        // with their break points. A text needing 140 pixels in a cell 96 wide is cut, and so is
        // one needing more lines than the cell is high.
        const QSize needed = sizeHint(option, index);
        return needed.width() > option.rect.width() || needed.height() > option.rect.height();
    }
};

} // namespace

FileListView::FileListView(const QString &name, QWidget *parent)
    : QStackedWidget(parent)
{
    setObjectName(name);
    m_details = new QTableView(this);
    m_details->setObjectName(name + QStringLiteral("_details"));
    m_details->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_details->setShowGrid(false);
    m_details->setWordWrap(false);
    m_details->setCornerButtonEnabled(false);
    m_details->verticalHeader()->hide();
    // In Fixed mode the rows take the default section size set below, whatever their contents.
    m_details->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_details->verticalHeader()->setMinimumSectionSize(kRowHeight);
    m_details->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_details->horizontalHeader()->setHighlightSections(false);
    m_details->horizontalHeader()->setSortIndicatorShown(true);
    m_details->horizontalHeader()->setSectionsClickable(true);
    m_details->horizontalHeader()->setStretchLastSection(false);
    // A click changes nothing here: the owner answers by sorting the model, and the arrow follows
    // through the connection made in setModel().
    connect(m_details->horizontalHeader(), &QHeaderView::sectionClicked, this, &FileListView::sortRequested);

    m_icons = new QListView(this);
    m_icons->setObjectName(name + QStringLiteral("_icons"));
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setWrapping(true);
    m_icons->setUniformItemSizes(true);

    for (QAbstractItemView *view : {static_cast<QAbstractItemView *>(m_details), static_cast<QAbstractItemView *>(m_icons)})
        prepare(view);
    addWidget(m_icons);
    addWidget(m_details);
    setCurrentWidget(m_details);
}

void FileListView::prepare(QAbstractItemView *view)
{
    // A view does not take ownership of its delegate, so the delegate is made a child of the view.
    view->setItemDelegate(new CutTextTipDelegate(view));
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setDragEnabled(true);
    view->setAcceptDrops(true);
    view->setDragDropMode(QAbstractItemView::DragDrop);
    view->setDefaultDropAction(Qt::CopyAction);
    // A drop is reported by its source list alone, so a mark between rows would suggest a position
    // that has no meaning.
    view->setDropIndicatorShown(false);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drag events reach the viewport, not the view. The filter installed last runs first, so
    // eventFilter() sees them before the view's own handling.
    view->viewport()->installEventFilter(this);
    connect(view, &QAbstractItemView::activated, this, &FileListView::opened);
    // For scroll areas Qt gives this position in viewport coordinates, so the viewport maps it to
    // the screen.
    connect(view, &QWidget::customContextMenuRequested, this,
            [this, view](const QPoint &pos) { emit contextMenuRequested(view->viewport()->mapToGlobal(pos)); });
}

void FileListView::setModel(QSortFilterProxyModel *model)
{
    m_model = model;
    m_details->setModel(model);
    m_icons->setModel(model);
    // Setting a model gives a view a new selection model, so sharing must come after both
    // setModel() calls.
    m_icons->setSelectionModel(m_details->selectionModel());
    m_details->horizontalHeader()->setSortIndicator(model->sortColumn(), Qt::AscendingOrder);
    // Sorting the proxy emits layoutChanged, which moves the arrow to the column really in use;
    // that is the name while a wanted Folder column is missing.
    connect(model, &QSortFilterProxyModel::layoutChanged, this,
            [this] { m_details->horizontalHeader()->setSortIndicator(m_model->sortColumn(), Qt::AscendingOrder); });
}

QItemSelectionModel *FileListView::selectionModel() const
{
    return m_details->selectionModel();
}

QAbstractItemView *FileListView::currentView() const
{
    return m_style == 3 ? static_cast<QAbstractItemView *>(m_details) : static_cast<QAbstractItemView *>(m_icons);
}

void FileListView::setViewStyle(int style)
{
    // Style 3 is the table, 0 the large icons, 1 and 2 small icons running across or down. Values
    // outside the range are pulled in: -1 becomes 0 and 7 becomes 3.
    m_style = qBound(0, style, 3);
    if (m_style == 3) {
        setCurrentWidget(m_details);
        return;
    }
    // The view mode is set first because changing it can reset other properties, such as flow and
    // movement, to that mode's defaults.
    m_icons->setViewMode(m_style == 0 ? QListView::IconMode : QListView::ListMode);
    m_icons->setIconSize(m_style == 0 ? QSize(32, 32) : QSize(16, 16));
    m_icons->setFlow(m_style == 2 ? QListView::TopToBottom : QListView::LeftToRight);
    m_icons->setMovement(QListView::Static);
    // Large icons wrap their names over up to three lines of a fixed grid; the other styles
    // give each entry the width of its own name. Each name is measured on its own: a grid of the
    // first name's size cuts the longer ones.
    const int lines = 3 * m_icons->fontMetrics().lineSpacing();
    const int width = std::max(96, 14 * m_icons->fontMetrics().averageCharWidth());
    // With a line spacing of 15 and an average character width of 7, a cell is 98 wide and 32 + 45
    // + 8 = 85 high; a width of 6 would give 84, so the minimum of 96 applies. An empty size turns
    // the grid off.
    m_icons->setGridSize(m_style == 0 ? QSize(width, 32 + lines + 8) : QSize());
    // Wrapping is also what makes the delegate add its break points.
    m_icons->setWordWrap(m_style == 0);
    m_icons->setUniformItemSizes(false);
    m_icons->setTextElideMode(m_style == 0 ? Qt::ElideMiddle : Qt::ElideRight);
    // Static movement switches dragging off, so it is switched on again after setMovement().
    m_icons->setDragEnabled(true);
    setCurrentWidget(m_icons);
}

void FileListView::setGridLines(bool on)
{
    m_details->setShowGrid(on);
}

QList<int> FileListView::selectedRows() const
{
    QList<int> rows;
    if (!m_model)
        return rows;
    for (const QModelIndex &i : selectionModel()->selectedRows())
        rows << i.row();
    // The selection model lists rows by range, in no promised order; place() relies on the first
    // being the topmost.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Replaces the selection with the rows wanted; none wanted clears it. The row that ends a run is
// asked about twice, so the callback must give the same answer each time.
void FileListView::selectRows(const std::function<bool(int row)> &wanted)
{
    if (!m_model)
        return;
    QItemSelection selection;
    const int columns = m_model->columnCount();
    for (int r = 0; r < m_model->rowCount(); ++r) {
        if (!wanted(r))
            continue;
        // Runs of adjacent rows make one range: thousands of rows select in one go.
        int last = r;
        while (last + 1 < m_model->rowCount() && wanted(last + 1))
            ++last;
        // Rows 2, 3, 4 and 7 become the ranges 2 to 4 and 7 to 7. Ranges span all columns because
        // selectedRows() counts a row only when it is selected in full.
        selection.select(m_model->index(r, 0), m_model->index(last, columns - 1));
        r = last;
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void FileListView::selectAll()
{
    selectRows([](int) { return true; });
}

int FileListView::topRow() const
{
    // Looks just inside the viewport's corner; -1 means no item lies there, as in an empty list.
    const QModelIndex top = currentView()->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : -1;
}

void FileListView::scrollToRow(int row, bool toTop)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    currentView()->scrollTo(m_model->index(row, 0), toTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
}

void FileListView::sizeColumnsOnFirstFill()
{
    // An empty list is passed over without using up the one chance, since its widths would come
    // from the headings alone. Later fills keep the widths as they are.
    if (m_columnsSized || !m_model || m_model->rowCount() == 0)
        return;
    m_columnsSized = true;
    m_details->resizeColumnsToContents();
}

// Remembers rows by name because a refill makes indexes invalid and may change row numbers. The
// scroll values belong to the view in front, so they fit if the style is the same on restoring.
FileListView::Place FileListView::place() const
{
    Place p;
    if (!m_model)
        return p;
    const QList<int> selected = selectedRows();
    for (int r : selected)
        p.selected << m_model->index(r, 0).data().toString();
    if (!selected.isEmpty())
        p.firstSelectedRow = selected.first();
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid())
        p.current = m_model->index(current.row(), 0).data().toString();
    p.horizontal = currentView()->horizontalScrollBar()->value();
    p.vertical = currentView()->verticalScrollBar()->value();
    return p;
}

// False means there was nothing to select, and then selection, current row and scroll position are
// left alone.
bool FileListView::restorePlace(const Place &place)
{
    const int count = m_model ? m_model->rowCount() : 0;
    if (count == 0)
        return false;
    QHash<QString, int> rows;
    for (int r = 0; r < count; ++r)
        rows.insert(m_model->index(r, 0).data().toString(), r);
    QSet<int> wanted;
    for (const QString &name : place.selected)
        if (const auto it = rows.constFind(name); it != rows.cend())
            wanted.insert(*it);
    // With a first selected row of 5 and four rows left, row 3 is chosen.
    if (wanted.isEmpty() && place.firstSelectedRow >= 0)
        wanted.insert(qMin(place.firstSelectedRow, count - 1)); // the files went: the row that took their place
    if (wanted.isEmpty())
        return false;
    selectRows([&](int r) { return wanted.contains(r); });
    int current = rows.value(place.current, -1);
    // The set has no order, so the topmost wanted row is searched for; it cannot be empty at this
    // point.
    if (current < 0)
        current = *std::min_element(wanted.cbegin(), wanted.cend());
    // NoUpdate moves the current row without disturbing the selection just made.
    selectionModel()->setCurrentIndex(m_model->index(current, 0), QItemSelectionModel::NoUpdate);
    QAbstractItemView *view = currentView();
    // Views put off their layout, and a scroll bar limits values to its range, so the layout is
    // forced before the old values are set. Scrolling comes last because changing the current row
    // can scroll too.
    view->doItemsLayout();
    view->horizontalScrollBar()->setValue(place.horizontal);
    view->verticalScrollBar()->setValue(place.vertical);
    return true;
}

bool FileListView::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag enter event derives from the move event, so one cast serves both. Without an
        // acceptDrop callback every drag is refused. Returning true in either case keeps the view
        // from applying its own rules.
        auto *e = static_cast<QDragMoveEvent *>(event);
        const auto source = fileListDragSource(e->mimeData());
        if (source && acceptDrop && acceptDrop(*source))
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *e = static_cast<QDropEvent *>(event);
        const auto source = fileListDragSource(e->mimeData());
        // Asked again on the drop itself, as the answer may have changed since the last move.
        if (!source || !acceptDrop || !acceptDrop(*source)) {
            e->ignore();
            return true;
        }
        e->acceptProposedAction();
        emit dropped(*source);
        return true;
    }
    default:
        return QStackedWidget::eventFilter(watched, event);
    }
}

} // namespace orv::gui
