/*
 * Drives the ordinary flows against a project whose files are kept in database tables, then checks
 * the outcome through the store's own read and list calls, through raw SQL on the object and chunk
 * tables, and through the users' private copies. The fixture switches the project to the database
 * store straight after the base set-up, so a test's first added file already goes there. Later
 * tests go below the flows: they put objects directly, damage rows with SQL, and compare what
 * digests and verification report. The whole set runs once for each configured backend.
 */
#include "FlowFixture.h"

#include "archive/ArchivedCopy.h"
#include "archive/DatabaseStore.h"
#include "archive/FileNames.h"
#include "archive/MasterCopy.h"
#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "flows/RemoveMove.h"
#include "flows/RevertToVersion.h"
#include "tools/Verify.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace orv::test {
namespace {

// The project "Demo" of FlowTest with its stored files in the database: nothing is ever written
// into a master directory.
class DatabaseStoreFlow : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function, so it has
        // to be tested here before the project is touched again.
        if (IsSkipped() || HasFatalFailure())
            return;
        useDatabaseStore();
    }

    // The 0 is the same value that the raw INSERT statements of the verify test put in their first
    // column, which is how those rows fall to this store.
    archive::DatabaseStore store() { return archive::DatabaseStore(db(), 0); }
    QByteArray stored(const QString &key)
    {
        // The reader hands over the content piece by piece, so the pieces are appended. A failed
        // read gives a marker text instead of an empty array, which could pass for an empty file.
        QByteArray bytes;
        const auto read = store().readPlain(key, [&](const char *d, qint64 n) -> Status {
            bytes.append(d, n);
            return {};
        });
        return read ? bytes : QByteArray("<unreadable>");
    }
    QStringList keys()
    {
        // A failed listing looks the same as an empty store, so the test for emptiness also counts
        // the chunk rows.
        QStringList out;
        auto all = store().list();
        if (all)
            for (const auto &e : *all)
                out << e.key;
        return out;
    }
    qint64 count(const char *sql)
    {
        // A failed query or one without a row gives -1, which no count or length can be.
        auto n = db().firstColumn(QString::fromLatin1(sql));
        return n && !n->isEmpty() ? n->first().toLongLong() : -1;
    }
    void checkIn(const QString &name, const QByteArray &bytes, flows::FileResult expected = flows::FileResult::Done)
    {
        // The assertions leave only this helper when they fail; the calling test goes on. The
        // texts of the boxes shown are added to the message to tell why a check-in was refused.
        ScriptedInteraction quiet;
        ASSERT_EQ(flows::checkOutFile(adm(), name, quiet), flows::FileResult::Done);
        edit(adm(name), bytes);
        ASSERT_EQ(flows::checkInFile(adm(), name, quiet), expected) << quiet.boxes().join(QLatin1Char('|')).toStdString();
    }
    // This overload gives a path and would hide the base's adm() without arguments, hence the
    // using declaration below it.
    QString adm(const QString &name) { return privatePath(QStringLiteral("ADM"), name); }
    using FlowTest::adm;
};

