#pragma once

#include "Session.h"

#include <QDateTime>
#include <QStringList>

namespace orv::tools {

// What a check of the shared data found: one line per fault, and with repair the lines of the
// faults mended or set aside.
struct VerifyReport
{
    QStringList faults;
    QStringList mended;
    bool clean() const { return faults.isEmpty(); }
    // Every fault mended or set aside.
    bool allMended() const { return mended.size() == faults.size(); }
};

struct VerifyOptions
{
    std::optional<int> projectCode; // only this project's files (else every project's)
    bool repair = false;
    // The time against which a stray file's age is judged (empty: now). A file changed within the
    // stale period may be another copy's transfer under way: it is neither listed nor moved.
    QDateTime now;
};

// Checks the shared data: the engine's own check and the tables' keys and indexes; each file row
// against its master copy, each version row against its archived file, the master directory for
// files no row names, links and leftovers of stopped transfers; files checked out by an account
// that is gone; sessions and row locks of copies that stopped, LoggedOn flags without a live
// session, accounts an interrupted pack left disabled, active projects that are gone. With
// repair, a staged copy is settled as the next reader would, stray files move to "lost+found"
// beside the master directory (an important event names each), stale sessions, locks and flags
// are cleared, orphaned check-outs released and remembered account states restored; nothing a
// user made is deleted. Progress goes over the file rows when ui is given.
Result<VerifyReport> verifyData(Session &session, const VerifyOptions &options, Interaction *ui = nullptr);

// The folder beside a master directory where repair puts the files it sets aside.
QString lostAndFoundDir(const QString &masterDir);

} // namespace orv::tools
