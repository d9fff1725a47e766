/*
 * Shows projects one at a time and lets the user add, change or delete them. The dialog is in one
 * of two states, decided by whether m_edit holds a value: browsing shows the row at m_index of the
 * loaded list, editing shows the row inside m_edit. Each change of data ends in reload(), which
 * reads the list again, picks a position and calls browse() to fill and lock the boxes. An edit
 * goes the other way: beginEditing() unlocks the boxes, the apply...Rule methods keep dependent
 * boxes consistent, collect() copies the boxes into the edit's row and accept() takes it from
 * there.
 */
#include "ProjectsDialog.h"

#include "AdminDialogs.h"
#include "RecordNavigator.h"
#include "admin/Users.h"
#include "archive/Store.h"
#include "common/MessageBoxes.h"
#include "db/Setup.h"
#include "db/DirectorySelectDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::gui {

namespace {

QComboBox *combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

} // namespace

ProjectsDialog::ProjectsDialog(Session &session, QWidget *parent, std::optional<int> code)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
{
    setObjectName(QStringLiteral("TfrmORVANEProjects"));
    setWindowTitle(QStringLiteral("Project Maintenance"));

    m_nav = new RecordNavigator({QStringLiteral("Previous project."), QStringLiteral("Next project."), QStringLiteral("New project."),
                                 QStringLiteral("Delete project."), QStringLiteral("Edit project."), QStringLiteral("Accept changes."),
                                 QStringLiteral("Cancel changes.")},
                                this);
    m_note = new QLabel(QStringLiteral("No projects have been set up yet. This dialog adds and maintains them; each user then picks "
                                       "a default with System/Set active project."),
                        this);
    m_note->setObjectName(QStringLiteral("lblNOTE"));
    m_note->setWordWrap(true);
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("pnlDETAILS"));

    m_name = fieldBox(m_details, "dedNAME", 50);
    m_store = combo(m_details, "cmbSTORE", {QStringLiteral("Master directory"), QStringLiteral("Database")});
    m_store->setToolTip(QStringLiteral("Where the project's stored files live: in its master directory, or in the database, "
                                       "which then is all the team shares."));
    auto *storeNote = new QLabel(QStringLiteral("Chosen when the project is made."), m_details);
    storeNote->setObjectName(QStringLiteral("lblSTORE"));
    m_master = fieldBox(m_details, "dedMASTERDIR", 255);
    m_sel = new QPushButton(QStringLiteral("..."), m_details);
    m_sel->setObjectName(QStringLiteral("btnSEL"));
    m_sel->setToolTip(QStringLiteral("Browse directories."));
    m_sel->setAutoDefault(false);
    m_client = fieldBox(m_details, "dedCLIENT", 50);
    m_orig = combo(m_details, "cmbORIG", {QString()});
    m_userName = fieldBox(m_details, "dedUSERNAME", 70);
    setBoxEditable(m_userName, false);
    m_comments = new QCheckBox(QStringLiteral("Automatic File C&omments"), m_details);
    m_comments->setObjectName(QStringLiteral("chkCOMMENTS"));
    m_startCom = fieldBox(m_details, "dedSTARTCOM", 20);
    m_endCom = fieldBox(m_details, "dedENDCOM", 20);
    m_vcontrol = new QCheckBox(QStringLiteral("Version Control"), m_details);
    m_vcontrol->setObjectName(QStringLiteral("chkVCONTROL"));
    m_purge = combo(m_details, "cmbPURGE", {QStringLiteral("Never"), QStringLiteral("After")});
    m_after = fieldBox(m_details, "dedAFTER", 5);
    // An empty box can still be left behind while typing; collect() then reads it as 0.
    m_after->setValidator(new QIntValidator(0, 32767, m_after));
    m_period = combo(m_details, "cmbPERIOD", {QStringLiteral("Revisions"), QStringLiteral("Days")});
    m_events = combo(m_details, "cmbEVENTS", {QStringLiteral("None"), QStringLiteral("Minimal"), QStringLiteral("Comprehensive")});

    auto *grid = new QGridLayout(m_details);
    int row = 0;
    // Adds one captioned line and moves row on. row is captured by reference because the group
    // boxes further down take their place from the same counter.
    auto labelled = [&](const QString &caption, QWidget *w, QWidget *beside = nullptr) {
        auto *l = new QLabel(caption, m_details);
        l->setBuddy(w);
        grid->addWidget(l, row, 0);
        grid->addWidget(w, row, 1);
        if (beside)
            grid->addWidget(beside, row, 2);
        ++row;
    };
    labelled(QStringLiteral("&Project Name:"), m_name);
    labelled(QStringLiteral("&Store:"), m_store, storeNote);
    labelled(QStringLiteral("&Master Directory:"), m_master, m_sel);
    labelled(QStringLiteral("&Client Name:"), m_client);
    labelled(QStringLiteral("&Head Programmer:"), m_orig, m_userName);

    auto *filters = new QGroupBox(QStringLiteral("File Filters"), m_details);
    auto *filterRow = new QHBoxLayout(filters);
    for (int i = 0; i < admin::kProjectFilters; ++i) {
        // Names count from 1 while the array counts from 0, so m_filters[0] is dedFILTER1. The
        // names matter beyond styling: showRefusal() looks a box up by its object name to give it
        // the focus.
        m_filters[i] = fieldBox(filters, QStringLiteral("dedFILTER%1").arg(i + 1).toLatin1().constData(), 10);
        auto *l = new QLabel(QStringLiteral("&%1:").arg(i + 1), filters);
        l->setBuddy(m_filters[i]);
        filterRow->addWidget(l);
        filterRow->addWidget(m_filters[i]);
    }
    grid->addWidget(filters, row++, 0, 1, 3);

    auto *comments = new QGroupBox(m_details);
    auto *comGrid = new QGridLayout(comments);
    comGrid->addWidget(m_comments, 0, 0, 1, 2);
    auto *startLabel = new QLabel(QStringLiteral("S&tart String:"), comments);
    startLabel->setBuddy(m_startCom);
    auto *endLabel = new QLabel(QStringLiteral("&End String:"), comments);
    endLabel->setBuddy(m_endCom);
    comGrid->addWidget(startLabel, 1, 0);
    comGrid->addWidget(m_startCom, 1, 1);
    comGrid->addWidget(endLabel, 2, 0);
    comGrid->addWidget(m_endCom, 2, 1);
    grid->addWidget(comments, row++, 0, 1, 3);

    auto *versions = new QGroupBox(m_details);
    auto *verRow = new QHBoxLayout(versions);
    verRow->addWidget(m_vcontrol);
    auto *decay = new QLabel(QStringLiteral("&Time Decay:"), versions);
    decay->setBuddy(m_purge);
    verRow->addWidget(decay);
    verRow->addWidget(m_purge);
    verRow->addWidget(m_after);
    verRow->addWidget(m_period);
    verRow->addWidget(new QLabel(QStringLiteral("Crop"), versions));
    grid->addWidget(versions, row++, 0, 1, 3);
    labelled(QStringLiteral("&Event Logging:"), m_events);

    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnCLOSE"));
    // Push buttons in a QDialog are auto-default unless told otherwise, so without this the Enter
    // key in a text box could press Close and drop the edit.
    close->setAutoDefault(false);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(close, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_nav);
    layout->addWidget(m_note);
    layout->addWidget(m_details);
    layout->addWidget(buttons);

    connect(m_nav->prior, &QToolButton::clicked, this, &ProjectsDialog::btnPRIORClick);
    connect(m_nav->next, &QToolButton::clicked, this, &ProjectsDialog::btnNEXTClick);
    connect(m_nav->add, &QToolButton::clicked, this, &ProjectsDialog::btnADDClick);
    connect(m_nav->del, &QToolButton::clicked, this, &ProjectsDialog::btnDELETEClick);
    connect(m_nav->edit, &QToolButton::clicked, this, &ProjectsDialog::btnEDITClick);
    connect(m_nav->ok, &QToolButton::clicked, this, &ProjectsDialog::btnOKClick);
    connect(m_nav->cancel, &QToolButton::clicked, this, &ProjectsDialog::btnCANCELClick);
    connect(close, &QPushButton::clicked, this, &ProjectsDialog::reject);
    connect(m_sel, &QPushButton::clicked, this, &ProjectsDialog::btnSELClick);
    // The rules for check boxes, purge and store hang on clicked and activated, which fire for the
    // user's actions only. showRecord() can therefore set these widgets one after another without
    // a rule running on a half-filled dialog.
    connect(m_comments, &QCheckBox::clicked, this, &ProjectsDialog::chkCOMMENTSClick);
    connect(m_vcontrol, &QCheckBox::clicked, this, &ProjectsDialog::applyPurgeRule);
    connect(m_purge, &QComboBox::activated, this, &ProjectsDialog::cmbPURGEChange);
    connect(m_store, &QComboBox::activated, this, &ProjectsDialog::cmbSTOREChange);
    // Unlike the other lists this one uses currentIndexChanged, so the full name also follows a
    // selection made by code.
    connect(m_orig, &QComboBox::currentIndexChanged, this, &ProjectsDialog::cmbORIGChange);
    connect(m_master, &QLineEdit::editingFinished, this, &ProjectsDialog::dedMASTERDIRExit);
    QList<QLineEdit *> trimmed = {m_name, m_client, m_startCom, m_endCom};
    for (auto *f : m_filters)
        trimmed << f;
    for (QLineEdit *b : trimmed)
        connect(b, &QLineEdit::editingFinished, b, [b] {
            // Read-only boxes are left as stored, since a record that is merely being browsed
            // should show its real text. Comparing first avoids a needless setText(), which would
            // move the cursor and drop the undo history.
            if (!b->isReadOnly() && b->text() != b->text().trimmed())
                b->setText(b->text().trimmed());
        });

    // If the accounts can't be read, the list keeps just its blank entry and showRecord() adds the
    // initials a project needs.
    if (auto users = admin::visibleUsers(session.db())) {
        for (const auto &u : *users) {
            m_orig->addItem(u.UserInits);
            m_userNames.insert(u.UserInits, u.Fullname);
        }
    }
    // Has to come last: it fills every box and sets the navigator, so all widgets and the user
    // names must exist by now.
    reload(code);
}

