#pragma once

#include "Result.h"
#include "db/Database.h"
#include "db/Rows.h"

namespace orv::tools {

QString yesNo(bool value);
QString notSpecifiedText(); // "[Not Specified]"
QString unknownText(); // "[Unknown]"

// "Never", or "After N Revisions|Days"; a period other than revisions or days purges nothing.
QString purgingText(int purge, int purgeAfter, int purgePeriod);
// "Never", "Minimal", "Comprehensive"; any other level writes nothing, so "Never".
QString loggingText(int eventLogging);

// One user of the user list with its computed texts.
struct UserReportLine
{
    db::UserRow user;
    QString passworded; // "Yes" when a password is set
    QString localDir; // the private directory, or "[Not Specified]"
    QString activeProject; // the project's description, "[Unknown]" or "[Not Specified]"
};

// One project of the project list with its computed texts.
struct ProjectReportLine
{
    db::ProjectRow project;
    QString purging;
    QString logging;
    QString headProgrammer; // the originator's full name, or "[Unknown]"
};

// Every account (the support account too) by initials, read in one snapshot.
Result<QList<UserReportLine>> userReportLines(db::Database &db);
// Every project by code, read in one snapshot.
Result<QList<ProjectReportLine>> projectReportLines(db::Database &db);

} // namespace orv::tools
