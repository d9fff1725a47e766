#pragma once

#include "Interaction.h"
#include "Result.h"
#include "Session.h"

#include <QString>
#include <functional>
#include <optional>

namespace orv::tools {

// One archive to write: every file under privateDir, deflated at level (0 stores).
struct BackupJob
{
    QString privateDir;
    QString archivePath;
    int level = 9;
};

struct BackupSummary
{
    int files = 0;
    QString archivePath;
    qint64 size = 0;
};

// Called on the thread that writes the archive.
struct BackupWatch
{
    // Percent of the whole archive and the entry being packed, on each change of either.
    std::function<void(int percent, const QString &entry)> progress;
    // Asked now and then; true stops the backup and leaves the previous archive as it was.
    std::function<bool()> cancelled;
};

// The levels the settings offer: 0, 1, 3, 6 and 9.
bool isBackupLevel(int level);

// The archive of a project: destination + project description + ".zip". An empty destination
// means the root folder. A description that is no bare file name is refused.
Result<QString> backupArchivePath(const QString &destination, const QString &projectDescription);

// Writes the archive beside its target under a temporary name and renames it over the target only
// once it is complete, so a failed or cancelled backup leaves the previous archive whole. Entries
// are paths relative to the private directory ("sub/Unit1.pas"), in UTF-8; symbolic links are
// skipped, never followed; an archive inside the private directory is not packed into itself.
// Holds no session: it may run on a worker thread.
Result<BackupSummary> writeBackupArchive(const BackupJob &job, const BackupWatch &watch = {});

// The flow around it. prepare: the active project (its box when there is none), the user's
// destination and level unless given, and the "started" event.
Result<BackupJob> prepareBackup(Session &session, Interaction &ui, const std::optional<QString> &destination = {},
                                std::optional<int> level = {});
// The result's box and the "completed" event, written after a failure too.
void finishBackup(Session &session, Interaction &ui, const Result<BackupSummary> &written);

QString noActiveProjectText();
QString zipErrorText(const QString &systemText);
QString backupDoneText(const BackupSummary &summary);
QString backupRunningText();

} // namespace orv::tools
