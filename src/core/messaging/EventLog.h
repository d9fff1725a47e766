#pragma once

#include "Result.h"

namespace orv {
class Session;
}

namespace orv::messaging {

constexpr int kEventTextLimit = 255;

// Writes one event under the user's active project, when the project's logging level asks for it:
// 0 none, 1 important events only, 2 all. Silent while the session's tables are closed.
Status logEvent(Session &session, const QString &text, bool important);

} // namespace orv::messaging
