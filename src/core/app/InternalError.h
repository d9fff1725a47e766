#pragma once

#include "Interaction.h"

#include <optional>

namespace orv {
class Session;
}

namespace orv::app {

// What the application-wide handler makes of an error no one handled.
struct InternalErrorReport
{
    QString message; // as shown and logged
    QString eventText; // important event
    QString boxText; // error box
};

// None for a message that begins "cannot" (any case): such errors pass silently. A message that
// begins "access" becomes "General protection fault.".
std::optional<InternalErrorReport> internalErrorReport(const QString &message);

// Logs the event (when a session's event writer is open) and shows the box.
void handleInternalError(Session *session, Interaction &ui, const QString &message);

} // namespace orv::app
