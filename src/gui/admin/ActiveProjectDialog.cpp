/*
 * Lets a user pick the active project and private directory while an ActiveEdit holds the stored
 * row. The constructor builds the widgets, begins the edit and fills the project list; if the edit
 * is refused, m_edit stays empty and ready() tells the caller not to show the dialog. OK hands
 * both values to the edit, and closing cancels it. Whichever way the dialog ends, m_edit is
 * emptied once the edit is settled, so it is not settled twice.
 */
#include "ActiveProjectDialog.h"

#include "AdminDialogs.h"
#include "RecordNavigator.h"
#include "admin/Projects.h"
#include "common/DialogButtons.h"
#include "common/MessageBoxes.h"
#include "db/Setup.h"
#include "db/DirectorySelectDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::gui {

// The widgets are built before the edit begins, because the stored directory and the project list
// are put straight into them.
ActiveProjectDialog::ActiveProjectDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
{
    setObjectName(QStringLiteral("TfrmORVANEActive"));
    setWindowTitle(QStringLiteral("Set Active Project/Directory"));

    m_empty = new QLabel(QStringLiteral("No projects have been set up yet. One must be added with System/Maintain/Projects first."), this);
    m_empty->setObjectName(QStringLiteral("lblEMPTY"));
    m_empty->setWordWrap(true);
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("pnlDETAILS"));
    m_code = new QComboBox(m_details);
    m_code->setObjectName(QStringLiteral("cmbCODE"));
    m_dir = new QLineEdit(m_details);
    m_dir->setObjectName(QStringLiteral("dedLOCALDIR"));
    m_dir->setMaxLength(255);
    m_dir->setToolTip(QStringLiteral("Private directory. The directory which contains the files that you will be developing from."));
    setBoxEditable(m_dir, true);
    m_dir->setMinimumWidth(m_dir->fontMetrics().averageCharWidth() * 48); // room for a real path
    auto *sel = new QPushButton(QStringLiteral("..."), m_details);
    sel->setObjectName(QStringLiteral("btnSEL"));
    sel->setToolTip(QStringLiteral("Browse directories."));
    // Push buttons in a QDialog are auto-default, so without this Enter in a field could open the
    // browser.
    sel->setAutoDefault(false);
    auto *projMaint = new QPushButton(QStringLiteral("Project Maintenance"), m_details);
    projMaint->setObjectName(QStringLiteral("btnPROJMAINT"));
    projMaint->setAutoDefault(false);
    auto *note = new QLabel(QStringLiteral("These settings become your default each time Orvane starts. The private directory is where "
                                           "you keep your own copy of the project's files: you check files out into it and in from it."),
                            m_details);
    note->setObjectName(QStringLiteral("lblNOTE"));
    note->setWordWrap(true);

    auto *grid = new QGridLayout(m_details);
    auto *codeLabel = new QLabel(QStringLiteral("&Project Name:"), m_details);
    codeLabel->setBuddy(m_code);
    auto *dirLabel = new QLabel(QStringLiteral("Private &Directory:"), m_details);
    dirLabel->setBuddy(m_dir);
    grid->addWidget(codeLabel, 0, 0);
    grid->addWidget(m_code, 0, 1);
    grid->addWidget(projMaint, 0, 2);
    grid->addWidget(dirLabel, 1, 0);
    grid->addWidget(m_dir, 1, 1);
    grid->addWidget(sel, 1, 2);
    grid->addWidget(note, 2, 0, 1, 3);
    grid->setColumnStretch(1, 1); // the fields widen with the dialog

    const auto [buttons, ok, close] = okCloseButtons(this);
    // Kept as members because loadProjects enables one and gives focus to the other.
    m_ok = ok;
    m_close = close;

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_empty);
    layout->addWidget(m_details);
    layout->addWidget(buttons);

    connect(m_ok, &QPushButton::clicked, this, &ActiveProjectDialog::btnOKClick);
    connect(m_close, &QPushButton::clicked, this, &ActiveProjectDialog::reject);
    connect(sel, &QPushButton::clicked, this, &ActiveProjectDialog::btnSELClick);
    connect(projMaint, &QPushButton::clicked, this, &ActiveProjectDialog::btnPROJMAINTClick);
    connect(m_dir, &QLineEdit::editingFinished, this, &ActiveProjectDialog::dedLOCALDIRExit);

    auto edit = admin::ActiveEdit::begin(session, m_ui);
    if (!edit) {
        // The reason is shown here, so runActiveDialog can return without a message of its own.
        showRefusal(this, edit.error());
        return;
    }
    m_edit.emplace(std::move(*edit));
    m_dir->setText(m_edit->stored().LocalDir);
    // A user with no stored row has no code to select, and the list then starts on its first
    // project.
    loadProjects(m_edit->hasRow() ? std::optional<int>(m_edit->stored().Code) : std::nullopt);
}

