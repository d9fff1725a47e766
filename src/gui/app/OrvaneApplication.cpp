/*
 * Wraps Qt's event delivery so that an exception thrown by an event handler becomes a report
 * instead of ending the event loop. Both catch branches lead to the same report function, which
 * calls the installed handler or, without one, shows a plain error box.
 */
#include "OrvaneApplication.h"

#include "common/MessageBoxes.h"

#include <exception>

namespace orv::gui {

namespace {

OrvaneApplication::ErrorHandler &handler()
{
    static OrvaneApplication::ErrorHandler h;
    return h;
}

} // namespace

OrvaneApplication::OrvaneApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Orvane"));
    setOrganizationName(QStringLiteral("Orvane"));
    setApplicationVersion(QStringLiteral(ORVANE_VERSION_TEXT));
    setDesktopFileName(QStringLiteral(ORVANE_APP_ID));
}

OrvaneApplication::~OrvaneApplication()
{
    handler() = nullptr;
}

bool OrvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        reportUnhandled(QString::fromUtf8(e.what()));
    } catch (...) {
        reportUnhandled(QStringLiteral("Unknown error."));
    }
    // Reached only after an exception; the event counts as not handled.
    return false;
}

void OrvaneApplication::setErrorHandler(ErrorHandler h)
{
    handler() = std::move(h);
}

// The handler or box may run a nested event loop whose failures come back here; those messages are
// dropped, not queued.
void OrvaneApplication::reportUnhandled(const QString &message)
{
    static bool reporting = false;
    if (reporting) // an error while the box of another is open is not stacked on it
        return;
    reporting = true;
    if (handler())
        handler()(message);
    else
        MessageBoxes::error(nullptr, message);
    reporting = false;
}

} // namespace orv::gui
