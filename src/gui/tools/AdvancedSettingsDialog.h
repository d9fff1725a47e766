#pragma once

#include "db/Rows.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orv {
class Session;
}

namespace orv::gui {

// "Program Settings - Advanced": the automatic logon of this desktop account and the entry of
// this program in the Lazarus IDE's tools menu.
class AdvancedSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    AdvancedSettingsDialog(Session &session, QWidget *parent = nullptr);

    // Where the IDE's options are looked for; tests point it at a fixture home directory.
    static QString lazarusHome;

private:
    void chkENABLEDClick();
    void btnADDClick();
    void btnOKClick();
    QString lazarusOptions() const;

    db::UserRow m_user;
    bool m_entryKept = false; // the stored entry is this user's and still valid
    QCheckBox *m_enabled;
    QLineEdit *m_password;
    QLabel *m_integration;
};

} // namespace orv::gui
