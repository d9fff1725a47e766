#pragma once

#include "Result.h"

namespace orv {

class Session;

constexpr int kEventTextLimit = 255;
// The project code of events written without an active project: codes are given from 0 upwards,
// so no project has it.
constexpr qint32 kNoProjectCode = -1;

// Where a session's events go: its active project (kNoProjectCode without one) and that project's
// logging level.
struct EventTarget
{
    qint32 projCode = kNoProjectCode;
    int level = 2;
};

// Writes one event under the user's active project, when the project's logging level asks for it:
// 0 none, 1 important events only, 2 all. Silent while the session's tables are closed. Within an
// EventBatch the target is read once, for the batch's first event.
Status logEvent(Session &session, const QString &text, bool important);

// While one is held (they nest), the session's events share one look-up of the active project and
// its logging level: a batch of files costs no extra statements per event. One session per
// thread at a time.
class EventBatch
{
public:
    explicit EventBatch(Session &session);
    ~EventBatch();
    EventBatch(const EventBatch &) = delete;
    EventBatch &operator=(const EventBatch &) = delete;

private:
    Session *m_session; // null when it keeps nothing
};

} // namespace orv
