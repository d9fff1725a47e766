/*
 * Shows user accounts one at a time and lets the current user add, change or delete them as far as
 * the rights allow. m_edit decides the state: empty means browsing the row at m_index, filled
 * means editing. reload() reads the accounts and ends in browse(), while beginEditing() opens the
 * boxes and leaves the password part to chkPWClick() and dedOLDExit(). An existing password has to
 * be confirmed before a new one can be typed, and the confirmed text waits in m_confirmedOld until
 * OK gathers all entries and passes them to the edit.
 */
#include "UsersDialog.h"

#include "AdminDialogs.h"
#include "RecordNavigator.h"
#include "common/MessageBoxes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValidator>

namespace orv::gui {

namespace {

// Initials are upper case as they are typed.
class UpperCase : public QValidator
{
public:
    using QValidator::QValidator;
    // Changes the text in place, which a line edit then takes over as its content. Everything is
    // acceptable, so the length is limited by the box alone.
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

UsersDialog::UsersDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
{
    setObjectName(QStringLiteral("TfrmORVANEUsers"));
    setWindowTitle(QStringLiteral("User Maintenance"));

    m_nav = new RecordNavigator({QStringLiteral("Previous user."), QStringLiteral("Next user."), QStringLiteral("New user."),
                                 QStringLiteral("Delete user."), QStringLiteral("Edit user."), QStringLiteral("Accept changes."),
                                 QStringLiteral("Cancel changes.")},
                                this);
    m_inits = fieldBox(this, "dedINITS", 4);
    m_inits->setValidator(new UpperCase(m_inits));
    m_fullName = fieldBox(this, "dedFULLNAME", 70);
    m_loggedOn = new QCheckBox(QStringLiteral("&Logged On"), this);
    m_loggedOn->setObjectName(QStringLiteral("chkLOGGEDON"));
    m_enabled = new QCheckBox(QStringLiteral("&Enabled"), this);
    m_enabled->setObjectName(QStringLiteral("chkENABLED"));
    m_pw = new QCheckBox(QStringLiteral("En&abled"), this);
    m_pw->setObjectName(QStringLiteral("chkPW"));
    m_old = fieldBox(this, "dedOLD", admin::kPasswordLimit);
    m_pw1 = fieldBox(this, "dedPW1", admin::kPasswordLimit);
    m_pw2 = fieldBox(this, "dedPW2", admin::kPasswordLimit);
    for (QLineEdit *p : {m_old, m_pw1, m_pw2})
        p->setEchoMode(QLineEdit::Password);
    m_email = fieldBox(this, "dedEMAIL", 255);
    m_telephone = fieldBox(this, "dedTELEPHONE", 30);
    const char *contactNames[] = {"rdb1", "rdb2", "rdb3"};
    const QString contactCaptions[]
        = {QStringLiteral("Use Orvane Message System"), QStringLiteral("Use E-Mail"), QStringLiteral("Use Telephone")};
    auto *contacts = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        m_rdb[i] = new QRadioButton(contactCaptions[i], this);
        m_rdb[i]->setObjectName(QString::fromLatin1(contactNames[i]));
        // The array index plus one is the contact number used throughout: rdb1 at index 0 stands
        // for ContactSystem 1, rdb3 at index 2 for 3.
        contacts->addButton(m_rdb[i], i + 1);
    }

    auto *details = new QGridLayout;
    int row = 0;
    auto labelled = [&](const QString &caption, QWidget *w) {
        auto *l = new QLabel(caption, this);
        l->setBuddy(w);
        details->addWidget(l, row, 0);
        details->addWidget(w, row++, 1);
    };
    labelled(QStringLiteral("&Initials:"), m_inits);
    labelled(QStringLiteral("&Full Name:"), m_fullName);
    details->addWidget(m_loggedOn, row, 0);
    details->addWidget(m_enabled, row++, 1);
    labelled(QStringLiteral("&E-Mail Address:"), m_email);
    labelled(QStringLiteral("&Telephone Number:"), m_telephone);