TEST_P(DatabaseStoreFlow, EveryFlowWorksWithNoMasterDirectory)
{
    const QString master = dir(QStringLiteral("master"));
    addFile(QStringLiteral("a.c"), "one\n");
    EXPECT_EQ(stored(QStringLiteral("a.c")), QByteArray("one\n"));
    checkIn(QStringLiteral("a.c"), "two\n");
    checkIn(QStringLiteral("a.c"), "three\n");
    checkIn(QStringLiteral("a.c"), "three\n", flows::FileResult::Unchanged);
    // The add stored version 100. The first check-in archived 100 and made 101 current, the second
    // archived 101 and made 102 current, and the unchanged one added nothing.
    EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), (QList<int> {100, 101}));
    EXPECT_EQ(stored(QStringLiteral("a.c")), QByteArray("three\n"));
    EXPECT_EQ(fileRow(QStringLiteral("a.c")).VerNo, 102);

    // Another user fetches it; a revert puts the stored version back over an edit.
    ScriptedInteraction ui;
    ui.setDefaultConfirm(true);
    EXPECT_EQ(flows::getFiles(ab(), {QStringLiteral("a.c")}, ui).done, QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(read(privatePath(QStringLiteral("AB"), QStringLiteral("a.c"))), QByteArray("three\n"));
    write(privatePath(QStringLiteral("AB"), QStringLiteral("a.c")), "scribble\n");
    EXPECT_EQ(flows::revertFiles(ab(), {QStringLiteral("a.c")}, ui).done, QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(read(privatePath(QStringLiteral("AB"), QStringLiteral("a.c"))), QByteArray("three\n"));

    // An archived version is shown through a temporary copy, and can be made current again.
    {
        auto copy = archive::ArchivedCopy::open(db(), adm().project, QStringLiteral("a.c"), 100, ui, {});
        ASSERT_TRUE(copy);
        EXPECT_EQ(read(copy->path()), QByteArray("one\n"));
    }
    ASSERT_TRUE(flows::revertToVersion(adm(), QStringLiteral("a.c"), 100, ui)) << ui.boxes().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored(QStringLiteral("a.c")), QByteArray("one\n"));
    EXPECT_EQ(read(adm(QStringLiteral("a.c"))), QByteArray("one\n"));
    // Going back to 100 drops the archived versions 100 and 101, so only the current object's key
    // may be left in the store.
    EXPECT_TRUE(versionNumbers(QStringLiteral("a.c")).isEmpty());
    EXPECT_EQ(keys(), QStringList {QStringLiteral("a.c")});

    EXPECT_TRUE(flows::removeFiles(adm(), {QStringLiteral("a.c")}, ui).allDone());
    EXPECT_TRUE(keys().isEmpty());
    // Keys and chunks are in separate tables; this shows that removing the last name took the data
    // rows too.
    EXPECT_EQ(count("SELECT count(*) FROM \"ORVANE_STOREDATA\""), 0);
    EXPECT_TRUE(entries(master).isEmpty());
    auto found = tools::verifyData(*m_session, {});
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->clean()) << found->faults.join(QLatin1Char('|')).toStdString();
}

TEST_P(DatabaseStoreFlow, PurgedVersionsTakeTheirChunksWithThem)
{
    // The empty condition matches every project row. The three check-ins below archive 100, 101
    // and 102 and make 103 current; with these settings only 102 stays archived, so two keys
    // remain.
    ASSERT_TRUE(table<db::ProjectRow>().updateWhere(
        {}, {{QStringLiteral("Purge"), 1}, {QStringLiteral("PurgeAfter"), 2}, {QStringLiteral("PurgePeriod"), 0}}));
    addFile(QStringLiteral("a.c"), "v0\n");
    for (const char *v : {"v1\n", "v2\n", "v3\n"})
        checkIn(QStringLiteral("a.c"), v);
    EXPECT_EQ(versionNumbers(QStringLiteral("a.c")), QList<int> {102});
    EXPECT_EQ(keys().size(), 2);
    // An archived version shares the chunks of the master copy it was: one object each.
    EXPECT_EQ(count("SELECT count(DISTINCT \"ObjId\") FROM \"ORVANE_STOREDATA\""), 2);
}

// A file of several chunks, of a size that leaves the last one part full, goes in and out exactly,
// one chunk at a time.
TEST_P(DatabaseStoreFlow, LargeFilesStreamInChunks)
{
    // Three full chunks and a rest of 4099 bytes need four rows.
    QByteArray big(qsizetype(3 * archive::StoreChunkSize + 4099), Qt::Uninitialized);
    // The fixed seed gives the same bytes in each run. Values from 0 to 255 include zero bytes and
    // line ends, which must pass unchanged.
    QRandomGenerator gen(7);
    for (char &c : big)
        c = char(gen.bounded(256));
    addFile(QStringLiteral("big.dat"), big, QStringLiteral("Miscellaneous"));
    EXPECT_EQ(count("SELECT count(*) FROM \"ORVANE_STOREDATA\""), 4);
    EXPECT_EQ(count("SELECT max(length(\"Data\")) FROM \"ORVANE_STOREDATA\""), archive::StoreChunkSize);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both buffers.
    EXPECT_TRUE(stored(QStringLiteral("big.dat")) == big);
    ScriptedInteraction ui;
    EXPECT_EQ(flows::getFiles(ab(), {QStringLiteral("big.dat")}, ui).done, QStringList {QStringLiteral("big.dat")});
    EXPECT_TRUE(read(privatePath(QStringLiteral("AB"), QStringLiteral("big.dat"))) == big);
}

