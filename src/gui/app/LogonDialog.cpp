/*
 * Turns a choice of initials and an optional password into a logged-on account. The user list is
 * filled when the dialog is first shown, and a choice in it re-reads that account to show its name
 * and open or lock the password box. OK checks the entry, marks the account as logged on,
 * remembers the initials and accepts, in that order. A step that fails before then leaves the
 * dialog open, so user() has meaning only once the dialog was accepted.
 */
#include "LogonDialog.h"

#include "Session.h"
#include "admin/Logon.h"
#include "app/OrvaneApplication.h"
#include "app/SessionLife.h"
#include "app/UserSettings.h"
#include "common/DialogButtons.h"
#include "common/GuiInteraction.h"
#include "common/MessageBoxes.h"
#include "db/TableAccess.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orv::gui {

namespace {

// Sets the read-only state and the matching colours together. btnOKClick later reads the read-only
// state back to learn whether a password applies.
void setEditable(QLineEdit *box, bool editable)
{
    box->setReadOnly(!editable);
    QPalette p = box->palette();
    const QPalette standard = box->style()->standardPalette();
    p.setColor(QPalette::Base, editable ? standard.color(QPalette::ToolTipBase) : standard.color(QPalette::Window));
    p.setColor(QPalette::Text, editable ? standard.color(QPalette::ToolTipText) : standard.color(QPalette::Text));
    box->setPalette(p);
}

} // namespace

LogonDialog::LogonDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("TfrmORVANELogon"));
    setWindowTitle(QStringLiteral("Orvane - System Logon"));

    m_users = new QComboBox(this);
    m_users->setObjectName(QStringLiteral("cmbUSERS"));
    m_users->setEditable(false);
    auto *usersLabel = new QLabel(QStringLiteral("&Initials:"), this);
    usersLabel->setBuddy(m_users);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("dedUSERNAME"));
    setEditable(m_name, false);
    // The name is display only, so the tab order passes it by.
    m_name->setFocusPolicy(Qt::NoFocus);

    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("dedPW"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMaxLength(12);
    auto *passwordLabel = new QLabel(QStringLiteral("&Password:"), this);
    passwordLabel->setBuddy(m_password);

    const auto [buttons, ok, close] = okCloseButtons(this);

    auto *grid = new QGridLayout(this);
    grid->addWidget(usersLabel, 0, 0);
    grid->addWidget(m_users, 0, 1);
    grid->addWidget(m_name, 0, 2);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_password, 1, 1, 1, 2);
    grid->addWidget(buttons, 2, 0, 1, 3);
    resize(360, sizeHint().height());

    connect(ok, &QPushButton::clicked, this, &LogonDialog::btnOKClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // activated fires for a choice by the user, not for setCurrentIndex, which is why fillUsers
    // calls the handler itself.
    connect(m_users, &QComboBox::activated, this, &LogonDialog::cmbUSERSChange);
}

void LogonDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again keeps its list and choice. The flag is set before
    // the fill, so a failed read is not repeated on the next show.
    if (!m_filled) {
        m_filled = true;
        fillUsers();
    }
}

void LogonDialog::fillUsers()
{
    auto users = db::Table<db::UserRow>(m_session.db()).rows(db::Where().ne(QStringLiteral("UserInits"), admin::supportInits()));
    if (!users) {
        OrvaneApplication::reportUnhandled(users.error().text);
        return;
    }
    m_users->clear();
    for (const auto &u : *users)
        m_users->addItem(u.UserInits);
    // The last user who logged on from this account first, else the first by initials.
    const int last = m_users->findText(app::lastLogonUser(*app::openUserSettings()));
    // findText gives -1 when the remembered initials are not in the list: with three users and no
    // match the index becomes 0, and with an empty list it stays -1.
    m_users->setCurrentIndex(last >= 0 ? last : m_users->count() > 0 ? 0 : -1);
    cmbUSERSChange();
    m_users->setFocus();
}

void LogonDialog::cmbUSERSChange()
{
    // Two levels of result: the outer one fails on a database error, the inner one is empty when
    // no such account is found.
    auto user = admin::findVisibleUser(m_session.db(), m_users->currentText());
    if (!user) {
        OrvaneApplication::reportUnhandled(user.error().text);
        return;
    }
    // The account can have gone since the list was filled.
    if (!*user) {
        m_name->clear();
        MessageBoxes::error(this, app::initialsGoneText());
        return;
    }
    m_name->setText((*user)->Fullname);
    // A zero Password1 means the account has no password. Text typed for the account chosen before
    // is then dropped and the box is locked.
    const bool hasPassword = (*user)->Password1 != 0;
    if (!hasPassword)
        m_password->clear();
    setEditable(m_password, hasPassword);
}

void LogonDialog::btnOKClick()
{
    GuiInteraction ui(this);
    // A locked box counts as an empty password.
    const QString typed = m_password->isReadOnly() ? QString() : m_password->text();
    auto check = app::checkDialogLogon(m_session.db(), m_users->currentText(), typed, ui);
    if (!check) {
        OrvaneApplication::reportUnhandled(check.error().text);
        return;
    }
    // A check without a user is a refusal rather than a database error; the dialog stays open with
    // the cursor where the entry must be corrected.
    if (!check->user) {
        if (check->focus == app::LogonFocus::Initials) {
            m_users->setFocus();
        } else if (check->focus == app::LogonFocus::Password) {
            m_password->setFocus();
            m_password->selectAll();
        }
        return;
    }
    // Marking comes before m_user is set, so a failure here leaves no account behind as logged on.
    if (auto marked = app::markLoggedOn(m_session, *check->user, ui); !marked) {
        OrvaneApplication::reportUnhandled(marked.error().text);
        return;
    }
    m_user = *check->user;
    // The flag is set by hand in this copy, which spares reading the row again.
    m_user.LoggedOn = true;
    app::rememberLogonUser(*app::openUserSettings(), m_user.UserInits);
    accept();
}

} // namespace orv::gui
