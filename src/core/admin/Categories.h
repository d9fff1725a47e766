#pragma once

#include "Refusal.h"
#include "Session.h"
#include "db/Edit.h"
#include "db/Rows.h"

#include <functional>
#include <optional>

namespace orv::admin {

// The categories of a project in key order (by name).
Result<QList<db::CatRow>> categoriesOf(db::Database &db, int projCode);
Result<std::optional<db::CatRow>> findCategory(db::Database &db, int projCode, const QString &name);
// The smallest code from 0 upwards that no category of the project uses.
Result<int> freeCategoryCode(db::Database &db, int projCode);
// The categories a deleted category's files may move to: all others of the project, in key order.
Result<QStringList> otherCategories(db::Database &db, int projCode, const QString &name);

// A new category with the smallest free code. Two copies adding to one project at once get
// different codes.
Outcome<db::CatRow> addCategory(Session &session, int projCode, const QString &name, Interaction &ui);

// A category taken for renaming (row lock held until accept or cancel).
class CategoryRename
{
public:
    static Outcome<CategoryRename> begin(Session &session, const db::CatRow &category, Interaction &ui);
    const db::CatRow &stored() const { return m_edit.original(); }
    Outcome<db::CatRow> accept(const QString &newName, Interaction &ui);
    void cancel() { m_edit.cancel(); }

private:
    CategoryRename(Session &session, db::Edit<db::CatRow> edit)
        : m_session(&session)
        , m_edit(std::move(edit))
    { }
    Session *m_session;
    db::Edit<db::CatRow> m_edit;
};

// Asked when the category to delete still has files: their number and the other categories;
// returns the chosen target's name, or nothing to abort.
using ChooseCategory = std::function<std::optional<QString>(int fileCount, const QStringList &targets)>;

// Deletes a category other than "Miscellaneous" (code 0); its files first move to a category
// chosen through choose.
Outcome<> deleteCategory(Session &session, int projCode, const QString &name, Interaction &ui, const ChooseCategory &choose);

// The allocation dialog's note.
QString allocationNote(int fileCount);
QString categoryNameMissingText();
QString categoryExistsText();
QString miscellaneousUndeletableText();

} // namespace orv::admin
