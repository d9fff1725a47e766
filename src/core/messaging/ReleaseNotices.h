#pragma once

#include "Result.h"
#include "db/Database.h"

#include <QStringList>

namespace orv {
class Session;
}

namespace orv::messaging {

// A file request whose asker wants to be told once all its files have come free.
struct PendingNotice
{
    QString asker;
    QString holder;
    qint32 projCode = 0;
    QStringList fileNames;
};

Status addPendingNotice(db::Database &db, const PendingNotice &notice);

// Sends a release notice (MsgType 4) for every pending request whose files are no longer checked
// out by anybody but its asker, and drops it. Each notice is sent exactly once however many copies
// run this at the same time. `asker` limits the work to one user's requests; the notice names
// `releasedBy`, or the holder of the request when that is empty or the asker. Returns how many
// were sent.
Result<int> sendReleaseNotices(Session &session, const QString &asker = {}, const QString &releasedBy = {});

} // namespace orv::messaging
