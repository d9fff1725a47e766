/*
 * Keeps a project's stored files as database rows: a name row in ORVANE_STOREOBJ holds size,
 * digest and an object id, and the bytes lie under that id in ORVANE_STOREDATA as chunks numbered
 * from 0. Several names may share one object, so its chunks go with the last name. An upload runs
 * under a pending name of size -1 and takes its real key in its last transaction; findWhole() and
 * link() treat such a row as missing. DatabaseStoreFiller sends many new objects through one
 * pipeline without pending names.
 */
#include "DatabaseStore.h"

#include "ContentDigest.h"
#include "FileError.h"
#include "db/BinaryStatement.h"
#include "db/Database.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <optional>

namespace orv::archive {

namespace {

// Chunks written per transaction of an upload: short, so other copies' writes are not held up.
constexpr qint64 SliceChunks = 8;

QVariant now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

Error missing(const QString &key)
{
    return Error {QStringLiteral("Cannot open '%1': %2").arg(key, systemErrorText(ENOENT)), ENOENT};
}

Error damaged(const QString &key, const QString &what)
{
    return Error {QStringLiteral("Cannot read '%1': %2").arg(key, what), EIO};
}

} // namespace

// An empty optional means the key has no row; a failure means the query itself failed. Size is -1
// for an upload still pending, which callers that need the bytes have to check.
Result<std::optional<DatabaseStore::Object>> DatabaseStore::find(const QString &key) const
{
    auto q = m_db->exec(QStringLiteral("SELECT \"ObjId\", \"Size\", \"Digest\" FROM \"ORVANE_STOREOBJ\" WHERE \"ProjCode\" = ? AND \"ObjKey\" = ?"),
                        {m_projCode, key});
    if (!q)
        return fail(q.error());
    if (!q->next())
        return std::optional<Object>();
    return std::optional<Object>(Object {q->value(0).toLongLong(), q->value(1).toLongLong(), q->value(2).toString()});
}

// Opens no transaction, so callers run it inside theirs. The name row goes first: the second
// DELETE spares the chunks while any name still carries the id, and it would find this very name
// if it came earlier. An absent key counts as success.
Status DatabaseStore::drop(const QString &key) const
{
    auto found = find(key);
    if (!found)
        return fail(found.error());
    if (!*found)
        return {};
    ORV_TRY(m_db->exec(QStringLiteral("DELETE FROM \"ORVANE_STOREOBJ\" WHERE \"ProjCode\" = ? AND \"ObjKey\" = ?"), {m_projCode, key}));
    ORV_TRY(m_db->exec(QStringLiteral("DELETE FROM \"ORVANE_STOREDATA\" WHERE \"ObjId\" = ? AND NOT EXISTS"
                                      " (SELECT 1 FROM \"ORVANE_STOREOBJ\" WHERE \"ObjId\" = ?)"),
                       {(*found)->id, (*found)->id}));
    return {};
}

Status DatabaseStore::putPlain(const QString &sourcePath, const QString &key) const
{
    auto in = openSource(sourcePath, 0);
    if (!in)
        return fail(in.error());
    return putStoredBytes(
        [&](const ByteSink &sink) -> Status {
            // The tag comes before the contents; readPlain() takes the same StoredTagSize bytes
            // off again.
            ORV_TRY(sink(StoredTag, StoredTagSize));
            return streamSource(*in, true, sink);
        },
        key);
}

qint64 DatabaseStore::newObjectId()
{
    // Shifting out one random bit keeps the id within 0 to 2^63 - 1, so it is not negative as a
    // signed number. No query is needed to get one.
    return qint64(QRandomGenerator::system()->generate64() >> 1);
}

// Regroups pieces of whatever size the source hands over into rows of StoreChunkSize bytes, the
// last one possibly shorter: two and a half chunks' worth gives Seq 0, 1 and 2. The digest covers
// the bytes as stored. The pipeline is not finished here; the caller has to do that before it
// commits.
Result<DatabaseStore::Object> DatabaseStore::sendChunks(const ByteSource &source, qint64 id, db::Pipeline &pipeline,
                                                        db::BinaryStatement &insert, const std::function<Status(qint64)> &beforeChunk) const
{
    ContentDigest digest;
    qint64 seq = 0;
    qint64 stored = 0;
    QByteArray chunk;
    chunk.reserve(StoreChunkSize);
    auto flush = [&]() -> Status {
        // Called before the row is sent, so that putStoredBytes() can end one transaction and
        // begin the next between two chunks.
        if (beforeChunk)
            ORV_TRY(beforeChunk(seq));
        ORV_TRY(pipeline.send(insert, {m_projCode, id, seq, QByteArrayView(chunk)}));
        digest.addData(chunk);
        stored += chunk.size();
        chunk.clear();
        ++seq;
        return {};
    };
    ORV_TRY(source([&](const char *data, qint64 size) -> Status {
        while (size > 0) {
            const qint64 take = qMin(size, StoreChunkSize - chunk.size());
            chunk.append(data, take);
            data += take;
            size -= take;
            if (chunk.size() == StoreChunkSize)
                ORV_TRY(flush());
        }
        return {};
    }));
    if (!chunk.isEmpty())
        ORV_TRY(flush());
    return Object {id, stored, digest.hex()};
}

db::BinaryStatement DatabaseStore::chunkInsert() const
{
    return db::BinaryStatement(*m_db, QStringLiteral("INSERT INTO \"ORVANE_STOREDATA\" (\"ProjCode\", \"ObjId\", \"Seq\", \"Data\") VALUES (?, ?, ?, ?)"));
}

// The new object grows beside the one the key now names. The key keeps leading to the old object
// until the final transaction drops it, renames the pending row and sets size and digest together;
// a failure before that commit leaves the key as it was.
Status DatabaseStore::putStoredBytes(const ByteSource &source, const QString &key) const
{
    const qint64 id = newObjectId();
    const QString pending = QStringLiteral(".orv-%1.tmp").arg(id);
    std::optional<db::Transaction> slice;
    db::BinaryStatement insert = chunkInsert();
    db::Pipeline pipeline(*m_db);

    // A slice begins with the pending name, or shows verify that the upload made progress.
    auto openSlice = [&](bool first) -> Status {
        slice.emplace(*m_db);
        ORV_TRY(slice->started());
        // The name row is committed together with the first chunks, so that checkObjects() does
        // not take the chunks of a running upload for ones without a name.
        if (first)
            return m_db
                ->exec(QStringLiteral("INSERT INTO \"ORVANE_STOREOBJ\" (\"ProjCode\", \"ObjKey\", \"ObjId\", \"Size\", \"Digest\", \"Modified\")"
                                      " VALUES (?, ?, ?, -1, '', ?)"),
                       {m_projCode, pending, id, now()})
                .map([](auto &&) {});
        return m_db
            ->exec(QStringLiteral("UPDATE \"ORVANE_STOREOBJ\" SET \"Modified\" = ? WHERE \"ProjCode\" = ? AND \"ObjKey\" = ?"),
                   {now(), m_projCode, pending})
            .map([](auto &&) {});
    };
    auto closeSlice = [&]() -> Status {
        // Finishing first brings out a failed chunk while the slice can still be rolled back.
        ORV_TRY(pipeline.finish());
        auto committed = slice->commit();
        slice.reset();
        return committed;
    };

    auto written = [&]() -> Status {
        auto sent = sendChunks(source, id, pipeline, insert, [&](qint64 seq) -> Status {
            // At chunk 0 there is no slice yet, so one is opened; at chunk 8 the first is
            // committed and a second opened. Twenty chunks thus take three transactions: 0 to 7, 8
            // to 15, and 16 to 19 together with the renaming.
            if (seq % SliceChunks == 0 && slice)
                ORV_TRY(closeSlice());
            return slice ? Status() : openSlice(seq == 0);
        });
        if (!sent)
            return fail(sent.error());
        ORV_TRY(pipeline.finish());
        // The callback above runs once per chunk, so an empty source has not made its name row
        // yet.
        if (!slice) // nothing was sent
            ORV_TRY(openSlice(true));
        // Done in the same transaction as the update, so that the key is not left without an
        // object and two rows do not hold it at once.
        ORV_TRY(drop(key));
        ORV_TRY(m_db->exec(QStringLiteral("UPDATE \"ORVANE_STOREOBJ\" SET \"ObjKey\" = ?, \"Size\" = ?, \"Digest\" = ?, \"Modified\" = ?"
                                          " WHERE \"ProjCode\" = ? AND \"ObjKey\" = ?"),
                           {key, sent->size, sent->digest, now(), m_projCode, pending}));
        return closeSlice();
    }();
    // The open slice has to end first, since remove() begins a transaction of its own.
    if (!written) {
        (void)pipeline.finish();
        slice.reset(); // rolls back the open slice
        (void)remove(pending); // and the earlier ones go with their name
    }
    return written;
}

// On the server the chunks of an object come in one query, streaming; the embedded engine reads
// one chunk a statement, so that a long read never holds other copies' writes back.
Status DatabaseStore::readChunks(const Object &object, const ByteSink &sink) const
{
    const bool whole = m_db->backend() != db::Backend::Sqlite;
    db::BinaryStatement select(*m_db, QStringLiteral("SELECT \"Seq\", \"Data\" FROM \"ORVANE_STOREDATA\" WHERE \"ObjId\" = ? AND \"Seq\" ")
                                          + (whole ? QStringLiteral(">= ? ORDER BY \"Seq\"") : QStringLiteral("= ?")));
    qint64 seq = 0, done = 0;
    auto take = [&](const db::BinaryStatement::Row &row) -> Status {
        if (done == object.size)
            return {}; // chunks past the object's end are no part of it
        // The row's number must be the one expected; a gap would otherwise join bytes that do not
        // belong together.
        if (row.integer(0) != seq)
            return fail(Error {QStringLiteral("chunk %1 of %2 bytes is missing").arg(seq).arg(object.size), EIO});
        const QByteArrayView data = row.bytes(1);
        if (data.isEmpty() || done + data.size() > object.size)
            return fail(Error {QStringLiteral("chunk %1 does not fit the object's %2 bytes").arg(seq).arg(object.size), EIO});
        ORV_TRY(sink(data.data(), data.size()));
        done += data.size();
        ++seq;
        return {};
    };
    while (done < object.size) {
        const qint64 before = seq;
        ORV_TRY(select.run({object.id, seq}, take));
        // On the server one query must bring the whole object; the embedded engine goes round once
        // per chunk. If a round brings no row, seq has not moved: an object of three chunks that
        // lacks Seq 1 stops in its second round with chunk 1 reported.
        if (seq == before || (whole && done < object.size))
            return fail(Error {QStringLiteral("chunk %1 of %2 bytes is missing").arg(seq).arg(object.size), EIO});
    }
    return {};
}

// The digests are computed from the chunks themselves, not read from the Digest column, in one
// pass over the project's rows. Names that share an object are gathered first, so its bytes are
// hashed once.
Result<QHash<QString, QString>> DatabaseStore::storedDigests() const
{
    struct Whole
    {
        qint64 size;
        QStringList keys;
    };
    QHash<qint64, Whole> objects;
    // Pending uploads have size -1 and are left out; their chunks still turn up in the scan and
    // are skipped there.
    auto q = m_db->exec(QStringLiteral("SELECT \"ObjKey\", \"ObjId\", \"Size\" FROM \"ORVANE_STOREOBJ\" WHERE \"ProjCode\" = ? AND \"Size\" >= 0"),
                        {m_projCode});
    if (!q)
        return fail(q.error());
    while (q->next()) {
        Whole &w = objects[q->value(1).toLongLong()];
        w.size = q->value(2).toLongLong();
        w.keys << q->value(0).toString();
    }
    QHash<QString, QString> out;
    auto give = [&](const Whole &w, ContentDigest &digest) {
        const QString hex = digest.hex();
        for (const QString &key : w.keys)
            out.insert(key, hex);
    };
    for (const Whole &w : std::as_const(objects)) {
        // Without chunks these do not turn up in the scan, so they get the digest of no bytes
        // here.
        if (w.size == 0) { // no chunks
            ContentDigest empty;
            give(w, empty);
        }
    }
    // The chunks of one object follow each other in order; an object whose chunks have a gap or
    // do not add up to its size gets no digest.
    std::optional<ContentDigest> digest;
    // Points into objects, which must not change while the scan runs.
    const Whole *current = nullptr;
    qint64 currentId = -1, seq = 0, done = 0;
    auto close = [&] {
        if (current && digest && done == current->size)
            give(*current, *digest);
    };
    db::BinaryStatement chunks(*m_db, QStringLiteral("SELECT \"ObjId\", \"Seq\", \"Data\" FROM \"ORVANE_STOREDATA\" WHERE \"ProjCode\" = ?"
                                                     " ORDER BY \"ObjId\", \"Seq\""));
    ORV_TRY(chunks.run({m_projCode}, [&](const db::BinaryStatement::Row &row) -> Status {
        const qint64 id = row.integer(0);
        if (id != currentId) {
            close();
            currentId = id;
            const auto found = objects.constFind(id);
            current = found == objects.cend() ? nullptr : &*found;
            digest.emplace();
            seq = done = 0;
        }
        const QByteArrayView data = row.bytes(2);
        // A wrong number or too many bytes drops the digest, and the first test then skips the
        // object's further rows until the id changes. Chunks of an object not in the hash have a
        // limit of 0 bytes and end the same way.
        if (!digest || row.integer(1) != seq++ || done + data.size() > (current ? current->size : 0)) {
            digest.reset();
            return {};
        }
        digest->addData(data);
        done += data.size();
        return {};
    }));
    // The last object has no following row to close it.
    close();
    return out;
}

// A pending upload is reported as missing, just like a key without a row.
Result<DatabaseStore::Object> DatabaseStore::findWhole(const QString &key) const
{
    auto found = find(key);
    if (!found)
        return fail(found.error());
    if (!*found || (*found)->size < 0)
        return fail(missing(key));
    return **found;
}

Status DatabaseStore::readObject(const QString &key, const Object &object, const ByteSink &sink) const
{
    // readChunks() knows chunk numbers but not the key, so an EIO error gets the key added to its
    // text.
    if (auto read = readChunks(object, sink); !read)
        return fail(read.error().code == EIO ? damaged(key, read.error().text) : read.error());
    return {};
}

Status DatabaseStore::readStoredBytes(const QString &key, const ByteSink &sink) const
{
    const auto object = findWhole(key);
    if (!object)
        return fail(object.error());
    return readObject(key, *object, sink);
}

Status DatabaseStore::readPlain(const QString &key, const ByteSink &sink) const
{
    const auto object = findWhole(key);
    if (!object)
        return fail(object.error());
    const qint64 total = object->size - StoredTagSize;
    if (total < 0)
        return fail(QStringLiteral("'%1' is too short to be a stored file.").arg(key), ENODATA);
    // Counts down over the pieces, so a tag split between two of them is still dropped in full.
    qint64 skip = StoredTagSize;
    qint64 pos = 0;
    QByteArray plain;
    return readObject(key, *object, [&](const char *data, qint64 size) -> Status {
        const qint64 dropped = qMin(skip, size);
        skip -= dropped;
        if (size == dropped)
            return {};
        plain.resize(size - dropped); // one buffer for the whole read
        // The incoming data is const and scrambleChunk() works in place, hence the copy. pos
        // counts from the first byte after the tag, not from the start of the stored object.
        std::memcpy(plain.data(), data + dropped, size_t(plain.size()));
        scrambleChunk(plain.data(), plain.size(), pos, total);
        pos += plain.size();
        return sink(plain.constData(), plain.size());
    });
}

Result<std::optional<StoredEntry>> DatabaseStore::entry(const QString &key) const
{
    auto q = m_db->exec(QStringLiteral("SELECT \"Size\", \"Modified\" FROM \"ORVANE_STOREOBJ\" WHERE \"ProjCode\" = ? AND \"ObjKey\" = ?"),
                        {m_projCode, key});
    if (!q)
        return fail(q.error());
    if (!q->next())
        return std::optional<StoredEntry>();
    StoredEntry e;
    e.key = key;
    e.size = q->value(0).toLongLong();
    // One time is stored per name, so all four fields show it.
    e.modified = e.changed = e.created = e.read = QDateTime::fromMSecsSinceEpoch(q->value(1).toLongLong());
    return std::optional<StoredEntry>(e);
}

// The moved object's chunks stay where they are, since they hang on the object id and not on the
// key; just the name row changes.
Status DatabaseStore::rename(const QString &from, const QString &to) const
{
    db::Transaction tx(*m_db);
    ORV_TRY(tx.started());
    auto source = find(from);
    if (!source)
        return fail(source.error());
    if (!*source)
        return fail(missing(from));
    // Has to come before drop(to), which would delete the very object to be kept.
    if (from == to)
        return tx.commit();
    ORV_TRY(drop(to));
    auto moved = m_db->exec(QStringLiteral("UPDATE \"ORVANE_STOREOBJ\" SET \"ObjKey\" = ?, \"Modified\" = ? WHERE \"ProjCode\" = ? AND \"ObjKey\" = ?"),
                            {to, now(), m_projCode, from});
    if (!moved)
        return fail(moved.error());
    if (moved->numRowsAffected() != 1) // another copy renamed it first
        return fail(missing(from));
    return tx.commit();
}

// Adds a name row with the same object id, size and digest and copies no chunks; drop() keeps the
// chunks until the last of the names is gone.
Status DatabaseStore::link(const QString &from, const QString &to) const
{
    db::Transaction tx(*m_db);
    ORV_TRY(tx.started());
    auto source = find(from);
    if (!source)
        return fail(source.error());
    if (!*source || (*source)->size < 0)
        return fail(missing(from));
    ORV_TRY(drop(to));
    ORV_TRY(m_db->exec(QStringLiteral("INSERT INTO \"ORVANE_STOREOBJ\" (\"ProjCode\", \"ObjKey\", \"ObjId\", \"Size\", \"Digest\", \"Modified\")"
                                      " VALUES (?, ?, ?, ?, ?, ?)"),
                       {m_projCode, to, (*source)->id, (*source)->size, (*source)->digest, now()}));
    return tx.commit();
}

Status DatabaseStore::remove(const QString &key) const
{
    db::Transaction tx(*m_db);
    ORV_TRY(tx.started());
    ORV_TRY(drop(key));
    return tx.commit();
}

Result<QList<StoredEntry>> DatabaseStore::list() const
{
    auto q = m_db->exec(
        QStringLiteral(
            "SELECT \"ObjKey\", \"Size\", \"Modified\", \"ObjId\" FROM \"ORVANE_STOREOBJ\" WHERE \"ProjCode\" = ? ORDER BY \"ObjKey\""),
        {m_projCode});
    if (!q)
        return fail(q.error());
    QList<StoredEntry> out;
    while (q->next()) {
        StoredEntry e;
        e.key = q->value(0).toString();
        e.size = q->value(1).toLongLong();
        e.modified = e.changed = e.created = e.read = QDateTime::fromMSecsSinceEpoch(q->value(2).toLongLong());
        e.object = q->value(3).toString();
        out << e;
    }
    return out;
}

// Each finding is one line, and an object that cannot be read becomes a line too instead of ending
// the check. Repair concerns just the chunks without a name; damaged objects are reported and left
// in place.
Result<QStringList> DatabaseStore::checkObjects(bool repair, QStringList *mended) const
{
    QStringList lines;
    auto q = m_db->exec(QStringLiteral("SELECT \"ObjKey\", \"ObjId\", \"Size\", \"Digest\" FROM \"ORVANE_STOREOBJ\""
                                       " WHERE \"ProjCode\" = ? AND \"Size\" >= 0 ORDER BY \"ObjKey\""),
                        {m_projCode});
    if (!q)
        return fail(q.error());
    QList<QPair<QString, Object>> objects;
    while (q->next())
        objects.append({q->value(0).toString(), Object {q->value(1).toLongLong(), q->value(2).toLongLong(), q->value(3).toString()}});
    for (const auto &[key, object] : objects) {
        ContentDigest digest;
        const auto read = readChunks(object, [&](const char *data, qint64 size) -> Status {
            digest.addData(QByteArrayView(data, size));
            return {};
        });
        if (!read)
            lines << QStringLiteral("'%1' in the database store is damaged: %2.").arg(key, read.error().text);
        else if (digest.hex() != object.digest)
            lines << QStringLiteral("'%1' in the database store does not hold the bytes it was stored with.").arg(key);
    }
    // Chunks whose object has no name left: nothing can reach them.
    const QString orphans = QStringLiteral("FROM \"ORVANE_STOREDATA\" WHERE \"ProjCode\" = ? AND NOT EXISTS"
                                           " (SELECT 1 FROM \"ORVANE_STOREOBJ\" o WHERE o.\"ObjId\" = \"ORVANE_STOREDATA\".\"ObjId\")");
    auto ids = m_db->firstColumn(QStringLiteral("SELECT DISTINCT \"ObjId\" ") + orphans, {m_projCode});
    if (!ids)
        return fail(ids.error());
    if (!ids->isEmpty()) {
        const QString line = QStringLiteral("the database store holds the chunks of %1 object(s) no name leads to.").arg(ids->size());
        lines << line;
        // The line goes to mended after a successful DELETE; without a mended list the DELETE
        // still runs.
        if (repair && m_db->exec(QStringLiteral("DELETE ") + orphans, {m_projCode}) && mended)
            *mended << line;
    }
    return lines;
}

DatabaseStoreFiller::DatabaseStoreFiller(const DatabaseStore &store)
    : m_store(store)
    , m_insert(store.chunkInsert())
    , m_name(*store.m_db, QStringLiteral("INSERT INTO \"ORVANE_STOREOBJ\" (\"ProjCode\", \"ObjKey\", \"ObjId\", \"Size\", \"Digest\", \"Modified\")"
                                         " VALUES (?, ?, ?, ?, ?, ?)"))
    , m_pipeline(*store.m_db)
{ }

Status DatabaseStoreFiller::name(const QString &key, const DatabaseStore::Object &object)
{
    const QByteArray utf8 = key.toUtf8();
    const QByteArray digest = object.digest.toLatin1();
    return m_pipeline.send(m_name, {m_store.m_projCode, db::BinaryStatement::Value::text(utf8), object.id, object.size,
                                    db::BinaryStatement::Value::text(digest), QDateTime::currentMSecsSinceEpoch()});
}

// Size and digest are known once the chunks are sent, so the name row follows them and is complete
// from the start. Nothing here drops an earlier object or opens a transaction: the key must be new
// to the project, and a transaction is the caller's concern.
Result<QString> DatabaseStoreFiller::put(const ByteSource &source, const QString &key)
{
    auto sent = m_store.sendChunks(source, DatabaseStore::newObjectId(), m_pipeline, m_insert, {});
    if (!sent)
        return fail(sent.error());
    ORV_TRY(name(key, *sent));
    m_put.insert(key, *sent);
    return sent->digest;
}

// False means that from was not stored by this filler's put(), and nothing was sent. Names made by
// link() are not remembered, so they cannot serve as from.
Result<bool> DatabaseStoreFiller::link(const QString &from, const QString &to)
{
    const auto found = m_put.constFind(from);
    if (found == m_put.cend())
        return false;
    ORV_TRY(name(to, *found));
    return true;
}

// Has to follow the last put() or link(), as a failure of a row sent earlier may first show up
// here.
Status DatabaseStoreFiller::finish()
{
    return m_pipeline.finish();
}

Result<QString> DatabaseStore::setAside(const QString &key) const
{
    // The object is deleted, not moved, so there is no new name to return.
    ORV_TRY(remove(key));
    return QString();
}

} // namespace orv::archive