// The stored form is the master directory's, byte for byte.
TEST_P(DatabaseStoreFlow, ObjectsHoldTheStoredFormOfAMasterCopy)
{
    addFile(QStringLiteral("abc.txt"), "abc", QStringLiteral("Miscellaneous"));
    QByteArray raw;
    // Unlike readPlain, this hands out the bytes as they lie in the store: four leading bytes and
    // one for each byte of content, so 7 for "abc".
    ASSERT_TRUE(store().readStoredBytes(QStringLiteral("abc.txt"), [&](const char *d, qint64 n) -> Status {
        raw.append(d, n);
        return {};
    }));
    EXPECT_EQ(raw, QByteArray("Q204\x62\x60\x62", 7));
}

// The one-pass digests of the store agree with reading each object; an object whose chunks have a
// gap or do not add up to its size gets none, and names that share an object share its digest.
TEST_P(DatabaseStoreFlow, StoredDigestsComeFromOneReadOfTheChunks)
{
    // Two full chunks and 17 bytes make three rows, so one can be deleted while others remain.
    QByteArray big(qsizetype(2 * archive::StoreChunkSize + 17), Qt::Uninitialized);
    QRandomGenerator gen(3);
    for (char &c : big)
        c = char(gen.bounded(256));
    // putStoredBytes takes the bytes as they are, which is why the digest of the buffer itself can
    // be expected at the end.
    for (const char *key : {"big.dat", "gap.dat", "long.dat"})
        ASSERT_TRUE(store().putStoredBytes([&](const archive::ByteSink &sink) { return sink(big.constData(), big.size()); },
                                           QString::fromLatin1(key)));
    // The source never calls its sink, so the object has no content. It still counts as whole and
    // must get a digest.
    ASSERT_TRUE(store().putStoredBytes([](const archive::ByteSink &) { return Status(); }, QStringLiteral("empty.dat")));
    ASSERT_TRUE(store().link(QStringLiteral("big.dat"), QStringLiteral("twin.dat")));
    const QString chunksOf = QStringLiteral("(SELECT \"ObjId\" FROM \"ORVANE_STOREOBJ\" WHERE \"ObjKey\" = ?)");
    ASSERT_TRUE(db().exec(QStringLiteral("DELETE FROM \"ORVANE_STOREDATA\" WHERE \"Seq\" = 1 AND \"ObjId\" = ") + chunksOf,
                          {QStringLiteral("gap.dat")}));
    // The chunks of this object have no gap, but together they are now one byte longer than the
    // recorded size.
    ASSERT_TRUE(db().exec(QStringLiteral("UPDATE \"ORVANE_STOREOBJ\" SET \"Size\" = \"Size\" - 1 WHERE \"ObjKey\" = 'long.dat'")));

    auto digests = store().storedDigests();
    ASSERT_TRUE(digests) << digests.error().text.toStdString();
    // Sorting makes the comparison independent of the order in which the keys come.
    QStringList whole = digests->keys();
    whole.sort();
    EXPECT_EQ(whole, (QStringList {QStringLiteral("big.dat"), QStringLiteral("empty.dat"), QStringLiteral("twin.dat")}));
    for (const QString &key : std::as_const(whole)) {
        auto one = store().storedDigest(key);
        ASSERT_TRUE(one) << key.toStdString();
        EXPECT_EQ(digests->value(key), *one) << key.toStdString();
    }
    // The loop only shows that the two ways of reading agree with each other; this ties them to a
    // digest computed apart from the store.
    EXPECT_EQ(digests->value(QStringLiteral("big.dat")),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex()));
}

