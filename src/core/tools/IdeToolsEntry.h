#pragma once

#include "Result.h"

#include <QString>

namespace orv::tools {

// The Lazarus IDE keeps its external tools in the options file of the user's Lazarus
// configuration (~/.lazarus/environmentoptions.xml).
QString lazarusOptionsFile(const QString &home);

// Adds this program to the IDE's external tools when the options file exists (it is never
// created): title "&Orvane System", the program, its directory as the working directory and the
// IDE's macro for the file open in its editor as the parameter. Entries already there are kept,
// so adding twice gives two entries; the new entry is numbered after the highest entry present,
// whatever the count attribute says.
// Returns whether an entry was added.
Result<bool> addToLazarusTools(const QString &optionsFile, const QString &program);

// The box after an entry was added.
QString ideToolsAddedText();
// The box when there is no options file to add to.
QString ideNotFoundText(const QString &optionsFile);

} // namespace orv::tools
