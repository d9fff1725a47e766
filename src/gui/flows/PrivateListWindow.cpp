/*
 * Shows the rows of a flows::PrivateList in a sortable list and passes the user's choices on to
 * WorkViews and ViewCommands. Data comes in through setList, which fills the model; the view reads
 * it through a sorting proxy, so view rows must be mapped back before the model is asked for a
 * name. The Add button and three of the menu actions follow the selection, and selectionChanged is
 * the one place that sets them. A second tab holds the CleanUpPage.
 */
#include "PrivateListWindow.h"

#include "FileListModels.h"
#include "FileListView.h"
#include "KeptToolBar.h"
#include "MasterListWindow.h"
#include "ViewCommands.h"
#include "WorkViews.h"
#include "common/GuiInteraction.h"
#include "tools/CleanUpPage.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::gui {

PrivateListWindow::PrivateListWindow(WorkViews &views, QWidget *parent)
    : QWidget(parent)
    , m_views(views)
{
    setObjectName(QStringLiteral("frmORVANEPrivateDir"));
    setWindowTitle(QStringLiteral("Private Directory"));

    m_group = new QGroupBox(QStringLiteral("Private Path"), this);
    m_group->setObjectName(QStringLiteral("grpLOCALDIR"));
    auto *pages = new QTabWidget(m_group);
    pages->setObjectName(QStringLiteral("pgePRIVATE"));
    // The page is a tool bar host, so that its tool bar docks at the bottom of the page.
    auto *general = new QMainWindow(pages);
    general->setObjectName(QStringLiteral("tabGENERAL"));
    // Clears the window flag that QMainWindow sets for itself, so that it stays a page inside the
    // tab widget.
    general->setWindowFlags(Qt::Widget);
    m_tools = new CleanUpPage(views, pages);
    pages->addTab(general, QStringLiteral("Details"));
    pages->addTab(m_tools, QStringLiteral("Tools"));
    // The Tools page brings its field states up to date each time it comes to the front, as they
    // are not followed from here while it is hidden.
    connect(pages, &QTabWidget::currentChanged, this, [this, pages](int page) {
        if (pages->widget(page) == m_tools)
            m_tools->applyFieldStates();
    });

    m_list = new FileListView(QStringLiteral("lstPRIVATE"), general);
    m_model = new PrivateListModel(this);
    m_proxy = new FileListSortProxy(m_model, this);
    // Must precede the connection to selectionModel() further down, since a view gets its
    // selection model along with its model.
    m_list->setModel(m_proxy);
    m_list->details()->horizontalHeader()->resizeSection(0, 200);
    m_list->details()->horizontalHeader()->resizeSection(1, 64);
    m_list->details()->horizontalHeader()->setStretchLastSection(true);
    general->setCentralWidget(m_list);

    ViewCommands &c = m_views.commands();
    m_bar = addKeptToolBar(general, QStringLiteral("barPRIVATEDIR"), QStringLiteral("Private Directory Operators"));
    // Creates a button on m_bar, so the bar has to exist before the first call. The buttons appear
    // in the order of the calls.
    auto button = [this](const char *name, const QString &caption, const QString &hint) {
        auto *b = new QToolButton(m_bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setStatusTip(hint);
        b->setAutoRaise(true);
        m_bar->addWidget(b);
        return b;
    };
    auto *refresh = button("btnREFRESH", QStringLiteral("&Refresh"), QStringLiteral("Read file list from private directory."));
    m_anyFile = button("btnANYFILE", QStringLiteral("*.*"), QStringLiteral("List every file, not only those of the project's types."));
    // A checkable button changes its state before it emits clicked, so anyFile() already gives the
    // new value when the refresh connected below starts.
    m_anyFile->setCheckable(true);
    m_add = button("btnADD", QStringLiteral("&Add to Project"), QStringLiteral("Add selected file(s) to active project."));

    auto *groupLayout = new QVBoxLayout(m_group);
    groupLayout->addWidget(pages);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_group);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("popPRIVATE"));
    connect(addAction("SelectAll1", QStringLiteral("&Select All"), {}, QKeySequence(QKeySequence::SelectAll)), &QAction::triggered, this,
            &PrivateListWindow::selectAll);
    m_popup->addSeparator();
    connect(addAction("mniREFRESH", QStringLiteral("R&efresh"), QStringLiteral("Read file list from private directory.")),
            &QAction::triggered, this, [this] { m_views.refreshPrivateList(); });
    m_popup->addSeparator();
    connect(addAction("mniADD", QStringLiteral("&Add to Project"), QStringLiteral("Add selected file(s) to active project."),
                      QKeySequence(Qt::Key_Insert)),
            &QAction::triggered, this, [&c] { c.add(); });
    connect(addAction("mniADDFOLDER", QStringLiteral("Add &Folder ..."), QStringLiteral("Add the files of a folder to active project.")),
            &QAction::triggered, this, [&c] { c.addFolder(); });
    connect(
        addAction("mniDELETE", QStringLiteral("&Delete File(s)"), QStringLiteral("Delete selected file(s)."), QKeySequence(Qt::Key_Delete)),
        &QAction::triggered, this, [&c] { c.deletePrivate(); });
    m_popup->addSeparator();
    connect(addAction("mniOPEN", QStringLiteral("&Open")), &QAction::triggered, this, [&c] { c.openPrivate(); });

    connect(refresh, &QToolButton::clicked, this, [this] { m_views.refreshPrivateList(); });
    connect(m_anyFile, &QToolButton::clicked, this, [this] { m_views.refreshPrivateList(); });
    connect(m_add, &QToolButton::clicked, this, [&c] { c.add(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &PrivateListWindow::selectionChanged);
    connect(m_list, &FileListView::contextMenuRequested, this, [this](const QPoint &pos) { m_popup->popup(pos); });
    connect(m_list, &FileListView::opened, this, [&c] { c.openPrivate(); });
    connect(m_list, &FileListView::sortRequested, this, &PrivateListWindow::setSortColumn);
    // Master rows remove their files from the project, when the master view offers Remove for them.
    m_list->acceptDrop = [this](const QString &source) {
        // Asked for each drag, so the answer follows the master view's present state. The window
        // pointer is tested before its commands are read because it can be null.
        const MasterListWindow *master = m_views.masterDir();
        return source == QLatin1String("lstMASTER") && master && master->commands().remove;
    };
    // The drop hands no file names to remove(); it only triggers the command.
    connect(m_list, &FileListView::dropped, this, [&c] { c.remove(); });
    // Sets the starting state, with nothing selected. It has to come after the menu is built,
    // because it looks the actions up by name.
    selectionChanged();
}

// Needs m_popup and m_list to exist already. The action is registered under its object name, which
// selectionChanged and action() use to find it.
QAction *PrivateListWindow::addAction(const char *name, const QString &caption, const QString &hint, const QKeySequence &shortcut)
{
    QAction *a = m_popup->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setStatusTip(hint);
    if (!shortcut.isEmpty()) {
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // A shortcut of this context works only while a widget holding the action, or a child of
        // it, has the focus. Adding the action to the list therefore makes Insert and Delete work
        // there, and keeps them from firing while the user types on the Tools page.
        m_list->addAction(a);
    }
    m_actions.insert(a->objectName(), a);
    return a;
}

// The place in the list is taken before the rows are replaced and restored after the new ones are
// in; the other way round it would describe the wrong rows.
void PrivateListWindow::setList(const flows::PrivateList &list)
{
    const FileListView::Place place = m_list->place();
    m_group->setTitle(list.caption);
    m_model->setRows(list.rows);
    m_list->restorePlace(place);
    m_list->sizeColumnsOnFirstFill();
    setHint(list.hint);
    // Called directly because replacing the rows can drop the selection without a selectionChanged
    // signal, which would leave the commands enabled.
    selectionChanged();
}

// Empties the rows only; the caption and the hint stay until the next setList or setHint.
void PrivateListWindow::clear()
{
    m_model->setRows({});
    selectionChanged();
}

void PrivateListWindow::setHint(const QString &hint)
{
    m_list->setStatusTip(hint);
}

bool PrivateListWindow::anyFile() const
{
    return m_anyFile->isChecked();
}

// Selected rows are numbered as shown, so each is mapped through the proxy to its model row. If
// the sorted view shows model rows 2, 0, 1, selecting the first row yields the name in model row
// 2. The names come in the order selectedRows() gives.
QStringList PrivateListWindow::selectedNames() const
{
    QStringList names;
    for (int r : m_list->selectedRows())
        names << m_model->fileName(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
    return names;
}

void PrivateListWindow::selectAll()
{
    // A named local, so it lives until the method returns and spans the whole selection. An
    // unnamed temporary would be destroyed before selectAll starts.
    BusyCursor busy;
    m_list->selectAll();
}

int PrivateListWindow::sortColumn() const
{
    return m_proxy->sortColumn();
}

// The proxy alone holds the sort column, so a request from the list and a call from outside end in
// the same state, which sortColumn() reads back.
void PrivateListWindow::setSortColumn(int column)
{
    m_proxy->setSortColumn(column);
}

// Refresh, Select All and Add Folder are left out because they do not depend on the selection.
// Each name listed must have been registered through addAction, as the pointer found is used
// unchecked.
void PrivateListWindow::selectionChanged()
{
    const bool any = m_list->selectionModel()->hasSelection();
    m_add->setEnabled(any);
    for (const char *name : {"mniADD", "mniDELETE", "mniOPEN"})
        m_actions.value(QString::fromLatin1(name))->setEnabled(any);
}

void PrivateListWindow::closeEvent(QCloseEvent *event)
{
    event->ignore(); // lives as long as the main window
}

} // namespace orv::gui
