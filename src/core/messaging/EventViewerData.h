#pragma once

#include "Interaction.h"
#include "Result.h"
#include "db/Database.h"
#include "db/Rows.h"

#include <QLocale>
#include <QStringList>
#include <optional>

namespace orv::messaging {

QString allProjectsCaption();
QString projectGoneText();
QString noEventsText();
// How events written without an active project are named: "(no project)".
QString noProjectCaption();
// An event's project code as a report prints it: the number, or noProjectCaption().
QString eventProjectText(qint32 projCode);

// The viewer's project choices: "< All Projects >", then every project's description in key order,
// then noProjectCaption().
Result<QStringList> eventProjectChoices(db::Database &db);

// The project code whose events a choice lists. An empty description or allProjectsCaption() means
// every project (none); noProjectCaption() means the events without a project (unless a project has
// that description); a description no longer found shows projectGoneText() and means every project.
Result<std::optional<qint32>> eventProjectOf(db::Database &db, const QString &description, Interaction &ui);

// A stored date and time in the locale's short date and long time display (seconds, no zone).
QStringList displayDateTime(const QDate &date, const QTime &time, const QLocale &locale = QLocale());

// Date, time, user and text as the list shows them, in the locale's short display formats.
QStringList eventDisplayTexts(const db::EventRow &event, const QLocale &locale = QLocale());

} // namespace orv::messaging
