/*
 * Checks how files travel from the project's store to AB's private directory: single fetches,
 * synchronising a whole list, and reverting a checked-out file. ADM adds the files through the
 * fixture, AB fetches them, and the cases compare content, version stamp, write permission, status
 * text, events and messages. Failed fetches must leave AB's directory as it was. Two cases also
 * read the global counters of SyncGroup to see how often files are forced to disk, so they work
 * with differences from an earlier reading and not with absolute numbers.
 */
#include "FlowFixture.h"

#include "SyncGroup.h"
#include "archive/AtomicFile.h"
#include "archive/VersionStamp.h"
#include "db/EngineConfig.h"
#include "flows/CheckOutIn.h"
#include "flows/GetRevert.h"
#include "flows/MasterList.h"

#include <QStorageInfo>

namespace orv::test {
namespace {

using flows::FileResult;

class FlowGetRevert : public FlowTest
{
protected:
    // Path of a file in AB's private directory. Declaring this overload hides the fixture's ab(),
    // which returns AB's workspace, so the using line below is needed to keep both callable.
    QString ab(const QString &name) { return privatePath(QStringLiteral("AB"), name); }
    using FlowTest::ab;

    QString statusFor(const QString &name)
    {
        auto row = flows::masterRowOf(ab(), name);
        return row && *row ? (*row)->statusText : QStringLiteral("<none>");
    }
    // Changes AB's own setting in the user table. The next call of ab() loads a new workspace, and
    // the flow given that workspace follows the new value.
    void setMakeReadOnly(bool on)
    {
        ASSERT_TRUE(table<db::UserRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")),
                                                     {{QStringLiteral("MakeReadOnly"), on}}));
    }
};

TEST_P(FlowGetRevert, GetGivesTheCopyTheCurrentStampAndItsReadOnlyFlag)
{
    addFile(QStringLiteral("a.c"), "abc");
    EXPECT_EQ(statusFor(QStringLiteral("a.c")), QStringLiteral("New By 'ADM'"));
    clearEvents();

    const auto r = flows::getFiles(ab(), {QStringLiteral("a.c")}, ui);
    EXPECT_EQ(r.done, QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(read(ab(QStringLiteral("a.c"))), QByteArray("abc"));
    // The copy carries exactly the stamp in the row. That equality is what turns the status from
    // "New By 'ADM'" into "Available".
    EXPECT_EQ(archive::getVersion(ab(QStringLiteral("a.c"))), fileRow(QStringLiteral("a.c")).VersionA);
    EXPECT_EQ(statusFor(QStringLiteral("a.c")), QStringLiteral("Available"));
    EXPECT_FALSE(writable(ab(QStringLiteral("a.c"))));
    EXPECT_EQ(events(),
              (QStringList {QStringLiteral("Downloaded file 'a.c' to private directory."), QStringLiteral("Got new/changed file 'a.c'.")}));
    EXPECT_EQ(ui.texts(Kind::Status), QStringList {QStringLiteral("Getting New/Changed File(s) ...")});

    // Over a read-only copy that was changed; this time the user keeps copies writable.
    setMakeReadOnly(false);
    // edit() gives the copy a stamp an hour old, so it no longer matches the row, and it is then
    // made read-only. The fetch has to replace it regardless of the missing write permission, and
    // without asking.
    edit(ab(QStringLiteral("a.c")), "local edit");
    ASSERT_TRUE(archive::makeReadOnly(ab(QStringLiteral("a.c"))));
    EXPECT_EQ(statusFor(QStringLiteral("a.c")), QStringLiteral("Changed By 'ADM'"));
    EXPECT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    EXPECT_EQ(read(ab(QStringLiteral("a.c"))), QByteArray("abc"));
    EXPECT_TRUE(writable(ab(QStringLiteral("a.c"))));
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
}

TEST_P(FlowGetRevert, ARowWithoutAStampStillGivesTheCopyAndSaysSo)
{
    addFile(QStringLiteral("a.c"), "abc");
    // With the stamp wiped from the row there is nothing valid to set on the copy. The fetch still
    // counts as done and the copy is still made read-only; the user just gets one message about
    // the stamp.
    ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), QStringLiteral("a.c")),
                                                 {{QStringLiteral("VersionA"), archive::NoStamp}}));
    EXPECT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    EXPECT_EQ(read(ab(QStringLiteral("a.c"))), QByteArray("abc"));
    EXPECT_FALSE(writable(ab(QStringLiteral("a.c"))));
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("SetVersion() failed.\n\n>> invalid version stamp.")});
}

