/*
 * Shows a list of files with their status, keeps a popup of commands in step with the selection
 * and passes the commands on to the ViewCommands of the WorkViews. Rows given to setList go into
 * the model, the proxy orders them and the list shows the proxy, so a row number from the list is
 * mapped back through the proxy before it is used on the model. A selection change recomputes the
 * enabled commands and then calls descriptionFollowUp. Actions are looked up by object name, so
 * the names used while building the menu and in updateCommands must agree.
 */
#include "MasterListWindow.h"

#include "FileListModels.h"
#include "FileListView.h"
#include "ViewCommands.h"
#include "WorkViews.h"
#include "common/GuiInteraction.h"
#include "tools/FindReplacePage.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace orv::gui {

MasterListWindow::MasterListWindow(WorkViews &views, QWidget *parent)
    : QWidget(parent)
    , m_views(views)
{
    setObjectName(QStringLiteral("frmORVANEMasterDir"));
    setWindowTitle(QStringLiteral("Master Directory"));

    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("grpMASTERDIR"));
    m_pages = new QTabWidget(m_group);
    m_pages->setObjectName(QStringLiteral("pgeMASTER"));
    auto *general = new QWidget(m_pages);
    general->setObjectName(QStringLiteral("tabGENERAL"));
    m_find = new FindReplacePage(views, m_pages);
    m_pages->addTab(general, QStringLiteral("Details"));
    m_pages->addTab(m_find, QStringLiteral("Find/Replace in Files"));
    // The find page stays hidden until setList brings rows or showFindPage asks for it.
    m_pages->setTabVisible(1, false);
    // Qt emits this only when the current page really changes, which is why showFindPage calls
    // activate itself when the page is already in front.
    connect(m_pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (m_pages->widget(page) == m_find)
            m_find->activate();
    });

    m_noFiles = new QLabel(QStringLiteral("No file(s) to display for this project/category."), general);
    m_noFiles->setObjectName(QStringLiteral("txtNOFILES"));
    m_list = new FileListView(QStringLiteral("lstMASTER"), general);
    m_model = new MasterListModel(this);
    m_proxy = new FileListSortProxy(m_model, this);
    m_list->setModel(m_proxy);
    // Until the first fill sizes the columns to their content; the last one takes what is left.
    QHeaderView *header = m_list->details()->horizontalHeader();
    // One width per column, in column order; the header has sections to resize only after setModel
    // above.
    const int widths[] = {160, 64, 50, 64, 128};
    for (int c = 0; c < 5; ++c)
        header->resizeSection(c, widths[c]);
    header->setStretchLastSection(true);

    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(m_noFiles);
    generalLayout->addWidget(m_list, 1);
    auto *groupLayout = new QVBoxLayout(m_group);
    groupLayout->addWidget(m_pages);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_group);

    // The lambdas below capture this reference, so they use the ViewCommands object itself and it
    // has to outlive the popup's actions.
    ViewCommands &c = m_views.commands();
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popMASTER"));
    QMenu *select = m_popup->addMenu(QStringLiteral("Select"));
    select->setObjectName(QStringLiteral("mniSELECT"));
    select->menuAction()->setObjectName(QStringLiteral("mniSELECT"));
    // Submenus don't go through addAction, so their actions are registered by hand; updateCommands
    // needs this for mniSENDTO, which it enables by name.
    m_actions.insert(QStringLiteral("mniSELECT"), select->menuAction());
    const struct
    {
        const char *name;
        const char *caption;
        flows::SelectBy item;
    } selectItems[] = {{"mniSELALL", "All", flows::SelectBy::All},
                       {"mniSELAVAILABLE", "Available", flows::SelectBy::Available},
                       {"mniSELCHANGED", "Changed/New", flows::SelectBy::ChangedNew},
                       {"mniSELCHKY", "Checked Out By You", flows::SelectBy::CheckedOutByYou},
                       {"mniSELCHKX", "Checked Out By X", flows::SelectBy::CheckedOutByOther}};
    for (const auto &s : selectItems) {
        QAction *a = addAction(select, s.name, QString::fromLatin1(s.caption),
                               s.item == flows::SelectBy::All ? QKeySequence(QKeySequence::SelectAll) : QKeySequence());
        a->setData(int(s.item));
        // The item is copied into the lambda because s is gone once the loop ends, long before the
        // action is triggered.
        connect(a, &QAction::triggered, this, [this, item = s.item] { selectByStatus(item); });
        if (s.item == flows::SelectBy::All)
            select->addSeparator();
    }
    m_popup->addSeparator();
    connect(addAction(m_popup, "mniREFRESH", QStringLiteral("&Refresh")), &QAction::triggered, this,
            [this] { m_views.refreshMasterListOnSelection(); });
    m_popup->addSeparator();
    connect(addAction(m_popup, "mniCHECKIN", QStringLiteral("Check &In")), &QAction::triggered, this, [&c] { c.checkIn(); });
    connect(addAction(m_popup, "mniCHECKOUT", QStringLiteral("Check O&ut")), &QAction::triggered, this, [&c] { c.checkOut(); });
    addAction(m_popup, "mniREQUEST", QStringLiteral("Re&quest"))->setEnabled(false);
    connect(addAction(m_popup, "mniRELEASE", QStringLiteral("Re&lease Check-Out")), &QAction::triggered, this, [&c] { c.release(); });
    connect(addAction(m_popup, "mniGET", QStringLiteral("&Get")), &QAction::triggered, this, [&c] { c.get(); });
    connect(addAction(m_popup, "mniREVERT", QStringLiteral("Re&vert")), &QAction::triggered, this, [&c] { c.revert(); });
    connect(addAction(m_popup, "mniREMOVE", QStringLiteral("R&emove"), QKeySequence(Qt::Key_Delete)), &QAction::triggered, this,
            [&c] { c.remove(); });
    m_popup->addSeparator();
    connect(addAction(m_popup, "mniOPEN", QStringLiteral("&Open")), &QAction::triggered, this, [&c] { c.openMaster(); });
    QMenu *sendTo = m_popup->addMenu(QStringLiteral("Send To"));
    sendTo->setObjectName(QStringLiteral("mniSENDTO"));
    sendTo->menuAction()->setObjectName(QStringLiteral("mniSENDTO"));
    m_actions.insert(QStringLiteral("mniSENDTO"), sendTo->menuAction());
    connect(addAction(sendTo, "mniMAIL", QStringLiteral("Mail Recipient")), &QAction::triggered, this, [&c] { c.mailTo(); });
    connect(addAction(sendTo, "mniNOTEPAD", QStringLiteral("Text Editor")), &QAction::triggered, this, [&c] { c.editorTo(); });
    connect(addAction(sendTo, "mniDESKTOP", QStringLiteral("Desktop")), &QAction::triggered, this, [&c] { c.desktopTo(); });
    connect(addAction(m_popup, "mniPROP", QStringLiteral("&Properties")), &QAction::triggered, this, [&c] { c.properties(); });

    // Connected after setModel, because a Qt item view gets a new selection model with each model
    // and a connection to the old one would stay silent.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MasterListWindow::selectionChanged);
    connect(m_list, &FileListView::contextMenuRequested, this, [this](const QPoint &pos) {
        // The rule depends on the session's user as well as on the selection, so it is run again
        // right before the menu opens.
        updateCommands();
        m_popup->popup(pos);
    });
    connect(m_list, &FileListView::opened, this, [&c] { c.openMaster(); });
    connect(m_list, &FileListView::sortRequested, this, &MasterListWindow::setSortColumn);
    // Rows of the private list add their files to the project.
    m_list->acceptDrop = [](const QString &source) { return source == QLatin1String("lstPRIVATE"); };
    connect(m_list, &FileListView::dropped, this, [&c] { c.add(); });
    // Gives the actions their state for an empty selection; it looks up each name, so it has to
    // come after the whole menu is built.
    updateCommands();
}

