/*
 * Tells the user and the event log that one file failed and was skipped. The overload taking an
 * Error hands system errors on to the one taking a number, and words the rest from the error's own
 * text.
 */
#include "FileError.h"

#include "FileHandle.h"

namespace orv::archive {

void reportFileError(const QString &name, int code, Interaction &ui, const EventSink &events)
{
    // The event gets the bare number and the box a padded one: code 13 is logged as "13" and shown
    // as "#0013".
    if (events)
        events(QStringLiteral("Error code %1 while processing file '%2'.").arg(QString::number(code), name), true);
    const QString number = QStringLiteral("%1").arg(code, 4, 10, QLatin1Char('0'));
    ui.error(QStringLiteral("The system returned error code #%1 (%2)\nwhile processing file '%3'.\n\n"
                            "This file has been skipped, all other\nfile(s) will be processed as normal.")
                 .arg(number, systemErrorText(code), name));
}

void reportFileError(const QString &name, const Error &error, Interaction &ui, const EventSink &events)
{
    if (error.code > 0) {
        reportFileError(name, error.code, ui, events);
        return;
    }
    if (events)
        events(QStringLiteral("Error while processing file '%1': %2").arg(name, error.text), true);
    ui.error(QStringLiteral("%1\nwhile processing file '%2'.\n\n"
                            "This file has been skipped, all other\nfile(s) will be processed as normal.")
                 .arg(error.text, name));
}

} // namespace orv::archive
