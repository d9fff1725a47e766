/*
 * Turns the text of an unhandled error into an event and an error box, or drops it, going by its
 * first six letters.
 */
#include "InternalError.h"

#include "Session.h"

namespace orv::app {

std::optional<InternalErrorReport> internalErrorReport(const QString &message)
{
    // "Cannot open x" gives "cannot" and is dropped. Longer words match too: "Accessing" also
    // counts as "access".
    const QString head = message.left(6).toLower();
    if (head == QLatin1String("cannot"))
        return std::nullopt;
    InternalErrorReport r;
    // Set first, since both texts below are built from the replaced message.
    r.message = head == QLatin1String("access") ? QStringLiteral("General protection fault.") : message;
    r.eventText = QStringLiteral("Internal error; '%1'.").arg(r.message);
    r.boxText = QStringLiteral("**** ORVANE INTERNAL ERROR.\n\n") + r.message
        + QStringLiteral("\nPlease report this error to your administrator.");
    return r;
}

void handleInternalError(Session *session, Interaction &ui, const QString &message)
{
    const auto report = internalErrorReport(message);
    if (!report)
        return;
    // A failing event writer must not raise a second internal error.
    if (session)
        (void)session->logEvent(report->eventText, true);
    ui.error(report->boxText);
}

} // namespace orv::app