// Makes a menu entry and registers it under its name. With a shortcut the action also goes to the
// list, so m_list must exist before the first call.
QAction *MasterListWindow::addAction(QMenu *menu, const char *name, const QString &caption, const QKeySequence &shortcut)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        // The focus sits in one of the views inside the list, not on the list itself, so the
        // children have to count too. Delete pressed elsewhere in the window does not trigger
        // Remove.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        m_list->addAction(a); // the key works while the list has the focus
    }
    // A second action with the same name would replace the first in the hash and leave it out of
    // reach of updateCommands.
    m_actions.insert(a->objectName(), a);
    return a;
}

void MasterListWindow::setList(const flows::MasterList &list)
{
    // The same list rebuilt keeps the user's place; another category starts at its first row.
    const bool sameList = m_filled && list.caption == m_data.caption;
    // Both the place and the top row are read while the old rows are still in the model; after
    // setRows they would describe the new list.
    const FileListView::Place place = m_list->place();
    const int top = m_list->topRow();
    m_data = list;
    // Only this copy loses its rows; the caller's list keeps them and is still read below.
    // listedRows relies on m_data having none.
    m_data.rows.clear();
    m_filled = true;
    m_group->setTitle(list.caption);
    m_model->setRows(list.rows);
    const bool any = !list.rows.isEmpty();
    if (any) {
        if (!sameList || !m_list->restorePlace(place)) {
            m_list->selectRows([](int r) { return r == 0; });
            // Makes the first row current for the keyboard without touching the selection just
            // made. Row 0 here is the first in sorted order, not the first in list.rows.
            m_list->selectionModel()->setCurrentIndex(m_proxy->index(0, 0), QItemSelectionModel::NoUpdate);
            if (top >= 0)
                m_list->scrollToRow(top, true);
        }
        m_list->sizeColumnsOnFirstFill();
        m_actions.value(QStringLiteral("mniPROP"))->setEnabled(true);
        m_pages->setTabVisible(1, true);
    }
    m_noFiles->setVisible(!any);
    // Runs even if no selection change was signalled, as may happen with an empty list, so that no
    // command stays enabled for files that are gone.
    updateCommands();
}

