#pragma once

#include <QString>
#include <optional>

namespace orv::app {

// A file handed to the program on its command line (or by a second start): the master list
// selects the files of the private directory that share its base name.
struct JumpTarget
{
    QString dir; // the file's directory, as given (absolute, cleaned)
    QString baseName; // file name without its extension
};

// Empty argument: no target.
std::optional<JumpTarget> jumpTarget(const QString &argument);

// Whether the target lies in the private directory (compared exactly: names are case-sensitive).
bool jumpAppliesTo(const JumpTarget &target, const QString &privateDir);

// Whether a master list entry is one of the target's files: same name without extension.
bool jumpSelects(const JumpTarget &target, const QString &fileName);

} // namespace orv::app