    auto *password = new QGroupBox(QStringLiteral("Password"), this);
    auto *pwGrid = new QGridLayout(password);
    // The password boxes were created as children of the dialog; adding them to this grid moves
    // them into the group box, where showRefusal() still finds them by name.
    pwGrid->addWidget(m_pw, 0, 0, 1, 2);
    int pwRow = 1;
    for (const auto &[caption, w] : {std::pair {QStringLiteral("&Password:"), m_old}, std::pair {QStringLiteral("&New Password:"), m_pw1},
                                     std::pair {QStringLiteral("&Verify:"), m_pw2}}) {
        auto *l = new QLabel(caption, password);
        l->setBuddy(w);
        pwGrid->addWidget(l, pwRow, 0);
        pwGrid->addWidget(w, pwRow++, 1);
    }
    auto *contact = new QGroupBox(QStringLiteral("Contact"), this);
    auto *contactRows = new QVBoxLayout(contact);
    for (auto *r : m_rdb)
        contactRows->addWidget(r);

    m_close = new QPushButton(QStringLiteral("&Close"), this);
    m_close->setObjectName(QStringLiteral("btnCLOSE"));
    // Keeps Enter in a text box from pressing Close, which would cancel the edit.
    m_close->setAutoDefault(false);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_close, QDialogButtonBox::RejectRole);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_nav);
    layout->addLayout(details);
    layout->addWidget(password);
    layout->addWidget(contact);
    layout->addWidget(buttons);

    connect(m_nav->prior, &QToolButton::clicked, this, &UsersDialog::btnPRIORClick);
    connect(m_nav->next, &QToolButton::clicked, this, &UsersDialog::btnNEXTClick);
    connect(m_nav->add, &QToolButton::clicked, this, &UsersDialog::btnADDClick);
    connect(m_nav->del, &QToolButton::clicked, this, &UsersDialog::btnDELETEClick);
    connect(m_nav->edit, &QToolButton::clicked, this, &UsersDialog::btnEDITClick);
    connect(m_nav->ok, &QToolButton::clicked, this, &UsersDialog::btnOKClick);
    connect(m_nav->cancel, &QToolButton::clicked, this, &UsersDialog::btnCANCELClick);
    connect(m_close, &QPushButton::clicked, this, &UsersDialog::reject);
    connect(m_pw, &QCheckBox::clicked, this, &UsersDialog::chkPWClick);
    connect(m_old, &QLineEdit::editingFinished, this, &UsersDialog::dedOLDExit);
    for (QLineEdit *trimmed : {m_fullName, m_email, m_telephone})
        connect(trimmed, &QLineEdit::editingFinished, trimmed, [trimmed] {
            if (!trimmed->isReadOnly() && trimmed->text() != trimmed->text().trimmed())
                trimmed->setText(trimmed->text().trimmed());
        });

    reload(QString());
}

// Cancels an edit that is still open when the dialog is destroyed; after OK, Cancel or reject()
// there is none left.
UsersDialog::~UsersDialog()
{
    if (m_edit)
        m_edit->cancel();
}

QString UsersDialog::shownInits() const
{
    return m_index >= 0 ? m_users.at(m_index).UserInits : QString();
}

// Reads the accounts and selects the one with the given initials, or the first when none match, as
// on opening. After a failed read the list is empty, m_index is -1 and the boxes go blank.
void UsersDialog::reload(const QString &positionOn)
{
    auto users = admin::visibleUsers(m_session.db());
    if (!users) {
        MessageBoxes::error(this, users.error().text);
        m_users.clear();
    } else {
        m_users = *users;
    }
    m_index = m_users.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_users.size(); ++i)
        if (m_users.at(i).UserInits == positionOn)
            m_index = i;
    browse();
}

