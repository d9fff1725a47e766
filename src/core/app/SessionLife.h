#pragma once

#include "Interaction.h"
#include "Result.h"
#include "Session.h"
#include "db/Rows.h"

namespace orv::app {

// Where the logon dialog puts the focus after a refusal.
enum class LogonFocus { None, Initials, Password };

struct LogonCheck
{
    std::optional<db::UserRow> user; // set when the logon may go on
    LogonFocus focus = LogonFocus::None;
};

QString initialsGoneText();
QString userNotRecognisedText();
QString remoteLogOffText();
QString noActiveProjectText(const QString &inits);
QString deletedActiveProjectText(const QString &inits, int code);
// The navigator's root while the user's active project is a deleted one.
QString deletedProjectRootText(int code);
QString privateDirMissingText(const QString &dir);

// The logon dialog's checks on Okay, in order: known initials, password, enabled account, and
// the confirmation when the account is flagged as logged on. Refusals are shown through ui.
Result<LogonCheck> checkDialogLogon(db::Database &db, const QString &inits, const QString &typedPassword, Interaction &ui);

// Registers the copy for the account and sets its LoggedOn flag under the row lock.
Status markLoggedOn(Session &session, const db::UserRow &user, Interaction &ui);

// Opens the event writer and writes the logon event.
Status logOnEvent(Session &session);

// The ordered log-off: the event while the event writer is open ("(remotely)" when the
// administrator ordered it), the LoggedOn flag cleared under the row lock, the writer closed.
// Every step runs even when one fails; the first failure is returned.
Status logOff(Session &session, bool remote, Interaction &ui);

// What ConnectActiveProject works with.
struct ProjectConnection
{
    std::optional<db::ActiveRow> active;
    std::optional<db::ProjectRow> project;
};

// Connects the user's active project: the "Connected" event, then refreshViews (the lists are
// rebuilt), then "Initialised system OK."; nothing is written or refreshed without an active
// project; when it has been deleted the views are refreshed (emptied) and nothing is written.
Result<ProjectConnection> connectActiveProject(Session &session, const std::function<void(const ProjectConnection &)> &refreshViews);

// The warning that follows a connection: no active project, its project deleted, or its private
// directory missing.
void warnAboutConnection(const ProjectConnection &connection, const QString &currentUser, Interaction &ui);

} // namespace orv::app
