#pragma once

#include "Interaction.h"
#include "Result.h"
#include "Session.h"

#include <QString>
#include <QStringList>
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
    QStringList skipped; // entries neither a file nor a folder (links, pipes, sockets), escaped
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

// Writes the archive beside its target under a temporary name, readable by the user alone, and
// renames it over the target only once it is complete, so a failed or cancelled backup leaves the
// previous archive whole; temporaries that killed runs left behind are removed first. Entries are
// paths relative to the private directory ("sub/Unit1.pas"), byte for byte: UTF-8 names marked
// so, other names stored as their bytes. Only regular files and folders are packed; links (never
// followed), pipes, sockets and devices are listed as skipped. A folder that cannot be read fails
// the backup. The archive and its temporaries are never packed into themselves, however the
// destination is reached. Holds no session: it may run on a worker thread.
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
