/*
 * Runs a batch find over a set of files and then a replacement in the rows the user checks. A find
 * turns the chosen scope into targets, lists the counts it gets back and freezes the search text,
 * so that a later replacement works on the text the rows were counted for. Both batches are
 * bracketed by lock() and unlock(), and both report through m_ui into the page's status label. The
 * rows are kept in scan order in m_model; m_proxy supplies the displayed order, so changes to rows
 * use source indexes while lists of names are read through the proxy.
 */
#include "FindReplacePage.h"

#include "common/ScrolledPage.h"

#include <QScrollArea>

#include "FindOptionsDialog.h"
#include "InsertByteDialog.h"
#include "admin/RecordNavigator.h"
#include "app/MainWindow.h"
#include "common/MessageBoxes.h"
#include "flows/MasterListWindow.h"
#include "flows/WorkViews.h"
#include "tools/FindText.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

namespace orv::gui {

namespace {

// The order is shared with the header labels set in the constructor and with the items showRows()
// appends; a new column has to be added in all three places.
enum Column { FilenameColumn, StatusColumn, CountColumn };

// Ascending only: names and statuses by character code, counts as numbers; equal keys keep the
// scan order. Without a sort column the rows stay in scan order.
class ResultSortProxy : public QSortFilterProxyModel
{
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override
    {
        // The number itself is compared, from the role showRows() fills. By the displayed text a
        // count of 10 would come before 9.
        if (left.column() == CountColumn)
            return left.data(Qt::UserRole).toLongLong() < right.data(Qt::UserRole).toLongLong();
        // Plain comparison of character codes, without locale or case folding: "Z.txt" comes
        // before "a.txt", since Z is 65 + 25 = 90 and a is 97.
        return left.data().toString() < right.data().toString();
    }
};

} // namespace

FindReplacePage::FindReplacePage(WorkViews &views, QWidget *parent)
    : QWidget(parent)
    , m_views(views)
    , m_ui(this)
{
    setObjectName(QStringLiteral("tabFIND"));
    // Built once with the page and reused, so options() has an answer for a find even when the
    // user has not opened the window.
    m_options = new FindOptionsDialog(this);

    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_find = new QLineEdit(this);
    m_find->setObjectName(QStringLiteral("dedFIND"));
    m_byteFind = button("btnBYTEFIND", QStringLiteral("Insert Byte"));
    m_replace = new QLineEdit(this);
    m_replace->setObjectName(QStringLiteral("dedREPLACE"));
    m_byteReplace = button("btnBYTEREPLACE", QStringLiteral("Insert Byte"));
    setBoxEditable(m_find, true);
    setBoxEditable(m_replace, true);
    // Any busy indicator serves for the find animation.
    m_busy = new QProgressBar(this);
    m_busy->setObjectName(QStringLiteral("anmFIND"));
    // A range of 0 to 0 makes Qt show a moving bar without a percentage, so no value has to be set
    // on it.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setMaximumWidth(80);
    m_busy->hide();

    m_model = new QStandardItemModel(0, 3, this);
    m_model->setHorizontalHeaderLabels({QStringLiteral("Filename"), QStringLiteral("Status"), QStringLiteral("Count")});
    m_proxy = new ResultSortProxy(this);
    m_proxy->setSourceModel(m_model);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("lstSEARCH"));
    m_list->setModel(m_proxy);
    m_list->setShowGrid(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    QHeaderView *header = m_list->horizontalHeader();
    header->setSectionResizeMode(FilenameColumn, QHeaderView::Stretch);
    header->resizeSection(StatusColumn, 128);
    header->resizeSection(CountColumn, 64);
    // Clicks go to sortBy() instead of the view's own sorting, which would reverse the order on a
    // second click of the same header.
    header->setSectionsClickable(true);

    m_msg = new QLabel(QStringLiteral("Waiting ..."), this);
    m_msg->setObjectName(QStringLiteral("lblMSG"));
    m_selectAll = button("btnSELECTALL", QStringLiteral("&Select All"));
    m_findNow = button("btnFINDNOW", QStringLiteral("&Find Now"));
    m_cancel = button("btnCANCEL", QStringLiteral("&Cancel"));
    m_replaceButton = button("btnREPLACE", QStringLiteral("&Replace ..."));
    m_optionsButton = button("btnOPTIONS", QStringLiteral("&Options"));
    // Find Now waits for a text, and Select All and Replace wait for rows: updateFindNow() and
    // unlock() switch them on.
    m_findNow->setEnabled(false);
    m_cancel->hide();
    m_selectAll->setEnabled(false);
    m_replaceButton->setEnabled(false);

    auto *fields = new QGridLayout;
    auto *findLabel = new QLabel(QStringLiteral("Text to &Find:"), this);
    findLabel->setBuddy(m_find);
    auto *replaceLabel = new QLabel(QStringLiteral("Text to &Replace:"), this);
    replaceLabel->setBuddy(m_replace);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(m_find, 0, 1);
    fields->addWidget(m_byteFind, 0, 2);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(m_replace, 1, 1);
    fields->addWidget(m_byteReplace, 1, 2);
    fields->addWidget(m_busy, 0, 3, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Status:"), this));
    buttons->addWidget(m_msg, 1);
    for (QPushButton *b : {m_selectAll, m_findNow, m_cancel, m_replaceButton, m_optionsButton})
        buttons->addWidget(b);
    auto *content = new QWidget;
    auto *layout = new QVBoxLayout(content);
    layout->addLayout(fields);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons);
    // A few result rows at the least; below that the page scrolls.
    m_list->setMinimumHeight(header->sizeHint().height() + 4 * m_list->verticalHeader()->defaultSectionSize());
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(scrolledPage(content));

    // What a batch reports as status lands in the page's label. unlock() overwrites that label, so
    // a closing text has to be set after it.
    m_ui.setStatusSink([this](const QString &text) { m_msg->setText(text); });
    m_ui.setProgressBar(m_views.main().progressBar(), true);

    connect(m_find, &QLineEdit::textChanged, this, &FindReplacePage::updateFindNow);
    connect(m_byteFind, &QPushButton::clicked, this, [this] { askAndInsertByte(m_find); });
    connect(m_byteReplace, &QPushButton::clicked, this, [this] { askAndInsertByte(m_replace); });
    connect(m_findNow, &QPushButton::clicked, this, &FindReplacePage::btnFINDNOWClick);
    connect(m_cancel, &QPushButton::clicked, this, &FindReplacePage::btnCANCELClick);
    connect(m_replaceButton, &QPushButton::clicked, this, &FindReplacePage::btnREPLACEClick);
    connect(m_selectAll, &QPushButton::clicked, this, &FindReplacePage::btnSELECTALLClick);
    connect(m_optionsButton, &QPushButton::clicked, this, [this] { m_views.main().runModal([this] { m_options->exec(); }); });
    connect(header, &QHeaderView::sectionClicked, this, &FindReplacePage::sortBy);
    // The model reports changes in any column, and those the page makes itself too. The check box
    // sits on the file name item, so the other columns are ignored here.
    connect(m_model, &QStandardItemModel::itemChanged, this, [this](QStandardItem *item) {
        if (item->column() == FilenameColumn)
            rowChanged(item->row());
    });
}

void FindReplacePage::activate()
{
    m_find->setFocus();
    m_find->selectAll();
    updateFindNow();
}

void FindReplacePage::updateFindNow()
{
    // A text of blanks counts as a text to find; it is not trimmed.
    m_findNow->setEnabled(!m_find->text().isEmpty());
}

// Read through the proxy, so the names come in the order the user sees and not in scan order.
QStringList FindReplacePage::rowNames() const
{
    QStringList out;
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        out << m_proxy->index(r, FilenameColumn).data().toString();
    return out;
}

QStringList FindReplacePage::checkedNames() const
{
    QStringList out;
    for (int r = 0; r < m_proxy->rowCount(); ++r) {
        const QModelIndex i = m_proxy->index(r, FilenameColumn);
        if (i.data(Qt::CheckStateRole).toInt() == Qt::Checked)
            out << i.data().toString();
    }
    return out;
}

// Takes the same path as a click of the user: the change reaches rowChanged(), which may show its
// box and uncheck the row again. The name must match exactly; an unknown one changes nothing.
void FindReplacePage::setChecked(const QString &fileName, bool checked)
{
    for (int r = 0; r < m_model->rowCount(); ++r)
        if (m_model->item(r, FilenameColumn)->text() == fileName)
            m_model->item(r, FilenameColumn)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void FindReplacePage::rowChanged(int sourceRow)
{
    QStandardItem *item = m_model->item(sourceRow, FilenameColumn);
    // Nothing is done while the page sets the checks itself, when the row was unchecked, or when
    // its status allows the check. What remains is a check by the user on a row that may not have
    // one.
    if (m_checking || item->checkState() != Qt::Checked || tools::mayCheckRow(m_model->item(sourceRow, StatusColumn)->text()))
        return;
    m_ui.error(tools::onlyAvailableText());
    // This raises itemChanged once more; that second run ends at the test above because the row is
    // no longer checked.
    item->setCheckState(Qt::Unchecked);
}

void FindReplacePage::sortBy(int column)
{
    m_sortColumn = column;
    m_proxy->sort(column, Qt::AscendingOrder);
}

void FindReplacePage::showRows(const QList<tools::FindRow> &rows)
{
    m_proxy->sort(-1); // a new search is listed in scan order until a header is clicked
    m_model->removeRows(0, m_model->rowCount());
    m_checking = true;
    for (const tools::FindRow &row : rows) {
        auto *name = new QStandardItem(row.filename);
        name->setCheckable(true);
        name->setCheckState(Qt::Unchecked);
        auto *count = new QStandardItem(QString::number(row.count));
        // The displayed text is a string, so the number is stored beside it for
        // ResultSortProxy::lessThan().
        count->setData(row.count, Qt::UserRole);
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_model->appendRow({name, new QStandardItem(row.statusText), count});
    }
    m_checking = false;
}

// Must be matched by one unlock(), because override cursors stack: a missed one would leave the
// wait cursor on. It also puts "Select All" back to its first state.
void FindReplacePage::lock()
{
    m_locked = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTimer *poll = m_views.main().reqTimer();
    // Has to be read before stop(), after which the timer is inactive in any case. unlock() uses
    // it so as not to start a timer that was idle before.
    m_pollWasRunning = poll->isActive();
    poll->stop();
    m_busy->show();
    m_byteFind->setEnabled(false);
    m_byteReplace->setEnabled(false);
    setBoxEditable(m_find, false);
    setBoxEditable(m_replace, false);
    // Keeps the view from repainting for single rows while the list is rebuilt or thinned out.
    m_list->setUpdatesEnabled(false);
    m_list->setEnabled(false);
    m_allSelected = false;
    m_selectAll->setText(QStringLiteral("&Select All"));
}

// Leaves the find field and its byte button locked, since releaseFind() decides about those. The
// rows must be in their final state before the call: Select All and Replace are enabled from the
// row count found here.
void FindReplacePage::unlock()
{
    m_byteReplace->setEnabled(true);
    setBoxEditable(m_replace, true);
    m_list->setEnabled(true);
    m_busy->hide();
    m_list->setUpdatesEnabled(true);
    const bool rows = m_model->rowCount() > 0;
    m_selectAll->setEnabled(rows);
    m_replaceButton->setEnabled(rows);
    // The timer resumes if it ran before the batch, unless the main window has been logged off in
    // the meantime.
    if (m_pollWasRunning && !m_views.main().loggedOff())
        m_views.main().reqTimer()->start();
    m_msg->setText(QStringLiteral("Waiting ..."));
    QApplication::restoreOverrideCursor();
    m_locked = false;
}

// The find field and its "Insert Byte" button stay locked from a search until "&Cancel" or the
// end of a replacement.
void FindReplacePage::releaseFind(bool release)
{
    setBoxEditable(m_find, release);
    m_byteFind->setEnabled(release);
    // Find Now and Cancel take turns: one is shown exactly when the other is hidden.
    m_findNow->setVisible(release);
    m_cancel->setVisible(!release);
    updateFindNow();
}

// An empty list and no value differ: an empty list is a valid scope without files and the find
// goes on with it, while no value stops the find.
std::optional<QList<tools::FindTarget>> FindReplacePage::scope(const flows::Workspace &ws)
{
    const MasterListWindow *master = m_views.masterDir();
    switch (tools::SearchIn(m_options->options().searchIn)) {
    case tools::SearchIn::EntireProject: {
        // Of the three choices this is the one that can fail; the other two are read from the
        // master list as it stands.
        auto all = tools::projectScope(ws);
        if (!all) {
            m_ui.error(all.error().text);
            return std::nullopt;
        }
        return *all;
    }
    case tools::SearchIn::SelectedCategory:
        return tools::listScope(master->listedRows().rows);
    // A selected name for which the master list gives no row is left out without a message.
    case tools::SearchIn::SelectedFiles: {
        QList<flows::MasterRow> rows;
        for (const QString &name : master->selectedNames())
            if (auto row = master->row(name))
                rows << *row;
        return tools::listScope(rows);
    }
    }
    return std::nullopt;
}

void FindReplacePage::btnFINDNOWClick()
{
    // The button is disabled for an empty text, but this method is public and can be called
    // without it.
    if (m_find->text().isEmpty())
        return;
    auto ws = m_views.workspace();
    if (!ws)
        return;
    m_msg->setText(QStringLiteral("Validating ..."));
    std::optional<QList<tools::FindTarget>> targets;
    {
        BusyCursor busy;
        // The old rows go before the scope is read, so a scope that fails leaves an empty list and
        // not the result of an earlier search.
        showRows({});
        targets = scope(*ws);
    }
    // The reason has been reported by scope(); the label would otherwise stay at "Validating ...".
    if (!targets) {
        m_msg->setText(QStringLiteral("Waiting ..."));
        return;
    }
    // With no targets findInFiles() still runs and supplies the summary, but the page is not
    // locked and the find text stays open for editing.
    const bool any = !targets->isEmpty();
    if (any)
        lock();
    const tools::FindResult found
        = tools::findInFiles(*ws, *targets, tools::findTextBytes(m_find->text()), m_options->options().caseSensitive, m_ui);
    if (any) {
        // The order matters: unlock() reads the row count to enable the buttons, and
        // releaseFind(false) then holds the find text until Cancel or a replacement.
        showRows(found.rows);
        unlock();
        releaseFind(false);
    }
    m_ui.progress(0, 0);
    // Comes last because unlock() has just set the label to "Waiting ...".
    m_msg->setText(found.summary());
}

// The search has already ended when this button appears. Cancelling drops its rows and opens the
// find text for a new search; answering no changes nothing.
void FindReplacePage::btnCANCELClick()
{
    if (!MessageBoxes::confirm(this, QStringLiteral("Cancel batch find\noperation?")))
        return;
    setBoxEditable(m_replace, true);
    m_byteReplace->setEnabled(true);
    showRows({});
    m_selectAll->setEnabled(false);
    m_replaceButton->setEnabled(false);
    releaseFind(true);
    m_msg->setText(QStringLiteral("Waiting ..."));
    m_find->setFocus();
}

// Flips between checking and unchecking. With three rows of which two may be checked, the first
// click checks those two and the caption becomes "Unselect All"; the next click unchecks them.
void FindReplacePage::btnSELECTALLClick()
{
    m_allSelected = !m_allSelected;
    int checked = 0;
    // The status is tested in the loop itself, so rowChanged() need not test the rows again.
    m_checking = true;
    for (int r = 0; r < m_model->rowCount(); ++r) {
        const bool on = m_allSelected && tools::mayCheckRow(m_model->item(r, StatusColumn)->text());
        m_model->item(r, FilenameColumn)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        checked += on ? 1 : 0;
    }
    m_checking = false;
    if (!m_allSelected)
        m_selectAll->setText(QStringLiteral("Select All"));
    else if (checked == 0)
        m_ui.error(QStringLiteral("Only available files can be\nselected."));
    else
        m_selectAll->setText(QStringLiteral("Unselect All"));
}

void FindReplacePage::btnREPLACEClick()
{
    auto ws = m_views.workspace();
    if (!ws)
        return;
    // Taken before the batch starts; the clean-up after it touches just the rows named here.
    const QStringList files = checkedNames();
    const QByteArray replacement = tools::findTextBytes(m_replace->text());
    // The label usually holds the summary of the find. The batch and unlock() both overwrite it,
    // so it is kept for the case that nothing starts.
    const QString before = m_msg->text();
    // The checks before the batch (a blank replacement, nothing checked) run inside it; when they
    // stop it, the page is left as it was.
    const bool anyChecked = !files.isEmpty();
    if (anyChecked)
        lock();
    // The find text is still the one the rows were counted for, because its box stayed locked
    // since the search. The case option is read as it stands now.
    const tools::ReplaceResult r
        = tools::replaceInFiles(*ws, files, tools::findTextBytes(m_find->text()), replacement, m_options->options().caseSensitive, m_ui);
    if (!r.started) {
        if (anyChecked)
            unlock();
        m_msg->setText(before);
        // The focus moves after unlock(), when the replacement box can be edited again.
        if (replacement.isEmpty())
            m_replace->setFocus();
        return;
    }
    // Files still held or never taken stay listed, unchecked; every file checked in leaves the list.
    const QStringList kept = r.refused + r.leftCheckedOut;
    // Looked up by file name for the tool tips below; if a name was skipped twice, the later
    // reason wins.
    QHash<QString, QString> reasons;
    for (const auto &s : r.skipped)
        reasons.insert(s.filename, s.reason);
    // Runs from the last row up because removeRow() shifts the rows below it. Going down, removing
    // row 2 would turn row 3 into row 2 and the loop would pass over it.
    for (int row = m_model->rowCount() - 1; row >= 0; --row) {
        QStandardItem *item = m_model->item(row, FilenameColumn);
        // Rows the user had not checked took no part in the batch and stay as they are.
        if (!files.contains(item->text()))
            continue;
        if (kept.contains(item->text())) {
            item->setCheckState(Qt::Unchecked);
            item->setToolTip(QStringLiteral("Skipped: %1").arg(reasons.value(item->text()))); // why it is still listed
        } else {
            m_model->removeRow(row);
        }
    }
    m_ui.progress(0, 0);
    // A started batch had checked files, so lock() was called. The rows are already removed here:
    // if none is left, Select All and Replace are disabled.
    unlock();
    releaseFind(true);
    QStringList rewritten;
    // Just the files reported as replaced are passed on to the navigator; refused ones and those
    // left checked out are not among them.
    for (const auto &d : r.replaced)
        rewritten << d.filename;
    m_views.updateNavigatorFiles(rewritten); // their new versions in the tree
    m_views.refreshMasterListOnSelection();
}

} // namespace orv::gui