ProjectsDialog::~ProjectsDialog()
{
    // Covers a dialog destroyed with an edit still open. After reject(), OK or Cancel m_edit is
    // already empty and nothing happens here.
    if (m_edit)
        m_edit->cancel();
}

// Empty when the list has no rows. During an edit it still names the row that was being browsed,
// not the one in m_edit.
std::optional<int> ProjectsDialog::shownCode() const
{
    if (m_index < 0)
        return std::nullopt;
    return m_projects.at(m_index).Code;
}

// Reads the projects again and selects the one with the given code, or the first if the code is
// absent or not found. With codes 3, 7 and 9, asking for 7 gives index 1 and asking for 8 gives
// index 0. A failed read shows its error and continues with an empty list, so no stale rows stay
// on screen.
void ProjectsDialog::reload(std::optional<int> positionOn)
{
    auto projects = admin::allProjects(m_session.db());
    if (!projects)
        MessageBoxes::error(this, projects.error().text);
    m_projects = projects ? *projects : QList<db::ProjectRow>();
    m_index = m_projects.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_projects.size(); ++i)
        if (positionOn && m_projects.at(i).Code == *positionOn)
            m_index = i;
    browse();
}

void ProjectsDialog::showRecord()
{
    // The open edit goes first, then the browsed row; with neither, a default row blanks the
    // boxes. This order is why m_edit must be reset before a reload, or the finished edit would be
    // shown again.
    const db::ProjectRow p = m_edit ? m_edit->row : m_index >= 0 ? m_projects.at(m_index) : db::ProjectRow();
    m_name->setText(p.Description);
    m_store->setCurrentIndex(archive::inDatabaseStore(p) ? 1 : 0);
    m_master->setText(archive::displayMasterDir(p));
    m_client->setText(p.Client);
    int orig = m_orig->findText(p.Originator);
    if (orig < 0) { // a head programmer whose account has gone
        // The initials are added to the list so that the selection can hold them and collect()
        // writes them back unchanged; otherwise saving such a project would lose its head
        // programmer.
        m_orig->addItem(p.Originator);
        orig = m_orig->count() - 1;
    }
    m_orig->setCurrentIndex(orig);
    // Called directly because setCurrentIndex() sends no signal when the index stays the same, as
    // with two projects in a row that share a head programmer.
    cmbORIGChange();
    for (int i = 0; i < admin::kProjectFilters; ++i)
        m_filters[i]->setText(admin::projectFilter(p, i));
    m_comments->setChecked(p.Comments);
    m_startCom->setText(p.StartCom);
    m_endCom->setText(p.EndCom);
    m_vcontrol->setChecked(p.VControl);
    // A stored value other than PurgeAfter is shown as Never, and likewise below a period other
    // than PurgeDays is shown as Revisions.
    m_purge->setCurrentIndex(p.Purge == admin::PurgeAfter ? 1 : 0);
    m_after->setText(QString::number(p.PurgeAfter));
    m_period->setCurrentIndex(p.PurgePeriod == admin::PurgeDays ? 1 : 0);
    // Clamps to the three entries of the list: a stored 7 selects index 2, Comprehensive, and -1
    // selects index 0, None.
    m_events->setCurrentIndex(qBound(0, p.EventLogging, 2));
}

