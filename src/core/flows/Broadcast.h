#pragma once

#include "Result.h"

namespace orv {
class Session;
}

namespace orv::flows {

// Asks every other user's copy to rebuild its lists: sets Refresh on every other USERS row (the
// support account and users not logged on included). Only that field is written, so a row another
// copy is editing keeps its other changes. Then sends the release notices of requests whose files
// have all come free.
Status broadcastRefresh(Session &session);

} // namespace orv::flows
