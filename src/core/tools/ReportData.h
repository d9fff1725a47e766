#pragma once

#include "Result.h"
#include "db/Database.h"
#include "db/Rows.h"

#include <optional>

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

// One project in detail: its settings, its categories with their file counts, the files checked
// out and the last of its events.
struct ProjectDetailReport
{
    static constexpr int kEvents = 50;

    struct Category
    {
        QString name; // "[Unknown]" for files whose category is gone
        int files = 0;
    };
    struct CheckedOut
    {
        QString fileName;
        QString user; // "AB (Anne Brown)", or the initials alone when the account is gone
        int verNo = 100;
    };

    ProjectReportLine project;
    QList<Category> categories; // by name
    QList<CheckedOut> checkedOut; // by file name
    QList<db::EventRow> events; // the last kEvents, oldest first
};

// Every account (the support account too) by initials, read in one snapshot.
Result<QList<UserReportLine>> userReportLines(db::Database &db);
// Every project by code, read in one snapshot.
Result<QList<ProjectReportLine>> projectReportLines(db::Database &db);
// Project `code` in detail, read in one snapshot; none when there is no such project.
Result<std::optional<ProjectDetailReport>> projectDetailReport(db::Database &db, qint32 code);

} // namespace orv::tools