// Puts the dialog into its browsing state: current record shown and all inputs locked. With no
// projects the details give way to the note. Callers set m_index first, since the texts and the
// buttons both depend on it.
void ProjectsDialog::browse()
{
    showRecord();
    const bool any = m_index >= 0;
    m_details->setVisible(any);
    m_note->setVisible(!any);
    QList<QLineEdit *> boxes = {m_name, m_master, m_client, m_startCom, m_endCom, m_after};
    for (auto *f : m_filters)
        boxes << f;
    for (QLineEdit *b : boxes)
        setBoxEditable(b, false);
    for (QWidget *w : std::initializer_list<QWidget *> {m_store, m_sel, m_orig, m_comments, m_vcontrol, m_purge, m_period, m_events})
        w->setEnabled(false);
    // Previous needs a row before this one and next a row after it: of three projects, index 0
    // offers next only and index 2 previous only. New stays on even for an empty list, as it is
    // the way to the first project.
    m_nav->browse(m_index > 0, any && m_index < m_projects.size() - 1, true, any, any);
}

// Puts the dialog into its editing state. m_edit must already hold a value, because the row to
// show and adding() are read from it.
void ProjectsDialog::beginEditing()
{
    showRecord();
    m_details->setVisible(true);
    m_note->setVisible(false);
    m_nav->editing();
    QList<QLineEdit *> boxes = {m_name, m_master, m_client};
    for (auto *f : m_filters)
        boxes << f;
    for (QLineEdit *b : boxes)
        setBoxEditable(b, true);
    for (QWidget *w : std::initializer_list<QWidget *> {m_sel, m_orig, m_comments, m_vcontrol, m_events})
        w->setEnabled(true);
    // Moving stored files between stores is the migration's, so the store is chosen once.
    m_store->setEnabled(m_edit->adding());
    // The rules run after the general unlocking since they take part of it back, such as the
    // directory box of a project kept in the database. They also read the widgets, so showRecord()
    // must have filled them before.
    applyStoreRule();
    applyCommentRule();
    applyPurgeRule();
    m_name->setFocus();
}

