#pragma once

#include "Session.h"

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

// Checks the shared data of every project (or of the one with code projectCode): each file row
// against its master copy, each version row against its archived file, the master directory for
// files no row names, links and leftovers of stopped transfers, LoggedOn flags without a live
// session, and the engine's own check. With repair, a staged copy is settled as the next reader
// would, stray files move to "lost+found" beside the master directory (an important event names
// each) and stale flags are cleared; nothing a user made is deleted.
Result<VerifyReport> verifyData(Session &session, std::optional<int> projectCode, bool repair);

// The folder beside a master directory where repair puts the files it sets aside.
QString lostAndFoundDir(const QString &masterDir);

} // namespace orv::tools