// Covers a dialog destroyed without passing through reject or a successful OK, which both leave
// m_edit empty.
ActiveProjectDialog::~ActiveProjectDialog()
{
    if (m_edit)
        m_edit->cancel();
}

// Refills the list from the database, with each project's code as item data, then shows either the
// fields or the notice that there are no projects. OK is enabled only when there is something to
// choose.
void ActiveProjectDialog::loadProjects(std::optional<int> select)
{
    m_code->clear();
    auto projects = admin::allProjects(m_session.db());
    if (!projects)
        MessageBoxes::error(this, projects.error().text);
    if (projects)
        for (const auto &p : *projects)
            m_code->addItem(p.Description, p.Code);
    // With codes 3, 7 and 9, selecting 7 gives index 1. Selecting 5 gives -1 from findData, so
    // nothing is chosen, and no selection asked for gives index 0.
    m_code->setCurrentIndex(select ? m_code->findData(*select) : (m_code->count() > 0 ? 0 : -1));
    const bool any = m_code->count() > 0;
    m_details->setVisible(any);
    m_empty->setVisible(!any);
    m_ok->setEnabled(any);
    if (!any)
        m_close->setFocus();
}

void ActiveProjectDialog::dedLOCALDIRExit()
{
    normaliseDirectoryField(m_dir);
}

void ActiveProjectDialog::btnSELClick()
{
    browseForDirectory(m_dir, this);
}

void ActiveProjectDialog::btnPROJMAINTClick()
{
    // Read before loadProjects clears the list. If the project was deleted in the maintenance
    // window, findData misses it and the list is left without a choice.
    const QVariant chosen = m_code->currentData();
    runProjectsDialog(m_session, this, chosen.isValid() ? std::optional<int>(chosen.toInt()) : std::nullopt);
    loadProjects(chosen.isValid() ? std::optional<int>(chosen.toInt()) : std::nullopt);
}

QString ActiveProjectDialog::createPrivateDirQuestion(const QString &dir)
{
    return QStringLiteral("The private directory '%1' does not exist.\n\nDo you want to create it?").arg(dir);
}

void ActiveProjectDialog::btnOKClick()
{
    if (!m_edit)
        return;
    // Pressing OK need not take the focus out of the field, so its exit handling is run here
    // before the text is read.
    dedLOCALDIRExit();
    const QString dir = m_dir->text();
    // An empty or relative path skips the question and goes on to accept, which has the last word
    // on it.
    if (!dir.isEmpty() && QDir::isAbsolutePath(dir) && !QFileInfo::exists(dir)) {
        if (!m_ui.confirm(createPrivateDirQuestion(dir))) {
            m_dir->setFocus();
            return;
        }
        (void)QDir().mkpath(dir); // a failure is reported by the directory's own check below
    }
    const QVariant chosen = m_code->currentData();
    // A refusal leaves m_edit in place, so the user can correct the values and press OK again.
    auto done = m_edit->accept(chosen.isValid() ? std::optional<int>(chosen.toInt()) : std::nullopt, m_dir->text(), m_ui);
    if (!done)
        return showRefusal(this, done.error());
    // Emptied without cancel, since the edit has been accepted; otherwise the destructor would
    // cancel it.
    m_edit.reset();
    accept();
}

// Escape and the window's close button arrive here as well as Close, so the edit is given up on
// each of these ways out.
void ActiveProjectDialog::reject()
{
    if (m_edit) {
        m_edit->cancel();
        m_edit.reset();
    }
    QDialog::reject();
}

int runActiveDialog(Session &session, QWidget *parent)
{
    ActiveProjectDialog dialog(session, parent);
    if (!dialog.ready())
        return QDialog::Rejected;
    return dialog.exec();
}

} // namespace orv::gui
