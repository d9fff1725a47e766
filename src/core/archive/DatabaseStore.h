#pragma once

#include "Store.h"
#include "db/BinaryStatement.h"

#include <QHash>

namespace orv::archive {

// The stored files of a project in two engine tables of the shared database: ORVANE_STOREOBJ names
// each object (project, key -> object id, stored size, SHA-256 of the stored bytes, time written)
// and ORVANE_STOREDATA holds its bytes in numbered chunks of StoreChunkSize. Several names may
// share one object id (an archived version kept from the master copy it was); a chunk goes with
// the last name of its object. An upload streams its chunks in short transactions under a pending
// name ("<id>.tmp", size -1) and gives the object its key in one last transaction, so an object is
// seen whole or not at all; an upload that stopped leaves its pending name for verify. A reader's
// sink must not use the store's database: on the server the object's chunks are still arriving.
class DatabaseStore : public Store
{
public:
    DatabaseStore(db::Database &db, int projCode)
        : m_db(&db)
        , m_projCode(projCode)
    { }

    QString location() const override { return databaseStoreMarker(); }
    bool inDatabase() const override { return true; }
    Status putPlain(const QString &sourcePath, const QString &key) const override;
    Status putStoredBytes(const ByteSource &source, const QString &key) const override;
    Status readStoredBytes(const QString &key, const ByteSink &sink) const override;
    Status readPlain(const QString &key, const ByteSink &sink) const override;
    Result<std::optional<StoredEntry>> entry(const QString &key) const override;
    Status rename(const QString &from, const QString &to) const override;
    Status link(const QString &from, const QString &to) const override;
    Status remove(const QString &key) const override;
    Result<QList<StoredEntry>> list() const override;
    Result<QStringList> checkObjects(bool repair, QStringList *mended) const override;
    Result<QString> setAside(const QString &key) const override;

    // The digest of every whole object's stored bytes by key, from one read of all the store's
    // chunks in order (on the embedded engine one statement: for a store nobody writes to
    // meanwhile). An object whose chunks have a gap or do not add up to its size is left out.
    Result<QHash<QString, QString>> storedDigests() const;

private:
    friend class DatabaseStoreFiller;
    struct Object
    {
        qint64 id;
        qint64 size;
        QString digest;
    };
    static qint64 newObjectId();
    db::BinaryStatement chunkInsert() const;
    // Sends what source gives as the chunks of object id, running beforeChunk before each; the
    // object's size and digest.
    Result<Object> sendChunks(const ByteSource &source, qint64 id, db::Pipeline &pipeline, db::BinaryStatement &insert,
                              const std::function<Status(qint64 seq)> &beforeChunk) const;
    Result<std::optional<Object>> find(const QString &key) const;
    // The object under key, failing as missing when it is not there whole.
    Result<Object> findWhole(const QString &key) const;
    // readChunks, a fault in the chunks reported as the object's damage.
    Status readObject(const QString &key, const Object &object, const ByteSink &sink) const;
    // Removes the name, and the chunks of its object when no other name has it; in the caller's transaction.
    Status drop(const QString &key) const;
    Status readChunks(const Object &object, const ByteSink &sink) const;

    db::Database *m_db;
    int m_projCode;
};

// Fills a database store nobody else uses yet (a migration's target) inside the caller's
// transaction, which makes each object whole or not at all: no pending names, and the statements
// of many objects travel in one pipeline. finish() before the database is used otherwise, the
// commit included.
class DatabaseStoreFiller
{
public:
    explicit DatabaseStoreFiller(const DatabaseStore &store);
    // Stores what source gives under key, which names nothing yet; the digest of the stored bytes.
    Result<QString> put(const ByteSource &source, const QString &key);
    // Names the object put under from also to; false when from is no object this filler put.
    Result<bool> link(const QString &from, const QString &to);
    Status finish();

private:
    Status name(const QString &key, const DatabaseStore::Object &object);

    const DatabaseStore &m_store;
    db::BinaryStatement m_insert;
    db::BinaryStatement m_name;
    db::Pipeline m_pipeline;
    QHash<QString, DatabaseStore::Object> m_put;
};

// Bytes per chunk of the database store.
constexpr qint64 StoreChunkSize = qint64(1) << 20;

} // namespace orv::archive
