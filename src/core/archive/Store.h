#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "Result.h"
#include "Transfer.h"
#include "db/Rows.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace orv::db {
class Database;
}

namespace orv::archive {

// One object of a store as a listing shows it.
struct StoredEntry
{
    QString key;
    qint64 size = 0; // stored bytes (tag included); -1 while its writer is still under way
    QDateTime modified; // last written
    QDateTime changed; // last written, renamed or otherwise changed
    QDateTime created; // where the store keeps it, else the same as changed
    QDateTime read; // last read, where the store keeps it, else the same as modified
    bool isLink = false; // a symbolic link planted in a master directory
    bool isDir = false;
    QString path; // the file of a master directory; empty in the database
    QString object; // keys with the same object hold the same bytes (a hard link, a shared object)
};

// Streams bytes to a sink; a failure stops it.
using ByteSource = std::function<Status(const ByteSink &sink)>;

// Where a project's stored files live: master copies under the file's name, archived versions under
// archivedFileName(Unique), and the hidden names of staged copies. Every object holds the stored
// form (tag, then the scrambled payload), so an object moves between stores byte for byte. Keys
// are file names that passed checkFileName; only a master copy's may hold folders, the others stay
// at the top. Every step is atomic on its own: an object is there
// whole or not at all, and a rename replaces its target in one step.
class Store
{
public:
    virtual ~Store() = default;

    // The project's master directory, or databaseStoreMarker().
    virtual QString location() const = 0;
    virtual bool inDatabase() const = 0;

    // Stores a plain file in stored form under key, replacing what is there.
    virtual Status putPlain(const QString &sourcePath, const QString &key) const = 0;
    // Stores bytes that are already in stored form (tag included), streamed by source, under key.
    virtual Status putStoredBytes(const ByteSource &source, const QString &key) const = 0;
    // Streams an object's stored bytes (tag included) as they are.
    virtual Status readStoredBytes(const QString &key, const ByteSink &sink) const = 0;
    // Streams an object's plain bytes (tag dropped, payload unscrambled) to sink. An object too
    // short to hold the tag fails before sink is called (ENODATA); a missing one with ENOENT.
    virtual Status readPlain(const QString &key, const ByteSink &sink) const = 0;
    // The object under key, or none.
    virtual Result<std::optional<StoredEntry>> entry(const QString &key) const = 0;
    // Gives an object a new name, replacing the target; fails with ENOENT when from is gone.
    virtual Status rename(const QString &from, const QString &to) const = 0;
    // Puts an object's bytes under a second name as well, replacing what is there.
    virtual Status link(const QString &from, const QString &to) const = 0;
    // Makes ready what a master copy under key needs before it is written (its folders in a master
    // directory); fails when a folder on the way is a link or a file.
    virtual Status prepareKey(const QString &) const { return {}; }
    // Removes an object; one that is not there counts as removed.
    virtual Status remove(const QString &key) const = 0;
    // Every object, in key order.
    virtual Result<QList<StoredEntry>> list() const = 0;
    // Every object, sub-folders of a master directory walked (keys with '/'); no folders.
    virtual Result<QList<StoredEntry>> listAll() const { return list(); }
    // Faults inside the objects themselves (the database's chunks against the object's size and
    // digest, chunks no object has); with repair what can be mended is, its lines added to mended.
    virtual Result<QStringList> checkObjects(bool repair, QStringList *mended) const = 0;
    // Puts an object that no row names out of the way: aside beside a master directory, or removed
    // from the database. Returns where it went (empty when removed); fails when it stays.
    virtual Result<QString> setAside(const QString &key) const = 0;

    // The location as a person reads it, and where an object is (a file path, or the key).
    QString displayLocation() const;
    QString displayPath(const QString &key) const;

    bool exists(const QString &key) const;
    // SHA-256 of an object's stored bytes, in hex.
    Result<QString> storedDigest(const QString &key) const;
    bool isLink(const QString &key) const;
    // The object's payload size, or none when it is missing or too short to be a stored file.
    std::optional<qint64> plainSize(const QString &key) const;
    // Stored object -> plain file, as downloadFile does (reported under the key).
    Status download(const QString &key, const QString &plainPath, Interaction &ui, const EventSink &events,
                    const std::optional<PlainFinish> &finish = std::nullopt) const;
    // Whether a plain file holds exactly the object's plain bytes; either missing counts as a difference.
    bool sameAsPlain(const QString &plainPath, const QString &key) const;
};

// The value of PROJECTS.MasterDir that puts a project's stored files in the database. Not a
// directory anywhere, so a copy that knows nothing of it fails on it rather than writing elsewhere.
QString databaseStoreMarker();
bool inDatabaseStore(const db::ProjectRow &project);
// Where a project's stored files are, as a person reads it: the master directory, or
// databaseStoreText() for the database store.
QString displayMasterDir(const db::ProjectRow &project);
QString displayStoreLocation(const QString &masterDir);
QString databaseStoreText();

// The store of a project, working through db where it lives in the database.
std::unique_ptr<Store> openStore(db::Database &db, const db::ProjectRow &project);

} // namespace orv::archive