TEST_P(FlowGetRevert, AFailedDownloadLeavesThePrivateCopyAndItsStampAlone)
{
    // A master copy that is missing, and stored files too short to hold the tag.
    const QList<QPair<QString, QByteArray>> stored
        = {{QStringLiteral("missing.c"), QByteArray()}, {QStringLiteral("zero.c"), ""}, {QStringLiteral("three.c"), "Q20"}};
    for (const auto &[name, bytes] : stored) {
        SCOPED_TRACE(name.toStdString());
        addFile(name, "current");
        edit(ab(name), "mine");
        // Taken before the fetch so that a changed stamp is caught as well as changed content.
        const qint32 stamp = archive::getVersion(ab(name));
        if (name == QLatin1String("missing.c"))
            QFile::remove(masterPath(name));
        else
            write(masterPath(name), bytes);
        ui.clear();
        clearEvents();
        EXPECT_EQ(flows::fetchFile(ab(), name, ui), FileResult::Skipped);
        ASSERT_EQ(ui.texts(Kind::Error).size(), 1);
        EXPECT_TRUE(ui.texts(Kind::Error).first().contains(QStringLiteral("while processing file '%1'.").arg(name)));
        EXPECT_EQ(read(ab(name)), QByteArray("mine"));
        EXPECT_EQ(archive::getVersion(ab(name)), stamp);
        EXPECT_EQ(statusFor(name), QStringLiteral("Changed By 'ADM'"));
        // The event carries the system's error code: ENOENT for the file that is not there,
        // ENODATA for the ones with zero and three bytes, which exist but end too early.
        EXPECT_EQ(events(),
                  QStringList {QStringLiteral("Error code %1 while processing file '%2'.")
                                   .arg(name == QLatin1String("missing.c") ? ENOENT : ENODATA)
                                   .arg(name)});
    }
}

TEST_P(FlowGetRevert, GetIntoAVanishedPrivateDirectoryWritesNothingElsewhere)
{
    addFile(QStringLiteral("a.c"), "abc");
    // The path is kept in a variable because dir() and privatePath() create the directory when
    // called. Using either after the removal would bring it back and defeat the test.
    const QString priv = dir(QStringLiteral("private-AB"));
    ASSERT_TRUE(QDir(priv).removeRecursively());
    // Names beside the removed directory, to show that the fetch did not put its file or a
    // temporary one there.
    const QStringList around = entries(m_files.path());
    EXPECT_EQ(flows::fetchFile(ab(), QStringLiteral("a.c"), ui), FileResult::Skipped);
    EXPECT_FALSE(QFileInfo::exists(priv));
    EXPECT_EQ(entries(m_files.path()), around);
    EXPECT_EQ(ui.texts(Kind::Error).size(), 1);
}

