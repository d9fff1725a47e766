/*
 * Holds a list of projects and a list of categories, each with its own current index, so that both
 * can be stepped through one row at a time. A change in progress is either an add, marked by a
 * flag, or a rename, held as an object; either one makes editing() true.
 */
#pragma once

#include "admin/Categories.h"
#include "common/GuiInteraction.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace orv::gui {

class RecordNavigator;

// Category maintenance: a project selector and the project's categories one at a time.
class CategoriesDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CategoriesDialog(Session &session, QWidget *parent = nullptr);
    ~CategoriesDialog() override;

    bool editing() const { return m_adding || m_rename.has_value(); }
    QString shownCategory() const;
    void reject() override;

private:
    void btnPRIOR2Click();
    void btnNEXT2Click();
    void btnPRIORClick();
    void btnNEXTClick();
    void btnADDClick();
    void btnDELETEClick();
    void btnEditClick();
    void btnOKClick();
    void btnCANCELClick();

    void moveToProject(int index);
    void reloadCategories(const QString &positionOn);
    void browse();
    void beginEditing();

    Session &m_session;
    GuiInteraction m_ui;
    QList<db::ProjectRow> m_projects;
    int m_project = -1;
    QList<db::CatRow> m_cats;
    // Like m_project, starts at -1, which is no valid index, so nothing counts as selected before
    // a list is loaded.
    int m_cat = -1;
    bool m_adding = false;
    std::optional<admin::CategoryRename> m_rename;

    QWidget *m_body;
    QLabel *m_empty, *m_noCats;
    QLineEdit *m_projectName, *m_desc;
    QToolButton *m_prior2, *m_next2;
    RecordNavigator *m_nav;
};

} // namespace orv::gui