// What verify finds in the database store, and what repair mends.
TEST_P(DatabaseStoreFlow, VerifyChecksEveryObjectAndRemovesOrphans)
{
    addFile(QStringLiteral("a.c"), "one\n");
    addFile(QStringLiteral("b.c"), "bee\n");
    checkIn(QStringLiteral("a.c"), "two\n");
    const QString staged = archive::stagedName(QStringLiteral("b.c"), 100);
    // The fault is the expected line without its project prefix; mended tells whether a repairing
    // run puts it right.
    struct Case
    {
        const char *name;
        std::function<void()> damage;
        QString fault;
        bool mended;
    };
    // The cases run in order on one store, so each must leave it in good state for the next.
    const Case cases[] = {
        {"an object no row names", [&] { ASSERT_TRUE(store().putPlain(adm(QStringLiteral("a.c")), QStringLiteral("stray.c"))); },
         QStringLiteral("'stray.c' in the database store is a file no row names."), true},
        {"an upload that stopped", [&] {
             // Both rows carry 77, which makes the chunk part of the unfinished object.
             ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO \"ORVANE_STOREOBJ\" VALUES (0, '.orv-77.tmp', 77, -1, '', 0)")));
             ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO \"ORVANE_STOREDATA\" VALUES (0, 77, 0, ?)"), {QByteArray("Q204")}));
         },
         QStringLiteral("'.orv-77.tmp' in the database store is a leftover of an interrupted transfer."), true},
        {"chunks of no object",
         [&] { ASSERT_TRUE(db().exec(QStringLiteral("INSERT INTO \"ORVANE_STOREDATA\" VALUES (0, 78, 0, ?)"), {QByteArray("Q204")})); },
         QStringLiteral("the database store holds the chunks of 1 object(s) no name leads to."), true},
        {"a chunk changed",
         [&] {
             // The new bytes are as long as the stored form of "bee\n", 8 each, so the size still
             // fits and only the content gives the change away.
             ASSERT_TRUE(db().exec(QStringLiteral("UPDATE \"ORVANE_STOREDATA\" SET \"Data\" = ? WHERE \"ObjId\" = (SELECT \"ObjId\" FROM"
                                                  " \"ORVANE_STOREOBJ\" WHERE \"ObjKey\" = 'b.c')"),
                                   {QByteArray("Q204bed\n")}));
         },
         QStringLiteral("'b.c' in the database store does not hold the bytes it was stored with."), false},
        {"a staged copy left", [&] { ASSERT_TRUE(store().rename(QStringLiteral("b.c"), staged)); },
         QStringLiteral("'b.c' has a half-finished staged copy."), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        // Verification gets a time one hour ahead, so that what was left a moment ago is judged as
        // an hour old.
        const QDateTime later = QDateTime::currentDateTime().addSecs(3600);
        auto found = tools::verifyData(*m_session, {std::nullopt, true, later});
        ASSERT_TRUE(found) << found.error().text.toStdString();
        const QString line = QStringLiteral("Project 'Demo': ") + c.fault;
        EXPECT_TRUE(found->faults.contains(line)) << found->faults.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(found->mended.contains(line), c.mended);
        // The second run does not repair. It must still report exactly those faults that the first
        // run could not mend.
        auto again = tools::verifyData(*m_session, {std::nullopt, false, later});
        ASSERT_TRUE(again);
        EXPECT_EQ(again->faults.contains(line), !c.mended);
        if (!c.mended) { // put right for the next case
            // ADM's private copy still holds the original text, so it can replace the damaged
            // object.
            ASSERT_TRUE(store().putPlain(privatePath(QStringLiteral("ADM"), QStringLiteral("b.c")), QStringLiteral("b.c")));
        }
    }
    // The last case had moved this object to its staged name; the repair must have brought it back
    // with its content.
    EXPECT_EQ(stored(QStringLiteral("b.c")), QByteArray("bee\n"));
}

INSTANTIATE_TEST_SUITE_P(Backends, DatabaseStoreFlow, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
