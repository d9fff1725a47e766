#pragma once

#include "db/Rows.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace orv {
class Session;
}

namespace orv::gui {

// The logon dialog: initials from the user list (never the support account), the name, and the
// password box, editable only for an account that has a password.
class LogonDialog : public QDialog
{
    Q_OBJECT
public:
    LogonDialog(Session &session, QWidget *parent = nullptr);

    // The account logged on after OK.
    const db::UserRow &user() const { return m_user; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillUsers();
    void cmbUSERSChange();
    void btnOKClick();

    Session &m_session;
    QComboBox *m_users;
    QLineEdit *m_name;
    QLineEdit *m_password;
    db::UserRow m_user;
    bool m_filled = false;
};

} // namespace orv::gui
