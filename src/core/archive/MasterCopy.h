#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "Result.h"
#include "Store.h"
#include "db/Database.h"

#include <QString>

namespace orv::archive {

// A new master copy is first written beside the current one under a hidden name that carries its
// version, and put in place with one rename only once the file's row names that version. A copy
// that stopped in between (a crash, a lost connection) is finished by settleMasterCopy, so the
// master copy always matches the row: old content with the old row, new content with the new one.

// The hidden key under which version verNo (hundredths) of a file's master copy is staged.
QString stagedName(const QString &fileName, int verNo);
// stagedName beside a master copy in a master directory.
QString stagedPath(const QString &masterPath, int verNo);

class StagedMasterCopy
{
public:
    // Uploads the new contents of the file (its private copy, or that copy with its new header) in
    // stored form to a hidden name of this writer's own. A failure is reported under the file's
    // name and leaves the master directory as it was.
    static Result<StagedMasterCopy> upload(const Store &store, const QString &sourcePath, const QString &fileName, int verNo,
                                           Interaction &ui);
    // Takes the bytes of a stored object (an archived version) under a hidden name of this writer's own.
    static Result<StagedMasterCopy> fromStored(const Store &store, const QString &storedKey, const QString &fileName, int verNo);

    StagedMasterCopy(StagedMasterCopy &&other) noexcept;
    StagedMasterCopy &operator=(StagedMasterCopy &&) = delete;
    StagedMasterCopy(const StagedMasterCopy &) = delete;
    StagedMasterCopy &operator=(const StagedMasterCopy &) = delete;
    // Removes the upload unless its row was stored.
    ~StagedMasterCopy();

    // Gives the upload the staged name of its version. Done inside the transaction that stores the
    // row, while no other writer can store that version.
    Status claim();
    // Marks the row stored: from now on a reader may finish the copy, so it is never removed.
    void rowStored() { m_stored = true; }
    // For a row committed into a group, once the group's outcome is known: the row is marked
    // stored unless it is known lost (the upload then goes with this copy). True when the copy
    // is to be installed now; an unknown outcome leaves it to readers.
    bool rowOutcome(db::Database::Outcome outcome)
    {
        if (outcome != db::Database::Outcome::NotStored)
            rowStored();
        return outcome == db::Database::Outcome::Stored;
    }
    // Renames the staged copy over the master copy. A copy a reader already put in place counts
    // as installed.
    Status install();

private:
    StagedMasterCopy(const Store &store, QString upload, QString staged, QString master)
        : m_store(&store)
        , m_current(std::move(upload))
        , m_staged(std::move(staged))
        , m_master(std::move(master))
    { }
    const Store *m_store;
    QString m_current; // where the bytes are now; empty once installed or moved from
    QString m_staged;
    QString m_master;
    bool m_stored = false;
};

// Puts a staged copy of the stored version (the row's VerNo) in place when one is left over. Any
// reader may do this. A caller holding the file's row lock also passes holdsLock, which removes a
// staged copy of the next version: its writer stopped before it stored the row.
void settleMasterCopy(const Store &store, const QString &fileName, int storedVerNo, bool holdsLock);

// Removes every staged copy of the file that settleMasterCopy would look at (removal of a file).
void dropStagedCopies(const Store &store, const QString &fileName, int storedVerNo);

// Puts a stored file's bytes under a second name as well (the master copy under its archived
// version's name): a hard link where the file system has them, else a copy. The source stays in
// place. A file left under the new name (a version whose row was never stored) is replaced.
Status linkStoredFile(const QString &sourcePath, const QString &destinationPath);

} // namespace orv::archive