bool ProjectsDialog::databaseChosen() const
{
    return m_store->currentIndex() == 1;
}

// Ties the directory box to the store choice. For a database store it shows a fixed text and is
// locked, which overwrites a path typed earlier. Going back to a directory store clears that text,
// so it can't be saved as if it were a path; any other text is kept.
void ProjectsDialog::applyStoreRule()
{
    const bool inDatabase = databaseChosen();
    setBoxEditable(m_master, m_edit && !inDatabase);
    m_sel->setEnabled(m_edit && !inDatabase);
    if (inDatabase)
        m_master->setText(archive::databaseStoreText());
    else if (m_master->text() == archive::databaseStoreText())
        m_master->clear();
}

void ProjectsDialog::cmbSTOREChange()
{
    applyStoreRule();
    if (!databaseChosen())
        m_master->setFocus();
}

void ProjectsDialog::applyCommentRule()
{
    const bool on = m_edit && m_comments->isChecked();
    setBoxEditable(m_startCom, on);
    setBoxEditable(m_endCom, on);
    // Clears only during an edit. While browsing, the strings on screen belong to the stored
    // record and must stay as they are.
    if (m_edit && !on) {
        m_startCom->clear();
        m_endCom->clear();
    }
}

void ProjectsDialog::chkCOMMENTSClick()
{
    applyCommentRule();
    if (m_comments->isChecked())
        m_startCom->setFocus();
}

// Works down a chain: version control opens the purge list, and the choice After opens the number
// and its unit. Choosing Never resets them to 0 and Revisions. Switching version control off while
// After is selected locks all three but keeps their values, so switching it on again brings back,
// say, After 10 Days.
void ProjectsDialog::applyPurgeRule()
{
    const bool decay = m_edit && m_vcontrol->isChecked();
    m_purge->setEnabled(decay);
    const bool after = decay && m_purge->currentIndex() == 1;
    setBoxEditable(m_after, after);
    m_period->setEnabled(after);
    if (m_edit && m_purge->currentIndex() != 1) {
        m_after->setText(QStringLiteral("0"));
        m_period->setCurrentIndex(0);
    }
}

void ProjectsDialog::cmbPURGEChange()
{
    applyPurgeRule();
    if (m_purge->currentIndex() == 1)
        m_after->setFocus();
}

