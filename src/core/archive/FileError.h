#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "Result.h"

#include <QString>

namespace orv::archive {

// Reports a file that failed with a system error and is skipped: an important event and an error
// box naming the error number (at least four digits) and its text.
void reportFileError(const QString &name, int code, Interaction &ui, const EventSink &events);
// The same for a failed step of a file's work: an error without a system error number (the
// database store's own, a lost connection) is told in its own words, not as error number 0.
void reportFileError(const QString &name, const Error &error, Interaction &ui, const EventSink &events);

} // namespace orv::archive