void MasterListWindow::showFindPage()
{
    // Shown before it is made current, since it may still be hidden when no list with rows has
    // come yet.
    m_pages->setTabVisible(1, true);
    if (m_pages->currentWidget() == m_find)
        m_find->activate();
    else
        m_pages->setCurrentWidget(m_find);
}

void MasterListWindow::setImages(const QList<QIcon> &images)
{
    m_model->setImages(images);
}

void MasterListWindow::setHint(const QString &hint)
{
    m_list->setStatusTip(hint);
}

// Walks the selected rows in the order shown and translates each to a model row. With another sort
// order, shown row 0 may well be model row 7.
QStringList MasterListWindow::selectedNames() const
{
    QStringList names;
    for (int r : m_list->selectedRows())
        names << m_model->fileName(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
    return names;
}

// Gives the two fields the command rules work on, in the same order as selectedNames, so entry i
// belongs to name i while the selection stays the same.
QList<flows::MasterEntry> MasterListWindow::selectedEntries() const
{
    QList<flows::MasterEntry> entries;
    for (int r : m_list->selectedRows()) {
        const flows::MasterRow &row = m_model->row(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
        entries.append({row.statusText, row.lastEdit});
    }
    return entries;
}

std::optional<flows::MasterRow> MasterListWindow::row(const QString &fileName) const
{
    // Searches the model directly, so the sort order plays no part. The name must match exactly,
    // including case, and the first match is returned as a copy.
    for (const auto &r : m_model->rows())
        if (r.filename == fileName)
            return r;
    return std::nullopt;
}

// Starts from the caption and other data of the last refresh and appends the rows in their present
// sort order, which can differ from the order setList received.
flows::MasterList MasterListWindow::listedRows() const
{
    flows::MasterList list = m_data;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        list.rows.append(m_model->row(m_proxy->mapToSource(m_proxy->index(r, 0)).row()));
    return list;
}

void MasterListWindow::updateCommands()
{
    // Kept in a member so that commands() can hand out the same decision that the menu shows.
    m_commands = flows::masterCommands(selectedEntries(), m_views.session().currentUser());
    const struct
    {
        const char *name;
        bool on;
    } states[] = {{"mniCHECKIN", m_commands.checkIn}, {"mniCHECKOUT", m_commands.checkOut}, {"mniGET", m_commands.get},
                  {"mniREMOVE", m_commands.remove},   {"mniREVERT", m_commands.revert},     {"mniOPEN", m_commands.open},
                  {"mniSENDTO", m_commands.sendTo},   {"mniPROP", m_commands.properties},   {"mniREQUEST", m_commands.request}};
    // The lookup result is used unchecked, so each name in the table must have been registered in
    // the constructor.
    for (const auto &s : states)
        m_actions.value(QString::fromLatin1(s.name))->setEnabled(s.on);

    // The administrator frees files held by anyone.
    const QString user = m_views.session().currentUser();
    // One held file is enough: with three files selected and one of them checked out by somebody
    // else, Release becomes enabled. An empty selection leaves it false.
    bool anyHeld = false;
    for (const auto &e : selectedEntries())
        anyHeld = anyHeld || flows::selectedBy(flows::SelectBy::CheckedOutByYou, e, user)
            || flows::selectedBy(flows::SelectBy::CheckedOutByOther, e, user);
    QAction *release = m_actions.value(QStringLiteral("mniRELEASE"));
    release->setVisible(user == db::administratorInits());
    release->setEnabled(anyHeld);
}

// Replaces the selection with the rows that match the item. The inner block ends the busy cursor
// before the commands and the description are brought up to date.
void MasterListWindow::selectByStatus(flows::SelectBy item)
{
    {
        BusyCursor busy;
        m_selecting = true;
        const QString user = m_views.session().currentUser();
        // m_selecting is set around this call so that selectionChanged returns at once; the two
        // steps it would have taken follow once, after the block.
        m_list->selectRows([&](int r) {
            const flows::MasterRow &row = m_model->row(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
            return flows::selectedBy(item, {row.statusText, row.lastEdit}, user);
        });
        m_selecting = false;
    }
    updateCommands();
    m_views.descriptionFollowUp();
}

// Leaves an existing selection alone. Otherwise it takes the current row, and without one the top
// visible row; a topRow of -1 means there is nothing to select.
void MasterListWindow::selectFirstIfNone()
{
    if (!m_list->selectedRows().isEmpty())
        return;
    // This index belongs to the proxy, so its row can go to selectRows without mapping.
    const QModelIndex current = m_list->selectionModel()->currentIndex();
    const int row = current.isValid() ? current.row() : m_list->topRow();
    if (row >= 0)
        m_list->selectRows([row](int r) { return r == row; });
}

int MasterListWindow::sortColumn() const
{
    return m_proxy->sortColumn();
}

void MasterListWindow::setSortColumn(int column)
{
    m_proxy->setSortColumn(column);
}

void MasterListWindow::selectionChanged()
{
    if (m_selecting)
        return;
    // Decided on every change, so that keys and drops never act on an older selection's rule.
    updateCommands();
    m_views.descriptionFollowUp();
}

void MasterListWindow::closeEvent(QCloseEvent *event)
{
    event->ignore(); // lives as long as the main window
}

} // namespace orv::gui