void UsersDialog::showRecord()
{
    // An open edit takes precedence over the list, so m_edit must be reset before a reload that is
    // to show the saved state.
    const db::UserRow u = m_edit ? m_edit->stored() : m_index >= 0 ? m_users.at(m_index) : db::UserRow();
    m_inits->setText(u.UserInits);
    m_fullName->setText(u.Fullname);
    m_loggedOn->setChecked(u.LoggedOn);
    m_enabled->setChecked(u.Enabled);
    // The password itself isn't shown; the check mark tells only whether one is set, which a
    // nonzero Password1 stands for.
    m_pw->setChecked(u.Password1 != 0);
    m_old->clear();
    m_pw1->clear();
    m_pw2->clear();
    // Cleared with the boxes so that a confirmation given for one account can't carry over to the
    // next one shown.
    m_confirmedOld.clear();
    m_email->setText(u.EMailAddress);
    m_telephone->setText(u.TelephoneNo);
    for (int i = 0; i < 3; ++i)
        m_rdb[i]->setChecked(u.ContactSystem == i + 1);
}

void UsersDialog::browse()
{
    showRecord();
    for (QLineEdit *b : {m_inits, m_fullName, m_old, m_pw1, m_pw2, m_email, m_telephone})
        setBoxEditable(b, false);
    for (auto *r : m_rdb)
        r->setEnabled(false);
    m_pw->setEnabled(false);
    const QString me = m_session.currentUser();
    const QString shown = shownInits();
    // Stepping depends on the position alone, the other buttons on what the current user may do.
    // Delete and edit also need a shown account, so an empty list turns them off whatever the
    // rights.
    m_nav->browse(m_index > 0, m_index >= 0 && m_index < m_users.size() - 1, admin::mayAddAccounts(me),
                  m_index >= 0 && admin::mayDeleteAccount(me, shown), m_index >= 0 && admin::mayEditAccount(me, shown));
    applyFlagRule();
}

// The two flags open only in an edit that permits changing them. Without an edit both are locked,
// which is why browse() can call this as well.
void UsersDialog::applyFlagRule()
{
    const bool on = m_edit && m_edit->mayChangeFlags();
    m_loggedOn->setEnabled(on);
    m_enabled->setEnabled(on);
}

void UsersDialog::beginEditing()
{
    showRecord();
    m_nav->editing();
    // Initials can be typed for a new account only; an existing one keeps them, and reload() finds
    // accounts by them.
    setBoxEditable(m_inits, m_edit->adding());
    for (QLineEdit *b : {m_fullName, m_email, m_telephone})
        setBoxEditable(b, true);
    // An account with a password starts with just the old password box open, and the check box
    // stays locked until dedOLDExit() confirms the entry. Without a password there is nothing to
    // confirm and the check box is free at once.
    setBoxEditable(m_old, m_edit->hasPassword());
    m_pw->setEnabled(!m_edit->hasPassword());
    m_rdb[0]->setEnabled(true);
    m_rdb[1]->setEnabled(false);
    m_rdb[2]->setEnabled(false);
    applyFlagRule();
    // Must follow showRecord(), whose check mark it reads. It may move the focus to a password
    // box, so the callers set their own focus after beginEditing() returns.
    chkPWClick();
}

void UsersDialog::btnPRIORClick()
{
    if (stepRecord(m_index, m_users.size(), -1))
        browse();
}

void UsersDialog::btnNEXTClick()
{
    if (stepRecord(m_index, m_users.size(), 1))
        browse();
}

void UsersDialog::btnADDClick()
{
    auto edit = admin::AccountEdit::add(m_session, m_ui);
    if (!edit)
        return showRefusal(this, edit.error());
    // Reached only if the add was allowed; after a refusal m_edit stays empty and the dialog keeps
    // browsing.
    m_edit.emplace(std::move(*edit));
    beginEditing();
    m_inits->setFocus();
}

void UsersDialog::btnEDITClick()
{
    auto edit = admin::AccountEdit::edit(m_session, shownInits(), m_ui);
    if (!edit)
        return showRefusal(this, edit.error());
    m_edit.emplace(std::move(*edit));
    beginEditing();
    m_fullName->setFocus();
}

void UsersDialog::btnDELETEClick()
{
    const int at = m_index;
    auto done = admin::deleteAccount(m_session, shownInits(), m_ui);
    if (!done)
        return showRefusal(this, done.error());
    // Takes the neighbour from the list as it was before the deletion: of three users, deleting
    // index 1 moves to the old index 2, and deleting index 2 moves to index 1. Indexes out of
    // range give a default row, so the last remaining account needs no special case.
    reload(m_users.value(at + 1, m_users.value(at - 1)).UserInits);
}

