/*
 * Checks a user's choice of project and private directory and stores it in the user's ACTIVE row.
 * begin() locks the row if there is one and otherwise leaves m_edit empty, which later decides
 * between posting the edit and inserting a new row. A refused entry leaves the object open, so
 * accept() can be called again with a corrected one; a stored choice or cancel() ends it.
 */
#include "ActiveProject.h"

#include "DirectoryRules.h"
#include "Projects.h"
#include "db/Setup.h"
#include "db/TableAccess.h"

#include <QFileInfo>

namespace orv::admin {

namespace {

const QString kProject = QStringLiteral("cmbCODE");
const QString kLocalDir = QStringLiteral("dedLOCALDIR");
constexpr int kDirWidth = 255;

} // namespace

QString noProjectChosenText()
{
    return QStringLiteral("You have not specified a project code.\n\nThis should be the project you want to\nbe able to access.");
}

QString noPrivateDirText()
{
    return QStringLiteral(
        "You have not specified a private directory.\n\nThis should point to where you keep YOUR\ncopy of the development files.");
}

QString privateIsMasterText()
{
    return QStringLiteral("You have specified a private directory\nwhich is the same as the master directory\nfor this project.");
}

ActiveEdit::ActiveEdit(Session &session, std::optional<db::Edit<db::ActiveRow>> edit)
    : m_session(&session)
    , m_edit(std::move(edit))
{
    // Filled in even when an edit is held, but stored() returns it only when there is none.
    m_new.UserInits = session.currentUser();
}

Outcome<ActiveEdit> ActiveEdit::begin(Session &session, Interaction &ui)
{
    auto active = session.activeRow();
    ORV_TRY_DB(active);
    if (!*active)
        return ActiveEdit(session, std::nullopt);
    auto edit = session.lockAndEdit(**active, ui);
    ORV_TRY_DB(edit);
    return ActiveEdit(session, std::move(*edit));
}

const db::ActiveRow &ActiveEdit::stored() const
{
    return m_edit ? m_edit->original() : m_new;
}

Outcome<db::ActiveRow> ActiveEdit::accept(std::optional<int> code, const QString &privateDir, Interaction &ui)
{
    if (!m_open)
        return failed(Error {QStringLiteral("The active project is no longer being edited.")});
    if (!code)
        return refuse(ui, kProject, noProjectChosenText());
    // Read again from the database, since the project may have been deleted after the user's list
    // was filled.
    auto project = findProject(m_session->db(), *code);
    ORV_TRY_DB(project);
    if (!*project)
        return refuse(ui, kProject, projectGoneText());
    // Normalised once up front, so that the comparisons, the length test and the stored value all
    // concern the same text.
    const QString dir = db::normaliseDirectory(privateDir);
    if (dir.isEmpty())
        return refuse(ui, kLocalDir, noPrivateDirText());
    if (sameDirectory(dir, (*project)->MasterDir))
        return refuse(ui, kLocalDir, privateIsMasterText());
    // A path of 255 characters still passes, one of 256 is refused.
    if (dir.size() > kDirWidth)
        return refuse(ui, kLocalDir,
                      QStringLiteral("The private directory you have specified is longer\nthan %1 characters.").arg(kDirWidth));
    if (const QString wide = privateDirectoryTooWide(dir); !wide.isEmpty())
        return refuse(ui, kLocalDir, wide);
    if (auto written = db::testWriteAccess(dir); !written)
        return refuse(ui, kLocalDir, directoryInvalidText(QStringLiteral("private"), written.error().text));
    // This looks at the other projects only; the chosen one's master directory was compared above
    // and has its own text.
    auto clash = privateDirectoryClash(*m_session, dir, *code);
    ORV_TRY_DB(clash);
    if (!clash->isEmpty())
        return refuse(ui, kLocalDir, *clash);

    // Starts from the stored row, so its columns other than Code and LocalDir keep their values.
    db::ActiveRow row = stored();
    row.Code = *code;
    row.LocalDir = dir;
    if (m_edit) {
        m_edit->row = row;
        ORV_TRY_DB(m_edit->post());
    } else {
        db::Table<db::ActiveRow> active(m_session->db());
        // begin() found no row and so holds no lock, which is why the insert can still meet a row
        // added since then.
        auto posted = active.insert(row);
        if (!posted && posted.error().code == db::kUniqueViolation) {
            // Another copy of this user set a project meanwhile: change that row instead.
            auto edit = m_session->lockAndEdit(row, ui);
            ORV_TRY_DB(edit);
            // Only the two chosen columns are copied into the locked row, not the whole of the row
            // built above.
            edit->row.Code = row.Code;
            edit->row.LocalDir = row.LocalDir;
            ORV_TRY_DB(edit->post());
        } else {
            ORV_TRY_DB(posted);
        }
    }
    // Set only once the row is stored; from here accept() fails at its first test.
    m_open = false;
    return row;
}

void ActiveEdit::cancel()
{
    if (m_edit)
        m_edit->cancel();
    m_open = false;
}

} // namespace orv::admin