void ProjectsDialog::cmbORIGChange()
{
    const QString inits = m_orig->currentText();
    // A head programmer whose account was deleted since stays recorded, shown as unknown.
    m_userName->setText(inits.isEmpty() ? QString() : m_userNames.value(inits, QStringLiteral("[Unknown]")));
}

void ProjectsDialog::dedMASTERDIRExit()
{
    // When read-only the box shows a stored path or the text for the database store, and neither
    // is user input to be normalised.
    if (m_master->isReadOnly())
        return;
    normaliseDirectoryField(m_master);
}

void ProjectsDialog::btnSELClick()
{
    browseForDirectory(m_master, this);
}

// The reverse of showRecord(): copies the boxes into row without checking them. Fields that have
// no box keep the value they already had.
void ProjectsDialog::collect(db::ProjectRow &row) const
{
    row.Description = m_name->text();
    // The box holds only a display text for a database store, so the marker is stored in its
    // place.
    row.MasterDir = databaseChosen() ? archive::databaseStoreMarker() : m_master->text();
    row.Client = m_client->text();
    row.Originator = m_orig->currentText();
    for (int i = 0; i < admin::kProjectFilters; ++i)
        admin::projectFilter(row, i) = m_filters[i]->text();
    row.Comments = m_comments->isChecked();
    row.StartCom = m_startCom->text();
    row.EndCom = m_endCom->text();
    row.VControl = m_vcontrol->isChecked();
    // This and the fields below store the list index itself as the value, so reordering the
    // entries in the constructor would change the meaning of saved projects.
    row.Purge = m_purge->currentIndex();
    row.PurgeAfter = m_after->text().toInt();
    row.PurgePeriod = m_period->currentIndex();
    row.EventLogging = m_events->currentIndex();
}

void ProjectsDialog::btnPRIORClick()
{
    if (stepRecord(m_index, m_projects.size(), -1))
        browse();
}

void ProjectsDialog::btnNEXTClick()
{
    if (stepRecord(m_index, m_projects.size(), 1))
        browse();
}

void ProjectsDialog::btnADDClick()
{
    // m_index isn't touched, so cancelling the new project returns to the one shown before.
    m_edit.emplace(admin::ProjectEdit::add(m_session));
    m_orig->setCurrentIndex(0);
    beginEditing();
}

void ProjectsDialog::btnEDITClick()
{
    const auto code = shownCode();
    if (!code)
        return;
    auto edit = admin::ProjectEdit::edit(m_session, *code, m_ui);
    // On a refusal m_edit is still empty and the dialog simply goes on browsing.
    if (!edit)
        return showRefusal(this, edit.error());
    m_edit.emplace(std::move(*edit));
    beginEditing();
}

void ProjectsDialog::btnDELETEClick()
{
    const auto code = shownCode();
    if (!code)
        return;
    const int at = m_index;
    auto done = admin::deleteProject(m_session, *code, m_ui);
    if (!done)
        return showRefusal(this, done.error());
    // m_projects is still the list from before the deletion, so the neighbours can be found in it:
    // the next row if there is one, else the previous. Of codes 3, 7 and 9, deleting 7 moves to 9
    // and deleting 9 moves to 7. value() gives a default row for an index out of range, so
    // deleting the sole project is covered too.
    const db::ProjectRow neighbour = m_projects.value(at + 1, m_projects.value(at - 1));
    reload(neighbour.Code);
}

void ProjectsDialog::btnOKClick()
{
    if (!m_edit)
        return;
    collect(m_edit->row);
    auto done = m_edit->accept(m_ui);
    // A refused edit stays open with the user's entries intact, so they can be corrected and
    // accepted again.
    if (!done)
        return showRefusal(this, done.error());
    m_edit.reset();
    // Uses the code of the accepted row, which a new project doesn't have in the list until this
    // reload.
    reload(done->Code);
}

void ProjectsDialog::btnCANCELClick()
{
    if (!m_edit)
        return;
    m_edit->cancel();
    m_edit.reset();
    // The navigator's step buttons are off during an edit, so m_index still points to the project
    // shown before it began.
    reload(shownCode());
}

// Close, Escape and the window's close button all come through here, so an open edit is cancelled
// on each of these ways out. Emptying m_edit keeps the destructor from cancelling a second time.
void ProjectsDialog::reject()
{
    if (m_edit) {
        m_edit->cancel();
        m_edit.reset();
    }
    QDialog::reject();
}

int runProjectsDialog(Session &session, QWidget *parent, std::optional<int> code)
{
    ProjectsDialog dialog(session, parent, code);
    return dialog.exec();
}

} // namespace orv::gui
