/*
 * Picks the store a project uses and supplies the operations that work alike for both kinds. The
 * project's MasterDir decides: the marker selects the database, and other text is taken as a
 * directory. The shared methods are built on the virtual entry, readPlain and readStoredBytes, so
 * a new kind of store gets them by implementing those.
 */
#include "Store.h"

#include "ContentDigest.h"
#include "DatabaseStore.h"
#include "DirectoryStore.h"
#include "FileHandle.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orv::archive {

QString databaseStoreMarker()
{
    return QStringLiteral("db:");
}

bool inDatabaseStore(const db::ProjectRow &project)
{
    return project.MasterDir == databaseStoreMarker();
}

QString databaseStoreText()
{
    return QStringLiteral("(in the database)");
}

QString displayStoreLocation(const QString &masterDir)
{
    return masterDir == databaseStoreMarker() ? databaseStoreText() : masterDir;
}

QString displayMasterDir(const db::ProjectRow &project)
{
    return displayStoreLocation(project.MasterDir);
}

std::unique_ptr<Store> openStore(db::Database &db, const db::ProjectRow &project)
{
    if (inDatabaseStore(project))
        return std::make_unique<DatabaseStore>(db, project.Code);
    return std::make_unique<DirectoryStore>(project.MasterDir);
}

QString Store::displayLocation() const
{
    return displayStoreLocation(location());
}

QString Store::displayPath(const QString &key) const
{
    return inDatabase() ? key : QDir(location()).filePath(key);
}

// A failed lookup also gives false, so false does not prove that the key is free.
bool Store::exists(const QString &key) const
{
    auto e = entry(key);
    return e && *e;
}

// Hashes the bytes as stored, tag included, so the result is not the digest of the plain contents.
// Data is added piece by piece as it arrives.
Result<QString> Store::storedDigest(const QString &key) const
{
    ContentDigest digest;
    ORV_TRY(readStoredBytes(key, [&](const char *data, qint64 size) -> Status {
        digest.addData(QByteArrayView(data, size));
        return {};
    }));
    return digest.hex();
}

bool Store::isLink(const QString &key) const
{
    auto e = entry(key);
    return e && *e && (*e)->isLink;
}

std::optional<qint64> Store::plainSize(const QString &key) const
{
    auto e = entry(key);
    // An object of exactly StoredTagSize bytes is an empty file and gives 0; a shorter one cannot
    // hold the tag and has no plain size.
    if (!e || !*e || (*e)->size < StoredTagSize)
        return std::nullopt;
    return (*e)->size - StoredTagSize;
}

Status Store::download(const QString &key, const QString &plainPath, Interaction &ui, const EventSink &events,
                       const std::optional<PlainFinish> &finish) const
{
    return deliverPlain(
        key, [&](const ByteSink &sink) { return readPlain(key, sink); }, plainPath, ui, events, finish);
}

// False also covers a file that cannot be opened, locked or read, so it means "not shown to be the
// same".
bool Store::sameAsPlain(const QString &plainPath, const QString &key) const
{
    auto plain = FileHandle::open(plainPath, FileHandle::Access::Read);
    if (!plain)
        return false;
    const auto plainBytes = plain->size();
    const auto storedBytes = plainSize(key);
    // Besides saving a read, this is needed for the answer: the loop below runs over the stored
    // bytes only and would not notice extra bytes at the end of the plain file.
    if (!plainBytes || !storedBytes || *storedBytes != *plainBytes)
        return false;

    const auto buffer = std::make_unique<char[]>(size_t(CopyChunkSize));
    const auto compared = readPlain(key, [&](const char *data, qint64 size) -> Status {
        // A piece from the store may be larger than the buffer. One of 1,200,000 bytes is compared
        // as 524,288, 524,288 and 151,424.
        for (qint64 done = 0; done < size;) {
            const auto got = plain->read(buffer.get(), qMin(CopyChunkSize, size - done));
            if (!got)
                return fail(got.error());
            // A count of 0 means the plain file ended early; without this test the loop would
            // never advance. The error text only stops readPlain and is not passed on.
            if (*got == 0 || std::memcmp(buffer.get(), data + done, size_t(*got)) != 0)
                return fail(QStringLiteral("differs"));
            done += *got;
        }
        return {};
    });
    return compared.has_value();
}

} // namespace orv::archive
