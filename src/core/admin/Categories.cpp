/*
 * Lists, adds, renames and deletes the categories of a project. Input is checked first, then the
 * change and its event are written inside one transaction. An add picks its code while holding the
 * project's row, and a rename or delete works under the category's row lock. A delete moves the
 * files out one by one before its transaction starts and counts them again inside it. Refusals
 * found within a transaction are carried out in flags and shown after its block, so no box waits
 * for the user while it is open.
 */
#include "Categories.h"

#include "Projects.h"
#include "db/TableAccess.h"

#include <QSet>

namespace orv::admin {

namespace {

const QString kDesc = QStringLiteral("dedDESC");
const QString kCats = QStringLiteral("cmbCATS");
constexpr int kNameWidth = 50;
constexpr int kMaxMovePasses = 100;

db::Where ofProject(int projCode)
{
    return db::Where().eq(QStringLiteral("ProjCode"), projCode);
}

db::Where filesIn(int projCode, int catCode)
{
    return ofProject(projCode).eq(QStringLiteral("CatCode"), catCode);
}

QString categoryGoneText(const QString &name)
{
    return QStringLiteral("The category '%1' no longer exists\nin this project.").arg(name);
}

// A name fit for a category, or the refusal.
Outcome<QString> checkedName(const QString &entry, Interaction &ui)
{
    // Trimmed before the tests, so an entry of blanks counts as missing and the stored name has no
    // outer spaces.
    const QString name = entry.trimmed();
    if (name.isEmpty())
        return refuse(ui, kDesc, categoryNameMissingText());
    if (name.size() > kNameWidth)
        return refuse(ui, kDesc, QStringLiteral("The description you have specified is longer\nthan %1 characters.").arg(kNameWidth));
    return name;
}

// Within a transaction: holds the project's row against other copies adding a category to it
// until the transaction ends (the embedded engine's write lock already does). False when the
// project is gone.
Result<bool> holdProject(db::Database &db, int projCode)
{
    // SQLite has no SELECT ... FOR UPDATE, so here only the project's existence is looked up.
    if (db.backend() == db::Backend::Sqlite) {
        auto p = findProject(db, projCode);
        if (!p)
            return fail(p.error());
        return p->has_value();
    }
    // A second copy running this query for the same project waits until the first one's
    // transaction ends. No row means that the project is gone, so next() is the answer.
    auto q = db.exec(QStringLiteral("SELECT 1 FROM \"PROJECTS\" WHERE \"Code\" = ? FOR UPDATE"), {projCode});
    if (!q)
        return fail(q.error());
    return q->next();
}

} // namespace

QString allocationNote(int fileCount)
{
    return QStringLiteral("The category you have selected is currently allocated to\n%1 file(s) in the specified project.\n\n"
                          "Please specify what category to move these file(s) to.")
        .arg(fileCount);
}

QString categoryNameMissingText()
{
    return QStringLiteral("You must specify a description\nfor this category.");
}

QString categoryExistsText()
{
    return QStringLiteral("You have specified a description\nwhich already exists in this project.");
}

QString miscellaneousUndeletableText()
{
    return QStringLiteral("You cannot delete the\n'Miscellaneous' category.");
}

Result<QList<db::CatRow>> categoriesOf(db::Database &db, int projCode)
{
    return db::Table<db::CatRow>(db).rows(ofProject(projCode));
}

Result<std::optional<db::CatRow>> findCategory(db::Database &db, int projCode, const QString &name)
{
    return db::Table<db::CatRow>(db).first(ofProject(projCode).eq(QStringLiteral("Description"), name));
}

// The code is free only as long as no other copy inserts one, so a caller that means to use it has
// to hold the project, as addCategory does.
Result<int> freeCategoryCode(db::Database &db, int projCode)
{
    auto cats = db::Table<db::CatRow>(db).rows(ofProject(projCode).orderBy(QStringLiteral("key2")));
    if (!cats)
        return fail(cats.error());
    QSet<int> used;
    for (const auto &c : *cats)
        used.insert(c.CatCode);
    // Gaps are filled first: codes 0, 1 and 3 give 2. A project without categories gives 0, the
    // code that deleteCategory refuses to delete.
    int code = 0;
    while (used.contains(code))
        ++code;
    return code;
}

Result<QStringList> otherCategories(db::Database &db, int projCode, const QString &name)
{
    auto cats = db::Table<db::CatRow>(db).rows(ofProject(projCode).ne(QStringLiteral("Description"), name));
    if (!cats)
        return fail(cats.error());
    QStringList out;
    for (const auto &c : *cats)
        out << c.Description;
    return out;
}

Outcome<db::CatRow> addCategory(Session &session, int projCode, const QString &entry, Interaction &ui)
{
    auto name = checkedName(entry, ui);
    if (!name)
        return tl::unexpected(name.error());
    db::Database &db = session.db();
    // Read ahead of the transaction for an early refusal and for the name in the event;
    // holdProject tests again that the project is still there.
    auto project = findProject(db, projCode);
    ORV_TRY_DB(project);
    if (!*project)
        return refuse(ui, QString(), projectGoneText());

    db::CatRow row;
    row.ProjCode = projCode;
    row.Description = *name;
    // These two carry the outcome out of the block below, where the boxes can be shown with the
    // transaction over.
    bool exists = false;
    bool gone = false;
    {
        // The code is chosen and posted under the project's hold, so no other copy takes it too.
        db::Transaction tx(db);
        ORV_TRY_DB(tx.started());
        auto held = holdProject(db, projCode);
        ORV_TRY_DB(held);
        gone = !*held;
        if (!gone) {
            // Looked up under the hold, so a category of this name that another copy added a
            // moment ago is seen.
            auto same = findCategory(db, projCode, row.Description);
            ORV_TRY_DB(same);
            exists = same->has_value();
        }
        if (!gone && !exists) {
            auto code = freeCategoryCode(db, projCode);
            ORV_TRY_DB(code);
            row.CatCode = *code;
            auto posted = db::Table<db::CatRow>(db).insert(row);
            // A unique violation counts as an existing name: the event and the commit are skipped
            // and the refusal follows below. Other failures return as database errors.
            exists = !posted && posted.error().code == db::kUniqueViolation;
            if (!exists) {
                ORV_TRY_DB(posted);
                ORV_TRY_DB(session.logEvent(
                    QStringLiteral("Appended new category '%1' to project '%2'.").arg(row.Description, (*project)->Description), true));
                ORV_TRY_DB(tx.commit());
            }
        }
    }
    if (gone)
        return refuse(ui, QString(), projectGoneText());
    if (exists)
        return refuse(ui, kDesc, categoryExistsText());
    return row;
}

Outcome<CategoryRename> CategoryRename::begin(Session &session, const db::CatRow &category, Interaction &ui)
{
    auto edit = session.lockAndEdit(category, ui);
    ORV_TRY_DB(edit);
    return CategoryRename(session, std::move(*edit));
}

Outcome<db::CatRow> CategoryRename::accept(const QString &entry, Interaction &ui)
{
    auto name = checkedName(entry, ui);
    if (!name)
        return tl::unexpected(name.error());
    db::Database &db = m_session->db();
    const db::CatRow &before = m_edit.original();
    // Another category's name would give the project two categories of one name.
    if (*name != before.Description) {
        // Done only for a changed name; with an unchanged one it would find this category's own
        // row and refuse it.
        auto same = findCategory(db, before.ProjCode, *name);
        ORV_TRY_DB(same);
        if (*same)
            return refuse(ui, kDesc, categoryExistsText());
    }
    auto project = findProject(db, before.ProjCode);
    ORV_TRY_DB(project);
    // A project that is gone does not stop the rename; its name is then empty in the event.
    const QString projectName = *project ? (*project)->Description : QString();
    bool exists = false;
    {
        db::Transaction tx(db);
        ORV_TRY_DB(tx.started());
        // Written before the post but kept only by the commit that follows a successful post, so a
        // failed rename does not reach that commit.
        ORV_TRY_DB(m_session->logEvent(QStringLiteral("Renamed category '%1' in project '%2'.").arg(*name, projectName), true));
        m_edit.row.Description = *name;
        auto posted = m_edit.post();
        if (posted) {
            ORV_TRY_DB(tx.commit());
        } else {
            // The post has failed; the edit is over either way.
            exists = posted.error().code == db::kUniqueViolation;
            if (!exists)
                return failed(posted.error());
        }
    }
    if (exists)
        return refuse(ui, kDesc, categoryExistsText());
    return m_edit.row;
}

// The order matters: confirm, lock the category, move its files, then recount and remove. Each
// early return before the moves leaves the files where they were.
Outcome<> deleteCategory(Session &session, int projCode, const QString &name, Interaction &ui, const ChooseCategory &choose)
{
    db::Database &db = session.db();
    auto project = findProject(db, projCode);
    ORV_TRY_DB(project);
    if (!*project)
        return refuse(ui, QString(), projectGoneText());
    auto found = findCategory(db, projCode, name);
    ORV_TRY_DB(found);
    if (!*found)
        return refuse(ui, QString(), categoryGoneText(name));
    const db::CatRow cat = **found;
    // Tested by code and not by name, so the category stays undeletable after a rename.
    if (cat.CatCode == 0)
        return refuse(ui, QString(), miscellaneousUndeletableText());
    if (auto no = ask(ui, QString(), QStringLiteral("Are you sure you want to\ndelete this category?")))
        return *no;
    // Taken after the confirmation, so the row is not locked while that question is open. The lock
    // object lives to the end of the function and so covers the moves and the removal.
    auto lock = session.lockAndEdit(cat, ui);
    ORV_TRY_DB(lock);

    db::Table<db::FileRow> files(db);
    auto count = files.count(filesIn(projCode, cat.CatCode));
    ORV_TRY_DB(count);
    if (*count > 0) {
        auto targets = otherCategories(db, projCode, cat.Description);
        ORV_TRY_DB(targets);
        const auto chosen = choose(*count, *targets);
        // Choosing nothing ends the delete quietly as declined, with no box and no file moved.
        if (!chosen)
            return tl::unexpected(Refusal {Refusal::Kind::Declined, kCats, QString()});
        // Looked up afresh, because another copy may have renamed or deleted the target while the
        // user was choosing. The category itself is refused as a target, since its files would
        // never leave it.
        auto target = findCategory(db, projCode, *chosen);
        ORV_TRY_DB(target);
        if (!*target || (*target)->CatCode == cat.CatCode)
            return refuse(ui, kCats, categoryGoneText(*chosen));

        // One file at a time under its row lock, until none is left in the category.
        int moved = 0;
        // Each pass lists the files again to catch late arrivals. With 3 files and one more added
        // during the first pass, the passes move 3, then 1, then find none, and moved is 4. The
        // limit of 100 passes ends the loop if files keep coming; the recount below then stops the
        // delete.
        for (int pass = 0; pass < kMaxMovePasses; ++pass) {
            auto left = files.rows(filesIn(projCode, cat.CatCode));
            ORV_TRY_DB(left);
            if (left->isEmpty())
                break;
            for (const auto &f : *left) {
                auto edit = session.lockAndEdit(f, ui);
                ORV_TRY_DB(edit);
                // The list was read without locks, so another copy may have moved this file before
                // its lock was taken. It is then released unchanged and not counted.
                if (edit->row.CatCode != cat.CatCode) {
                    edit->cancel();
                    continue;
                }
                edit->row.CatCode = (*target)->CatCode;
                ORV_TRY_DB(edit->post());
                ++moved;
            }
        }
        // Reports the files really moved, which may differ from the number shown to the user in
        // choose.
        ORV_TRY_DB(session.logEvent(QStringLiteral("Moved %1 file(s) to category '%2'.").arg(moved).arg(*chosen), true));
        ui.inform(QStringLiteral("Successfully moved %1 file(s)\nto category '%2'.").arg(moved).arg(*chosen));
    }

    int arrived = 0;
    {
        // Covers just the recount, the event and the removal; the moves above were posted before
        // it and stay even if the category is kept.
        db::Transaction tx(db);
        ORV_TRY_DB(tx.started());
        // A file added to the category meanwhile must not be left without one.
        auto recount = files.count(filesIn(projCode, cat.CatCode));
        ORV_TRY_DB(recount);
        arrived = *recount;
        if (arrived == 0) {
            ORV_TRY_DB(session.logEvent(
                QStringLiteral("Deleted category '%1' from project '%2'.").arg(cat.Description, (*project)->Description), true));
            ORV_TRY_DB(db::Table<db::CatRow>(db).remove(db::Table<db::CatRow>(db).keyOf(cat)));
            ORV_TRY_DB(tx.commit());
        }
    }
    // The category still exists here, and a new delete has to deal only with the files that
    // arrived late.
    if (arrived > 0)
        return refuse(
            ui, QString(),
            QStringLiteral("%1 file(s) were added to this category\nwhile it was being deleted.\n\nPlease delete it again.").arg(arrived));
    return {};
}

} // namespace orv::admin