TEST_P(FlowGetRevert, SynchroniseFetchesNewAndChangedFilesOnly)
{
    addFile(QStringLiteral("new.c"), "n");
    addFile(QStringLiteral("changed.c"), "c");
    addFile(QStringLiteral("same.c"), "s");
    addFile(QStringLiteral("held.c"), "h");
    ASSERT_EQ(flows::getFiles(ab(), {QStringLiteral("changed.c"), QStringLiteral("same.c"), QStringLiteral("held.c")}, ui).done.size(), 3);
    edit(ab(QStringLiteral("changed.c")), "edited");
    // Without a copy held.c would look like a file to fetch. Its status of 2, checked out, is then
    // the only thing that keeps synchronise() from getting it.
    QFile::remove(ab(QStringLiteral("held.c")));
    ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), QStringLiteral("held.c")),
                                                 {{QStringLiteral("Status"), 2}}));
    clearEvents();

    auto list = flows::buildMasterList(ab());
    ASSERT_TRUE(list);
    const auto r = flows::synchronise(ab(), *list, ui);
    // new.c has no copy and changed.c has a stale stamp, so these two are fetched; same.c is up to
    // date. They come in the order of the list, by name, and not in the order they were added.
    EXPECT_EQ(r.done, (QStringList {QStringLiteral("changed.c"), QStringLiteral("new.c")}));
    EXPECT_EQ(read(ab(QStringLiteral("changed.c"))), QByteArray("c"));
    EXPECT_FALSE(QFileInfo::exists(ab(QStringLiteral("held.c")))); // checked out: left alone
    EXPECT_EQ(events().first(), QStringLiteral("Started synchronise."));

    // Nothing new or changed: only the event.
    clearEvents();
    const auto none = flows::synchronise(ab(), *flows::buildMasterList(ab()), ui);
    EXPECT_TRUE(none.done.isEmpty());
    EXPECT_EQ(events(), QStringList {QStringLiteral("Started synchronise.")});
}

// A sync reads the rows as they are when it runs, not as the list showed them: a row gone since is
// reported in its place in the list, a version checked in since is the one fetched. A batch of
// many files on a local disk is flushed once for all of them.
TEST_P(FlowGetRevert, SynchroniseFetchesTheRowsAsTheyAreWhenItRuns)
{
    // The fields are packed from the top as years since 1980, month, day, hour, minute and seconds
    // halved: 46 gives 2026 and the final 3 gives 6 seconds. The stamp must differ from the one
    // the list was built with.
    constexpr qint32 kLaterStamp = (46 << 25 | 1 << 21 | 2 << 16) | (3 << 11 | 4 << 5 | 3); // 2026-01-02 03:04:06
    QStringList names;
    // Numbers are padded to two digits, so the order by name is also the order by number and the
    // results can be compared as whole lists.
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("f%1.c").arg(i, 2, 10, QLatin1Char('0'));
    for (const QString &n : names)
        addFile(n, "v1");
    auto list = flows::buildMasterList(ab());
    ASSERT_TRUE(list);
    // Both changes come after the list was built, which makes it out of date on purpose: f07.c has
    // no row any more and f20.c has a newer stamp.
    ASSERT_TRUE(table<db::FileRow>().remove(db::Where().eq(QStringLiteral("Filename"), QStringLiteral("f07.c"))));
    ASSERT_TRUE(table<db::FileRow>().updateWhere(db::Where().eq(QStringLiteral("Filename"), QStringLiteral("f20.c")),
                                                 {{QStringLiteral("VersionA"), kLaterStamp}}));
    const SyncGroup::Counts before = SyncGroup::counts();
    const auto r = flows::synchronise(ab(), *list, ui);
    QStringList fetched = names;
    fetched.removeOne(QStringLiteral("f07.c"));
    EXPECT_EQ(r.done, fetched);
    EXPECT_EQ(r.skipped, QStringList {QStringLiteral("f07.c")});
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {flows::noDatabaseEntryText(QStringLiteral("f07.c"))});
    EXPECT_EQ(archive::statVersion(ab(QStringLiteral("f20.c"))), kLaterStamp);
    for (const QString &n : fetched)
        EXPECT_EQ(read(ab(n)), QByteArray("v1")) << n.toStdString();
    const QByteArray fs = QStorageInfo(ab(QString())).fileSystemType();
    // The single flush is expected only on these file systems and with syncing switched on.
    // Elsewhere the counters are not checked, though the fetched files still are.
    if (db::EngineConfig::syncToDisk() && (fs == "ext4" || fs == "xfs" || fs == "btrfs" || fs == "tmpfs")) {
        EXPECT_EQ(SyncGroup::counts().files - before.files, 1); // the one file system, flushed whole
        EXPECT_EQ(SyncGroup::counts().directories, before.directories);
    }
}

