#include "PollStep.h"

#include "MessageQueue.h"
#include "ReceivedLog.h"
#include "ReleaseNotices.h"
#include "Session.h"
#include "db/TableAccess.h"

namespace orv::messaging {

namespace {

// Claims the oldest row nobody else is presenting: a notice by deleting it, a text message or
// request by its row lock. Only the claimed row's text is read.
Result<std::optional<Presented>> claimOldest(Session &session)
{
    auto queue = ownQueueHeads(session);
    if (!queue)
        return fail(queue.error());
    for (const auto &row : *queue) {
        Presented p;
        p.row = row;
        if (isAnswerable(row.MsgType)) {
            auto registry = session.registry();
            if (!registry)
                return fail(registry.error());
            const db::Table<db::RequestRow> table(session.db());
            auto claim = db::RowLock::tryTake(**registry, table.access().def().name, table.keyValues(row));
            if (!claim) {
                if (claim.error().code == db::kLockHeld)
                    continue;
                return fail(claim.error());
            }
            p.claim = std::move(*claim);
            auto read = readNotes(session, p.row);
            if (!read)
                return fail(read.error());
            if (!*read)
                continue; // answered by another copy meanwhile
        } else {
            auto read = readNotes(session, p.row);
            if (!read)
                return fail(read.error());
            auto taken = takeRow(session, row);
            if (!taken)
                return fail(taken.error());
            if (!*taken)
                continue;
        }
        auto sender = db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), row.FromUserInits));
        if (!sender)
            return fail(sender.error());
        p.sender = sender->value_or(db::UserRow {});
        p.sender.UserInits = row.FromUserInits;
        if (!isAnswerable(row.MsgType))
            p.notice = noticeText(p.row, p.sender);
        return std::optional<Presented>(std::move(p));
    }
    return std::optional<Presented>();
}

// Clears the own Refresh flag with its event in one write transaction. The clear is one statement
// that also requires the row to be free of row locks: while another copy holds the row the flag
// stays for a later tick (a dead holder is swept meanwhile) and no lock box is shown. True when
// this call cleared the flag.
Result<bool> clearRefresh(Session &session)
{
    db::Database &db = session.db();
    const db::Table<db::UserRow> users(db);
    db::UserRow own;
    own.UserInits = session.currentUser();
    const QVariantList key = users.keyValues(own);
    {
        db::Transaction tx(db);
        ORV_TRY(tx.started());
        // Only a flag still set counts: another copy of this user may have cleared it meanwhile.
        auto done = db::RowLock::updateWhereFree(users.access(), key,
                                                 db::Where().eq(QStringLiteral("UserInits"), own.UserInits).eq(QStringLiteral("Refresh"), true),
                                                 {{QStringLiteral("Refresh"), false}});
        if (!done)
            return fail(done.error());
        if (*done > 0) {
            ORV_TRY(session.logEvent(QStringLiteral("User received remote refresh message."), false));
            ORV_TRY(tx.commit());
            return true;
        }
    } // nothing written: rolled back
    auto registry = session.registry();
    if (!registry)
        return fail(registry.error());
    ORV_TRY(db::RowLock::sweepHolder(**registry, users.access().def().name, key));
    return false;
}

} // namespace

QString pollFailureText()
{
    return QStringLiteral("Orvane encountered a serious error\naccessing the shared database.\n\n"
                          "Orvane will attempt to restore normal\noperation.");
}

Result<PollStep> pollStep(Session &session, Interaction &)
{
    PollStep step;
    db::Table<db::UserRow> users(session.db());
    auto own = users.first(db::Where().eq(QStringLiteral("UserInits"), session.currentUser()));
    if (!own)
        return fail(own.error());
    if (!*own || !(*own)->LoggedOn) {
        step.logOff = true;
        return step;
    }
    step.user = **own;
    if (step.user.MsgsEnabled) {
        ORV_TRY(sendReleaseNotices(session, session.currentUser()));
        auto message = claimOldest(session);
        if (!message)
            return fail(message.error());
        if (*message) {
            ORV_TRY(session.logEvent(QStringLiteral("Received text message from '%1'.").arg((*message)->row.FromUserInits), false));
            // The user's own record of it; a local file that cannot be written does not stop the poll.
            (void)recordReceived(session.currentUser(), (*message)->row, (*message)->sender.Fullname, (*message)->notice);
            step.message = std::move(*message);
        }
    }
    if (step.user.AutoRefresh && step.user.Refresh) {
        auto cleared = clearRefresh(session);
        if (!cleared)
            return fail(cleared.error());
        step.user.Refresh = !*cleared;
        step.refresh = *cleared;
    }
    return step;
}

} // namespace orv::messaging
