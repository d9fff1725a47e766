#pragma once

#include "admin/Users.h"
#include "common/GuiInteraction.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace orv::gui {

class RecordNavigator;

// User maintenance: the visible accounts one at a time; anyone edits his own account, the
// administrator adds and deletes accounts and logs others off or disables them.
class UsersDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UsersDialog(Session &session, QWidget *parent = nullptr);
    ~UsersDialog() override;

    bool editing() const { return m_edit.has_value(); }
    // The account shown while browsing.
    QString shownInits() const;
    void reject() override;

private:
    void btnPRIORClick();
    void btnNEXTClick();
    void btnADDClick();
    void btnDELETEClick();
    void btnEDITClick();
    void btnOKClick();
    void btnCANCELClick();
    void chkPWClick();
    void dedOLDExit();

    void reload(const QString &positionOn);
    void showRecord();
    void browse();
    void beginEditing();
    void applyFlagRule();

    Session &m_session;
    GuiInteraction m_ui;
    QList<db::UserRow> m_users;
    int m_index = -1;
    std::optional<admin::AccountEdit> m_edit;
    QString m_confirmedOld;

    RecordNavigator *m_nav;
    QLineEdit *m_inits, *m_fullName, *m_old, *m_pw1, *m_pw2, *m_email, *m_telephone;
    QCheckBox *m_loggedOn, *m_enabled, *m_pw;
    QRadioButton *m_rdb[3];
    QPushButton *m_close;
};

} // namespace orv::gui
