#pragma once

#include "EventSink.h"
#include "Interaction.h"

#include <QString>

namespace orv::archive {

// Reports a file that failed with a system error and is skipped: an important event and an error
// box naming the error number (at least four digits) and its text.
void reportFileError(const QString &name, int code, Interaction &ui, const EventSink &events);

} // namespace orv::archive
