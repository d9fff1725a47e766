#pragma once

#include "Refusal.h"
#include "Session.h"
#include "db/Edit.h"
#include "db/Rows.h"
#include "db/Setup.h"

#include <optional>

namespace orv::admin {

// PROJECTS.EventLogging, Purge and PurgePeriod
enum EventLogging { LogNone = 0, LogMinimal = 1, LogComprehensive = 2 };
enum Purge { PurgeNever = 0, PurgeAfter = 1 };
enum PurgePeriod { PurgeRevisions = 0, PurgeDays = 1 };

constexpr int kProjectFilters = 5;

// "PR000"
QString projectCodeText(int code);
// The name of the category every project has, with code 0.
inline QString miscellaneousCategory()
{
    return QStringLiteral("Miscellaneous");
}

Result<QList<db::ProjectRow>> allProjects(db::Database &db);
Result<std::optional<db::ProjectRow>> findProject(db::Database &db, int code);
// By name: the exact name, else the one name that matches without regard to case.
Result<std::optional<db::ProjectRow>> findProjectByName(db::Database &db, const QString &name);

// Filter i (0-based) of a row.
QString &projectFilter(db::ProjectRow &row, int i);
QString projectFilter(const db::ProjectRow &row, int i);

// Trims every box and drops the trailing separator of the master directory, as leaving the boxes
// does; filters are kept in lower case, and the switched-off parts of the row are cleared.
void normaliseProject(db::ProjectRow &row);

// One project being added or edited. Editing holds the row lock until accept or cancel; a refused
// accept keeps it. The window's boxes write straight into row.
class ProjectEdit
{
public:
    static ProjectEdit add(Session &session);
    static Outcome<ProjectEdit> edit(Session &session, int code, Interaction &ui);

    db::ProjectRow row;
    bool adding() const { return !m_edit.has_value(); }
    bool open() const { return m_open; }

    // The checks in order; a new project gets its "Miscellaneous" category; the event; the post.
    Outcome<db::ProjectRow> accept(Interaction &ui);
    void cancel();

private:
    ProjectEdit(Session &session, std::optional<db::Edit<db::ProjectRow>> edit, db::ProjectRow start);
    Outcome<db::ProjectRow> insertNew(Interaction &ui);
    Session *m_session;
    std::optional<db::Edit<db::ProjectRow>> m_edit;
    bool m_open = true;
};

// Refused while files are checked out; removes the categories, the file rows, the archived
// versions with their files in the master directory, then the project. Master copies stay.
Outcome<> deleteProject(Session &session, int code, Interaction &ui);

// Error text of a directory that failed the write test, for the role ("master" or "private").
using db::directoryInvalidText;
QString projectGoneText();
QString filterRepeatedText();
QString filterFormatText();
QString noFiltersQuestion();

} // namespace orv::admin
