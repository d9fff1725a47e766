#include "PollStep.h"

#include "MessageQueue.h"
#include "ReleaseNotices.h"
#include "Session.h"
#include "db/TableAccess.h"

namespace orv::messaging {

namespace {

// Claims the oldest row nobody else is presenting: a notice by deleting it, a text message or
// request by its row lock.
Result<std::optional<Presented>> claimOldest(Session &session)
{
    auto queue = ownQueue(session);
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
            const QVariantList values = db::Table<db::RequestRow>::values(row);
            QVariantList key;
            for (int f : table.access().def().primary.fields)
                key << values.at(f);
            auto claim = db::RowLock::tryTake(**registry, table.access().def().name, key);
            if (!claim) {
                if (claim.error().code == db::kLockHeld)
                    continue;
                return fail(claim.error());
            }
            p.claim = std::move(*claim);
        } else {
            auto taken = takeRow(session, row);
            if (!taken)
                return fail(taken.error());
            if (!*taken)
                continue;
        }
        auto sender = db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), row.FromUserInits));
        if (!sender)
            return fail(sender.error());
        p.sender = sender->value_or(db::UserRow{});
        p.sender.UserInits = row.FromUserInits;
        if (!isAnswerable(row.MsgType))
            p.notice = noticeText(row, p.sender);
        return std::optional<Presented>(std::move(p));
    }
    return std::optional<Presented>();
}

} // namespace

QString pollFailureText()
{
    return QStringLiteral("Orvane encountered a serious error\naccessing the shared database.\n\n"
                          "Orvane will attempt to restore normal\noperation.");
}

Result<PollStep> pollStep(Session &session, Interaction &ui)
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
            step.message = std::move(*message);
        }
    }
    if (step.user.AutoRefresh && step.user.Refresh) {
        auto edit = session.lockAndEdit(step.user, ui);
        if (!edit)
            return fail(edit.error());
        const bool wasSet = edit->row.Refresh;
        edit->row.Refresh = false;
        ORV_TRY(edit->post());
        step.user.Refresh = false;
        if (wasSet) {
            ORV_TRY(session.logEvent(QStringLiteral("User received remote refresh message."), false));
            step.refresh = true;
        }
    }
    return step;
}

} // namespace orv::messaging