// Files written in a batch are forced to disk together: each once, their directory once per group,
// and always before a transaction of the batch commits a row that may name them.
TEST_P(FlowGetRevert, BatchesSyncTheirFilesTogetherAndBeforeTheRowsThatNameThem)
{
    if (!db::EngineConfig::syncToDisk())
        GTEST_SKIP() << "files are not synced (ORVANE_SYNC_TO_DISK)";
    const QStringList names {QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("c.c")};
    for (const QString &n : names)
        addFile(n, "x\n");
    auto synced = [] { return SyncGroup::counts(); };

    SyncGroup::Counts before = synced();
    EXPECT_EQ(flows::getFiles(ab(), names, ui).done, names);
    // A batch this small is synced file by file, unlike the forty files above, which take one
    // flush for the whole file system.
    EXPECT_EQ(synced().files - before.files, 3);
    EXPECT_EQ(synced().directories - before.directories, 1); // AB's private directory, once

    // Outside a group a file is synced as it is written; inside one, not until a commit.
    SyncGroup group;
    before = synced();
    auto out = archive::AtomicFile::create(privatePath(QStringLiteral("AB"), QStringLiteral("loose.txt")));
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->write(QByteArray("y")));
    ASSERT_TRUE(out->commit());
    // The file is already complete under its final name, yet the counter has not moved.
    EXPECT_EQ(synced().files, before.files);
    {
        db::Transaction tx(db());
        ASSERT_TRUE(tx.started());
        // The update has nothing to do with loose.txt. Committing any transaction flushes what the
        // group holds, since the group cannot know which rows name which files.
        ASSERT_TRUE(table<db::FileRow>().updateWhere({}, {{QStringLiteral("Description"), QStringLiteral("d")}}));
        ASSERT_TRUE(tx.commit());
    }
    EXPECT_EQ(synced().files - before.files, 1);
    EXPECT_EQ(synced().directories - before.directories, 1);
    EXPECT_TRUE(group.close());
    EXPECT_EQ(synced().files - before.files, 1); // nothing was left to sync
    EXPECT_TRUE(ui.boxes().isEmpty()) << ui.boxes().join(QLatin1Char('|')).toStdString();
}

TEST_P(FlowGetRevert, RevertPutsTheMasterBytesBackAndKeepsTheFileCheckedOut)
{
    addFile(QStringLiteral("a.c"), "checked in");
    ASSERT_EQ(flows::getFiles(ab(), {QStringLiteral("a.c")}, ui).done.size(), 1);
    ASSERT_EQ(flows::checkOutFile(ab(), QStringLiteral("a.c"), ui), FileResult::Done);
    // Plain write() is enough, because the check-out has left AB's copy writable.
    write(ab(QStringLiteral("a.c")), "botched");

    ui.answer(false);
    // Declining aborts the whole call before any file is touched.
    EXPECT_TRUE(flows::revertFiles(ab(), {QStringLiteral("a.c")}, ui).aborted);
    EXPECT_EQ(ui.texts(Kind::Confirm), QStringList {flows::revertQuestion()});
    EXPECT_EQ(read(ab(QStringLiteral("a.c"))), QByteArray("botched"));

    clearEvents();
    ui.answer(true);
    // nope.c has no row. It is reported and skipped, and a.c is reverted all the same.
    const auto r = flows::revertFiles(ab(), {QStringLiteral("a.c"), QStringLiteral("nope.c")}, ui);
    EXPECT_EQ(r.done, QStringList {QStringLiteral("a.c")});
    EXPECT_EQ(r.skipped, QStringList {QStringLiteral("nope.c")});
    EXPECT_EQ(read(ab(QStringLiteral("a.c"))), QByteArray("checked in"));
    // Unlike a fetched copy, the reverted one stays writable, because AB still has the file
    // checked out.
    EXPECT_TRUE(writable(ab(QStringLiteral("a.c"))));
    EXPECT_EQ(statusFor(QStringLiteral("a.c")), QStringLiteral("Checked Out By You"));
    EXPECT_EQ(events().last(), QStringLiteral("Reverted file 'a.c' to last check-in."));
    EXPECT_EQ(ui.texts(Kind::Error), QStringList {QStringLiteral("Unable to find corresponding database\nentry for 'nope.c'.")});
}

// Runs each test above once for every backend that backends() returns.
INSTANTIATE_TEST_SUITE_P(Backends, FlowGetRevert, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
