#pragma once

#include "Interaction.h"
#include "Result.h"
#include "db/RowLocks.h"
#include "db/Rows.h"

#include <optional>

namespace orv {
class Session;
}

namespace orv::messaging {

// A queued row to show this tick.
struct Presented
{
    db::RequestRow row;
    db::UserRow sender; // empty but for its initials when the account is gone
    // The notice text for a response or release notice (already deleted from the queue); empty for a
    // text message or request, which stays queued until it is answered.
    QString notice;
    // Held while a text message or request is shown, so that another copy of the same user does not
    // show it too; released when this is dropped.
    db::RowLock claim;
};

// What one tick of the poll must do.
struct PollStep
{
    bool logOff = false; // the user's LoggedOn was cleared (or the account is gone): end this copy
    db::UserRow user; // the own USERS row as read this tick
    std::optional<Presented> message;
    bool refresh = false; // Refresh was set and has been cleared: rebuild the lists
};

// One tick: reads the own USERS row and queue, takes at most one row to present, sends the own
// pending release notices whose files came free, and clears Refresh in one write transaction with
// one statement that leaves a row another copy holds locked alone: the flag then waits for a later
// tick, so the tick never waits on a lock box (ui is kept for callers). A failure of the shared tables is
// returned for the tick's guard box.
Result<PollStep> pollStep(Session &session, Interaction &ui);

// The guard box of a failed tick.
QString pollFailureText();

} // namespace orv::messaging
