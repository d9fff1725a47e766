#pragma once

#include "Interaction.h"
#include "Result.h"
#include "db/Database.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace orv::tools {

// Where each project's stored files go in the target.
enum class MigrateStore {
    Keep, // database-stored projects into the target's database; master directories stay where they are
    Database, // every project's stored files into the target's database
    Files, // database-stored projects out into a directory each under the master root; master directories stay
};

struct MigrateRequest
{
    QString target; // a directory or a postgresql:// URI
    MigrateStore store = MigrateStore::Keep;
    QString masterRoot; // with Files: the folder that gets one master directory per database-stored project
    QString currentUser;
    QString ownSession; // the caller's own session on the source (empty when it has none)
    // Asked between steps and while an object streams; true stops the run (the target can be resumed).
    std::function<bool()> cancelled;
};

struct MigratedTable
{
    QString name;
    qint64 sourceRows = 0;
    qint64 targetRows = 0;
};

struct MigratedProject
{
    QString name;
    QString from; // the store as shown: a master directory or "(database)"
    QString to;
    bool moved = false; // false: the master directory stays where it is, shared by both
    qint64 objects = 0;
    qint64 bytes = 0; // stored bytes
    qint64 digestsCompared = 0;
    QStringList skipped; // objects left behind, each with its reason
};

struct MigrateSummary
{
    QString source; // as shown
    QString target;
    bool resumed = false; // this run finished a migration an earlier run began
    QList<MigratedTable> tables;
    QList<MigratedProject> projects;
    qint64 rowsCopied = 0; // by this run
    qint64 objectsCopied = 0; // by this run
    qint64 bytesCopied = 0; // by this run
    QStringList mismatches; // counts or digests that differ: the migration is not finished
    bool complete() const { return mismatches.isEmpty(); }
};

// Why the user may not migrate now (administrator only; nobody else logged on); empty when the
// migration may start.
Result<QString> migrateRefusal(db::Database &source, const QString &currentUser, const QString &ownSession);

// Copies the whole installation behind source into the target location: the eight shared tables
// row for row (keys and counters kept), the file requests waiting for notice, the stale period,
// and each project's stored files byte for byte into the store the request names. The source is
// only read. The target must be empty, or hold an unfinished migration from this same source:
// then the run goes on where that one stopped and copies nothing twice (tables in blocks that
// commit with their progress, objects whole or not at all). The accounts arrive last, so nobody
// logs on to a half-copied target. Ends by comparing every table's row count and every copied
// object's digest on both sides; the target is marked finished only when all agree. Progress and
// status go to ui; a cancelled run fails with ECANCELED.
Result<MigrateSummary> migrateInstallation(db::Database &source, const MigrateRequest &request, Interaction &ui);

QString migrateAdministratorOnlyText();
QString migrateRefusedText(const QString &inits);
QString migrateCancelledText();
QString migrateConfirmText(const QString &source, const QString &target);

} // namespace orv::tools
