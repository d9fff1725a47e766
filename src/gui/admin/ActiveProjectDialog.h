#pragma once

#include "admin/ActiveProject.h"
#include "common/GuiInteraction.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv::gui {

// The user's active project and private directory. The user's ACTIVE row is held from the
// opening of the dialog to its close.
class ActiveProjectDialog : public QDialog
{
    Q_OBJECT
public:
    ActiveProjectDialog(Session &session, QWidget *parent = nullptr);
    ~ActiveProjectDialog() override;

    // False when the row could not be taken; the dialog is then not to be shown.
    bool ready() const { return m_edit.has_value(); }
    void reject() override;

    // Asked on Okay when the private directory does not exist yet; Yes creates it.
    static QString createPrivateDirQuestion(const QString &dir);

private:
    void btnOKClick();
    void btnSELClick();
    void btnPROJMAINTClick();
    void dedLOCALDIRExit();
    void loadProjects(std::optional<int> select);

    Session &m_session;
    GuiInteraction m_ui;
    std::optional<admin::ActiveEdit> m_edit;

    QWidget *m_details;
    QLabel *m_empty;
    QComboBox *m_code;
    QLineEdit *m_dir;
    QPushButton *m_ok, *m_close;
};

} // namespace orv::gui
