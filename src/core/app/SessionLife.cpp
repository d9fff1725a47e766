/*
 * Carries a session from the logon dialog to the logoff, with the texts shown on the way.
 * checkDialogLogon finds and checks the account, markLoggedOn starts the session for it and sets
 * its flag, and logOnEvent opens the tables and records the logon. connectActiveProject then loads
 * the active project, and its result goes to warnAboutConnection for any warning. logOff undoes
 * the flag and the open state at the end.
 */
#include "SessionLife.h"

#include "admin/Logon.h"
#include "db/PasswordDigest.h"
#include "db/TableAccess.h"

#include <QDir>

namespace orv::app {

QString initialsGoneText()
{
    return QStringLiteral("The user initials specified no longer\nexist on the user file.\n\nAnother user may have removed them.");
}

QString userNotRecognisedText()
{
    return QStringLiteral("User not recognised\nat this time.\n\nAborting.");
}

QString remoteLogOffText()
{
    return QStringLiteral("You have been logged off Orvane\nby the administrator.");
}

QString noActiveProjectText(const QString &inits)
{
    return QStringLiteral("User '%1' has no active project set.\n\nBefore you can do anything you must define\n"
                          "an active project using 'System/Set active project'.")
        .arg(inits);
}

// Works by replacing " set.\n" inside noActiveProjectText, so rewording that text would silently
// lose the code. With code 7 the first line ends in "set:" and the next reads "its active project
// (code 7) has been deleted."
QString deletedActiveProjectText(const QString &inits, int code)
{
    // Its name went with its row; the code is what is left of it.
    return noActiveProjectText(inits).replace(QStringLiteral(" set.\n"),
                                              QStringLiteral(" set:\nits active project (code %1) has been deleted.\n").arg(code));
}

QString deletedProjectRootText(int code)
{
    return QStringLiteral("[Deleted project (code %1): choose System/Set Active Project]").arg(code);
}

QString privateDirMissingText(const QString &dir)
{
    return QStringLiteral(
               "Serious error: unable to locate private\ndirectory '%1'.\n\nPlease check it exists in 'System/Set active project'.")
        .arg(dir);
}

// A database failure comes back as an error; a refusal comes back as a check without a user, plus
// the box to return to. LogonFocus::None occurs both on success and for a disabled account, so
// callers must look at the user. The password is checked before the account's state, so a wrong
// one does not reveal that the account is disabled or logged on.
Result<LogonCheck> checkDialogLogon(db::Database &db, const QString &inits, const QString &typedPassword, Interaction &ui)
{
    auto user = admin::findVisibleUser(db, inits);
    if (!user)
        return fail(user.error());
    if (!*user) {
        ui.error(admin::unknownUserText());
        return LogonCheck {std::nullopt, LogonFocus::Initials};
    }
    if (!db::checkPassword(typedPassword, (*user)->Password1, (*user)->Password2)) {
        ui.error(admin::invalidPasswordText());
        return LogonCheck {std::nullopt, LogonFocus::Password};
    }
    auto current = admin::finishPackAtLogon(db, **user);
    if (!current)
        return fail(current.error());
    if (!current->Enabled) {
        ui.error(admin::accountDisabledText());
        return LogonCheck {std::nullopt, LogonFocus::None};
    }
    if (current->LoggedOn && !ui.confirm(admin::alreadyLoggedOnText(current->UserInits)))
        return LogonCheck {std::nullopt, LogonFocus::Initials};
    return LogonCheck {*current, LogonFocus::None};
}

Status markLoggedOn(Session &session, const db::UserRow &user, Interaction &ui)
{
    // Skipped when the session already belongs to this user, so begin is not run twice for one
    // logon.
    if (session.currentUser() != user.UserInits)
        ORV_TRY(session.begin(user.UserInits));
    auto edit = session.lockAndEdit(user, ui);
    if (!edit)
        return fail(edit.error());
    edit->row.LoggedOn = true;
    return edit->post();
}

Status logOnEvent(Session &session)
{
    session.setTablesOpen(true);
    return session.logEvent(QStringLiteral("User logged on system."), true);
}

Status logOff(Session &session, bool remote, Interaction &ui)
{
    // Holds the first failure while the later steps still run. If both the event and the post
    // fail, the event's error is returned, and the tables are still marked closed.
    Status result;
    auto keep = [&result](Status s) {
        if (!s && result)
            result = std::move(s);
    };
    keep(session.logEvent(remote ? QStringLiteral("User logged off system (remotely).") : QStringLiteral("User logged off system."), true));
    // Read afresh, as the session keeps just the initials here. A row that no longer exists is not
    // an error: there is no flag left to clear.
    auto user = db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), session.currentUser()));
    if (!user) {
        keep(fail(user.error()));
    } else if (*user) {
        auto edit = session.lockAndEdit(**user, ui);
        if (!edit) {
            keep(fail(edit.error()));
        } else {
            edit->row.LoggedOn = false;
            keep(edit->post());
        }
    }
    session.setTablesOpen(false);
    return result;
}

// The result has three forms: no active row, an active row whose project is gone, or both present.
// Without an active row refreshViews is not called.
Result<ProjectConnection> connectActiveProject(Session &session, const std::function<void(const ProjectConnection &)> &refreshViews)
{
    ProjectConnection c;
    auto active = session.activeRow();
    if (!active)
        return fail(active.error());
    c.active = *active;
    if (!c.active)
        return c;
    auto project = db::Table<db::ProjectRow>(session.db()).first(db::Where().eq(QStringLiteral("Code"), c.active->Code));
    if (!project)
        return fail(project.error());
    c.project = *project;
    if (!c.project) { // deleted: no events, and views emptied of what they showed
        if (refreshViews)
            refreshViews(c);
        return c;
    }
    // A failure here returns before the views are refreshed; a failure of the second event comes
    // after they already show the project.
    ORV_TRY(session.logEvent(QStringLiteral("Connected to project '%1'.").arg(c.project->Description), true));
    if (refreshViews)
        refreshViews(c);
    ORV_TRY(session.logEvent(QStringLiteral("Initialised system OK."), true));
    return c;
}

// Gives at most one warning. The order matters, because the later tests read the active row. The
// empty directory needs its own test: QDir takes an empty path as the current directory, which
// exists.
void warnAboutConnection(const ProjectConnection &connection, const QString &currentUser, Interaction &ui)
{
    if (!connection.active)
        ui.warn(noActiveProjectText(currentUser));
    else if (!connection.project)
        ui.warn(deletedActiveProjectText(currentUser, connection.active->Code));
    else if (!QDir(connection.active->LocalDir).exists() || connection.active->LocalDir.isEmpty())
        ui.warn(privateDirMissingText(connection.active->LocalDir));
}

} // namespace orv::app
