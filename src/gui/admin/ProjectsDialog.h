/*
 * Declares a dialog that keeps a loaded list of projects, the index of the one shown and, while a
 * change is under way, an edit object with its own copy of the row. Whether that object exists is
 * the sole mark of the editing state, and the private methods consult it to decide what to show
 * and what to unlock.
 */
#pragma once

#include "admin/Projects.h"
#include "common/GuiInteraction.h"

#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orv::gui {

class RecordNavigator;

// Project maintenance: the projects in code order one at a time, added, edited and deleted by
// any user.
class ProjectsDialog : public QDialog
{
    Q_OBJECT
public:
    ProjectsDialog(Session &session, QWidget *parent = nullptr, std::optional<int> code = std::nullopt);
    ~ProjectsDialog() override;

    bool editing() const { return m_edit.has_value(); }
    std::optional<int> shownCode() const;
    // Overridden so that closing the dialog also cancels an open edit.
    void reject() override;

private:
    void btnPRIORClick();
    void btnNEXTClick();
    void btnADDClick();
    void btnDELETEClick();
    void btnEDITClick();
    void btnOKClick();
    void btnCANCELClick();
    void btnSELClick();
    void chkCOMMENTSClick();
    void cmbPURGEChange();
    void cmbORIGChange();
    void cmbSTOREChange();
    void dedMASTERDIRExit();

    void reload(std::optional<int> positionOn);
    void showRecord();
    void browse();
    void beginEditing();
    void applyCommentRule();
    void applyPurgeRule();
    void applyStoreRule();
    bool databaseChosen() const;
    void collect(db::ProjectRow &row) const;

    Session &m_session;
    GuiInteraction m_ui;
    QList<db::ProjectRow> m_projects;
    // Full names by initials, filled once in the constructor; initials not found here are shown as
    // unknown.
    QHash<QString, QString> m_userNames;
    // Index into m_projects, or -1 exactly when that list is empty after a load.
    int m_index = -1;
    std::optional<admin::ProjectEdit> m_edit;

    RecordNavigator *m_nav;
    QWidget *m_details;
    QLabel *m_note;
    QLineEdit *m_name, *m_master, *m_client, *m_userName, *m_startCom, *m_endCom, *m_after;
    QLineEdit *m_filters[admin::kProjectFilters];
    QComboBox *m_store, *m_orig, *m_purge, *m_period, *m_events;
    QCheckBox *m_comments, *m_vcontrol;
    QPushButton *m_sel;
};

} // namespace orv::gui