// Sets the password boxes to match the check mark, both on a click and when an edit begins.
// Unchecked, all three are locked and, during an edit, emptied. Checked, the account's state
// decides which boxes open.
void UsersDialog::chkPWClick()
{
    m_old->clear();
    if (m_pw->isChecked()) {
        if (!m_edit)
            return;
        // With a password already set only the old one can be entered first; the new boxes wait
        // for dedOLDExit(). Otherwise the new password can be typed directly.
        if (!m_edit->adding() && m_edit->hasPassword()) {
            setBoxEditable(m_old, true);
            m_old->setFocus();
        } else {
            setBoxEditable(m_pw1, true);
            setBoxEditable(m_pw2, true);
            m_pw1->setFocus();
        }
        return;
    }
    for (QLineEdit *b : {m_old, m_pw1, m_pw2}) {
        setBoxEditable(b, false);
        if (m_edit)
            b->clear();
    }
}

// Checks the old password when its box is left. A match unlocks the check box and the two new
// boxes; a mismatch locks them again and forgets an earlier confirmation, so a wrong second entry
// undoes a correct first one.
void UsersDialog::dedOLDExit()
{
    if (!m_edit || m_old->isReadOnly())
        return;
    const bool confirmed = m_edit->oldPasswordMatches(m_old->text());
    m_confirmedOld = confirmed ? m_old->text() : QString();
    m_pw->setEnabled(confirmed);
    setBoxEditable(m_pw1, confirmed);
    setBoxEditable(m_pw2, confirmed);
    if (confirmed)
        m_pw1->setFocus();
}

void UsersDialog::btnOKClick()
{
    if (!m_edit)
        return;
    // Starts from the edit's own details, so whatever isn't set below keeps its value, including
    // the contact when no radio button is checked.
    admin::AccountDetails d = m_edit->details();
    d.inits = m_inits->text();
    d.fullName = m_fullName->text();
    d.email = m_email->text();
    d.telephone = m_telephone->text();
    for (int i = 0; i < 3; ++i)
        if (m_rdb[i]->isChecked())
            d.contact = i + 1;
    d.loggedOn = m_loggedOn->isChecked();
    d.enabled = m_enabled->isChecked();
    // Taken from the confirmed copy because chkPWClick() empties the box. A user who confirms the
    // password and then unchecks the mark to remove it still sends the old one along.
    d.password.oldPassword = m_confirmedOld;
    // Three cases: unchecked means no password; checked and enabled means the new password and its
    // repeat are sent; checked but disabled means the existing password was not confirmed, and the
    // mode stays as details() gave it.
    if (!m_pw->isChecked()) {
        d.password.mode = admin::PasswordChange::Mode::Off;
    } else if (m_pw->isEnabled()) {
        d.password.mode = admin::PasswordChange::Mode::Set;
        d.password.newPassword = m_pw1->text();
        d.password.verify = m_pw2->text();
    }
    auto done = m_edit->accept(d, m_ui);
    // The edit remains open after a refusal, with the entries still in the boxes.
    if (!done)
        return showRefusal(this, done.error());
    m_edit.reset();
    reload(done->UserInits);
}

void UsersDialog::btnCANCELClick()
{
    if (!m_edit)
        return;
    m_edit->cancel();
    m_edit.reset();
    // m_index didn't move during the edit, so this returns to the account shown before, even after
    // a cancelled add.
    reload(shownInits());
}

// Every way of closing the dialog without OK leads here, and an open edit must be cancelled before
// the base class ends the dialog.
void UsersDialog::reject()
{
    if (m_edit) {
        m_edit->cancel();
        m_edit.reset();
    }
    QDialog::reject();
}

int runUsersDialog(Session &session, QWidget *parent)
{
    UsersDialog dialog(session, parent);
    return dialog.exec();
}

} // namespace orv::gui
