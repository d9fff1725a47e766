/*
 * Maintains the categories of one project at a time: stepping between projects and categories,
 * adding, renaming and deleting. The projects are read once in the constructor; the categories are
 * read again on a change of project and after each add, rename, delete or cancel. m_project and
 * m_cat index those two lists, and m_cat is -1 when the project has no categories. The dialog is
 * either browsing or editing: m_adding or a held m_rename marks an edit under way, and OK or
 * Cancel ends it by reloading, which returns to browsing.
 */
#include "CategoriesDialog.h"

#include "AdminDialogs.h"
#include "RecordNavigator.h"
#include "CategoryAllocateDialog.h"
#include "admin/Projects.h"
#include "common/MessageBoxes.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace orv::gui {

CategoriesDialog::CategoriesDialog(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_ui(this)
{
    setObjectName(QStringLiteral("TfrmORVANECategories"));
    setWindowTitle(QStringLiteral("Category Maintenance"));

    m_empty = new QLabel(QStringLiteral("No projects have been set up yet. One must be added with System/Maintain/Projects before "
                                        "categories can be allocated to it."),
                         this);
    m_empty->setObjectName(QStringLiteral("lblEMPTY"));
    m_empty->setWordWrap(true);
    m_body = new QWidget(this);

    m_projectName = new QLineEdit(m_body);
    m_projectName->setObjectName(QStringLiteral("dedPROJECT"));
    setBoxEditable(m_projectName, false);
    // Makes a flat icon button whose hint serves as both tool tip and status tip.
    auto tool = [&](const char *name, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(m_body);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setStatusTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    m_prior2 = tool("btnPRIOR2", QStyle::SP_ArrowLeft, QStringLiteral("Previous project."));
    m_next2 = tool("btnNEXT2", QStyle::SP_ArrowRight, QStringLiteral("Next project."));
    m_nav = new RecordNavigator({QStringLiteral("Previous category for this project."), QStringLiteral("Next category."),
                                 QStringLiteral("New category for this project."), QStringLiteral("Delete category for this project."),
                                 QStringLiteral("Edit category description for this project."), QStringLiteral("Accept changes."),
                                 QStringLiteral("Cancel. Ignore changes.")},
                                m_body, QStringLiteral("btnEdit"));
    m_desc = new QLineEdit(m_body);
    m_desc->setObjectName(QStringLiteral("dedDESC"));
    m_desc->setMaxLength(50);
    m_noCats = new QLabel(QStringLiteral("No categories have been defined for this project."), m_body);
    m_noCats->setObjectName(QStringLiteral("lblNOCATS"));
    auto *note
        = new QLabel(QStringLiteral("Categories group the files of a project; the navigator shows one branch per category."), m_body);
    note->setObjectName(QStringLiteral("lblNOTE"));
    note->setWordWrap(true);

    auto *grid = new QGridLayout(m_body);
    auto *projectLabel = new QLabel(QStringLiteral("&Project:"), m_body);
    projectLabel->setBuddy(m_projectName);
    auto *projectRow = new QHBoxLayout;
    projectRow->addWidget(m_projectName);
    projectRow->addWidget(m_prior2);
    projectRow->addWidget(m_next2);
    grid->addWidget(projectLabel, 0, 0);
    grid->addLayout(projectRow, 0, 1);
    grid->addWidget(m_nav, 1, 0, 1, 2);
    auto *descLabel = new QLabel(QStringLiteral("Category &Description:"), m_body);
    descLabel->setBuddy(m_desc);
    grid->addWidget(descLabel, 2, 0);
    grid->addWidget(m_desc, 2, 1);
    grid->addWidget(m_noCats, 3, 0, 1, 2);
    grid->addWidget(note, 4, 0, 1, 2);

    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnCLOSE"));
    // Keeps Enter in the description field from pressing Close and losing the edit.
    close->setAutoDefault(false);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(close, QDialogButtonBox::RejectRole);
    auto *layout = new QVBoxLayout(this);
    // The notice and the body share the layout; one of them is hidden below, depending on whether
    // there are projects.
    layout->addWidget(m_empty);
    layout->addWidget(m_body);
    layout->addWidget(buttons);

    connect(m_prior2, &QToolButton::clicked, this, &CategoriesDialog::btnPRIOR2Click);
    connect(m_next2, &QToolButton::clicked, this, &CategoriesDialog::btnNEXT2Click);
    connect(m_nav->prior, &QToolButton::clicked, this, &CategoriesDialog::btnPRIORClick);
    connect(m_nav->next, &QToolButton::clicked, this, &CategoriesDialog::btnNEXTClick);
    connect(m_nav->add, &QToolButton::clicked, this, &CategoriesDialog::btnADDClick);
    connect(m_nav->del, &QToolButton::clicked, this, &CategoriesDialog::btnDELETEClick);
    connect(m_nav->edit, &QToolButton::clicked, this, &CategoriesDialog::btnEditClick);
    connect(m_nav->ok, &QToolButton::clicked, this, &CategoriesDialog::btnOKClick);
    connect(m_nav->cancel, &QToolButton::clicked, this, &CategoriesDialog::btnCANCELClick);
    connect(close, &QPushButton::clicked, this, &CategoriesDialog::reject);

    auto projects = admin::allProjects(session.db());
    if (!projects)
        MessageBoxes::error(this, projects.error().text);
    m_projects = projects ? *projects : QList<db::ProjectRow>();
    m_empty->setVisible(m_projects.isEmpty());
    m_body->setVisible(!m_projects.isEmpty());
    // The project handlers index m_projects directly, so a project is entered only when one
    // exists; otherwise the body with all its buttons stays hidden.
    if (!m_projects.isEmpty())
        moveToProject(0);
}

// Gives up a rename still held when the dialog is destroyed; after OK, Cancel or reject there is
// none.
CategoriesDialog::~CategoriesDialog()
{
    if (m_rename)
        m_rename->cancel();
}

// Reads the loaded list and not the field, so it still gives the old description while the user is
// typing a new one.
QString CategoriesDialog::shownCategory() const
{
    return m_cat >= 0 ? m_cats.at(m_cat).Description : QString();
}

// The index must be valid for m_projects; callers check it first. No category position is carried
// over from the project left behind.
void CategoriesDialog::moveToProject(int index)
{
    m_project = index;
    m_projectName->setText(m_projects.at(index).Description);
    reloadCategories(QString());
}

// Finds the position by description, because an index may point at another row once the list has
// changed. For Code, Docs, Tests, asking for Docs gives m_cat 1, an unknown name gives 0, and an
// empty list gives -1.
void CategoriesDialog::reloadCategories(const QString &positionOn)
{
    auto cats = admin::categoriesOf(m_session.db(), m_projects.at(m_project).Code);
    if (!cats)
        MessageBoxes::error(this, cats.error().text);
    m_cats = cats ? *cats : QList<db::CatRow>();
    m_cat = m_cats.isEmpty() ? -1 : 0;
    for (int i = 0; i < m_cats.size(); ++i)
        if (m_cats.at(i).Description == positionOn)
            m_cat = i;
    browse();
}

// Sets every control from m_project and m_cat, so it must run after either changes. It also puts
// the stored description back in the field and makes it read-only, which is how an edit disappears
// from view.
void CategoriesDialog::browse()
{
    const bool any = m_cat >= 0;
    m_desc->setText(shownCategory());
    m_desc->setVisible(any);
    m_noCats->setVisible(!any);
    setBoxEditable(m_desc, false);
    m_prior2->setEnabled(m_project > 0);
    m_next2->setEnabled(m_project < m_projects.size() - 1);
    // The arrows stop at the ends: with three categories, position 0 has no previous and position
    // 2 no next. Adding is possible even in an empty project, while deleting and editing need a
    // category.
    m_nav->browse(m_cat > 0, any && m_cat < m_cats.size() - 1, true, any, any);
}

// The project arrows are switched off because btnOKClick takes the project's code from m_project;
// moving during an add would put the category in another project. The field is shown explicitly,
// as browse hides it when the project has no categories.
void CategoriesDialog::beginEditing()
{
    m_prior2->setEnabled(false);
    m_next2->setEnabled(false);
    m_nav->editing();
    m_desc->setVisible(true);
    m_noCats->setVisible(false);
    setBoxEditable(m_desc, true);
    m_desc->setFocus();
}

void CategoriesDialog::btnPRIOR2Click()
{
    if (m_project > 0)
        moveToProject(m_project - 1);
}

void CategoriesDialog::btnNEXT2Click()
{
    if (m_project < m_projects.size() - 1)
        moveToProject(m_project + 1);
}

// Steps through the list already loaded, without going back to the database.
void CategoriesDialog::btnPRIORClick()
{
    if (stepRecord(m_cat, m_cats.size(), -1))
        browse();
}

void CategoriesDialog::btnNEXTClick()
{
    if (stepRecord(m_cat, m_cats.size(), 1))
        browse();
}

// Nothing is stored until OK. m_cat is left alone, so Cancel comes back to the category shown
// before.
void CategoriesDialog::btnADDClick()
{
    m_adding = true;
    m_desc->clear();
    beginEditing();
}

// The rename has to begin before the field opens; if it is refused, the dialog simply stays in
// browsing.
void CategoriesDialog::btnEditClick()
{
    if (m_cat < 0)
        return;
    auto rename = admin::CategoryRename::begin(m_session, m_cats.at(m_cat), m_ui);
    if (!rename)
        return showRefusal(this, rename.error());
    m_rename.emplace(std::move(*rename));
    // Taken from the rename's own row, since the loaded list was read earlier and may be older.
    m_desc->setText(m_rename->stored().Description);
    beginEditing();
}

void CategoriesDialog::btnOKClick()
{
    const int code = m_projects.at(m_project).Code;
    // The flag picks an add, a held rename picks its accept, and with neither the result is an
    // empty refusal. That last branch names its type so that the conditional's branches agree.
    admin::Outcome<db::CatRow> done = m_adding ? admin::addCategory(m_session, code, m_desc->text(), m_ui)
        : m_rename                             ? m_rename->accept(m_desc->text(), m_ui)
                                               : admin::Outcome<db::CatRow>(tl::unexpected(admin::Refusal {}));
    // The refusal leaves m_adding or m_rename as it was, so the field stays open for another try
    // or a Cancel.
    if (!done)
        return showRefusal(this, done.error());
    m_adding = false;
    m_rename.reset();
    // Positions on the description in the returned row, so the new or renamed category is the one
    // shown, wherever it falls in the list.
    reloadCategories(done->Description);
}

void CategoriesDialog::btnCANCELClick()
{
    if (m_rename)
        m_rename->cancel();
    m_rename.reset();
    m_adding = false;
    // shownCategory still names the category from before the edit, so the reload returns to it if
    // it is still there.
    reloadCategories(shownCategory());
}

void CategoriesDialog::btnDELETEClick()
{
    if (m_cat < 0)
        return;
    // Worked out before the delete, while the list still holds the row. From Code, Docs, Tests,
    // deleting Docs moves to Tests, and deleting Tests falls back to Docs. Deleting the sole
    // category finds neither, and value() gives a default row instead of failing.
    const QString neighbour = m_cats.value(m_cat + 1, m_cats.value(m_cat - 1)).Description;
    auto done = admin::deleteCategory(
        m_session, m_projects.at(m_project).Code, shownCategory(), m_ui,
        [this](int files, const QStringList &targets) { return CategoryAllocateDialog::choose(files, targets, this); });
    if (!done)
        return showRefusal(this, done.error());
    reloadCategories(neighbour);
}

// Closing in the middle of an edit drops it: a held rename is cancelled before the dialog goes,
// and a half-typed new category was not yet stored.
void CategoriesDialog::reject()
{
    if (m_rename)
        m_rename->cancel();
    m_rename.reset();
    m_adding = false;
    QDialog::reject();
}

// Runs the dialog even when there are no projects, because it then shows its own notice.
int runCategoriesDialog(Session &session, QWidget *parent)
{
    CategoriesDialog dialog(session, parent);
    return dialog.exec();
}

} // namespace orv::gui
