/*
 * Plants faults one at a time in a project's database rows and master directory and checks that
 * verification names them, and that repair mends them where it can. The fixture's helpers break
 * things with raw SQL and direct file changes, then run the check through verify(), which moves
 * the clock an hour ahead. The large test goes round a table of cases: rebuild a sound project,
 * inject, check, repair, check again. The others cover fresh files, sessions on another machine
 * and what repair does with the files it moves.
 */
#include "../flows/FlowFixture.h"

#include "archive/MasterCopy.h"
#include "db/BuildTables.h"
#include "db/RowLocks.h"
#include "flows/FileStatus.h"
#include "tools/Verify.h"

#include <QSysInfo>
#include <QThread>
#include <functional>

namespace orv::test {
namespace {

class Verify : public FlowTest
{
protected:
    // A failed run is recorded as a test failure and yields a default report, so a caller can
    // still read its fields.
    tools::VerifyReport verify(bool repair)
    {
        // Stray files count only once they are older than the stale period.
        auto r = tools::verifyData(*m_session, {std::nullopt, repair, QDateTime::currentDateTime().addSecs(3600)});
        EXPECT_TRUE(r) << (r ? std::string() : r.error().text.toStdString());
        return r ? *r : tools::VerifyReport {};
    }
    QString lostAndFound(const QString &name) { return QDir(tools::lostAndFoundDir(dir(QStringLiteral("master")))).filePath(name); }

    void exec(const QString &sql, const QVariantList &binds = {})
    {
        auto r = m_session->db().exec(sql, binds);
        ASSERT_TRUE(r) << r.error().text.toStdString();
    }
    // A session row of a copy on host with process pid, holding the row lock of the file a.c.
    void addSession(const QString &id, const QString &host, qint64 pid)
    {
        // Beat starts at 5, so a later write of 6 counts as a sign of life.
        exec(QStringLiteral("INSERT INTO \"ORVANE_SESSIONS\" (\"SessionId\", \"UserInits\", \"Host\", \"Pid\", \"Started\", \"Beat\")"
                            " VALUES (?, 'AB', ?, ?, 0, 5)"),
             {id, host, pid});
        // The key joins 0 and the file name with the character 0x1f; it has to match the row key
        // of a.c exactly for the lock to be that file's.
        exec(QStringLiteral(
                 "INSERT INTO \"ORVANE_ROWLOCKS\" (\"TableName\", \"RowKey\", \"SessionId\", \"Taken\") VALUES ('PRIMARY', ?, ?, 0)"),
             {QStringLiteral("0%1a.c").arg(QChar(0x1f)), id});
    }
    // Gives -1 for a failed query or an empty result, so an error can't pass for an empty table's
    // 0. The table name goes into the text since SQL binds values, not identifiers.
    int count(const QString &table)
    {
        auto n = m_session->db().firstColumn(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table));
        return n && !n->isEmpty() ? n->first().toInt() : -1;
    }
    // No process has this number (above the kernel's largest).
    static constexpr qint64 kNoProcess = 4194305;
};

// Each case must give the same single line without repair and with it; afterwards the project is
// clean again exactly when the case is marked mended.
TEST_P(Verify, FindsEachFaultAndRepairMendsOrSetsItAside)
{
    struct Case
    {
        const char *name;
        std::function<void()> inject;
        QString line; // the fault's line
        bool mended; // by repair
        // An empty lambda by default, because calling an empty std::function would throw.
        std::function<void()> check = [] {}; // what repair left
    };
    const Case cases[] = {
        {"file no row names", [this] { write(this->masterPath(QStringLiteral("stray.c")), "x"); },
         QStringLiteral("Project 'Demo': 'stray.c' in the master directory is a file no row names."), true},
        {"archived file without its version row", [this] { write(this->masterPath(QStringLiteral("00000099.orv")), "x"); },
         QStringLiteral("Project 'Demo': '00000099.orv' in the master directory is a file no row names."), true},
        {"leftover of a transfer", [this] { write(this->masterPath(QStringLiteral(".a.c.Xy12.tmp")), "half"); },
         QStringLiteral("Project 'Demo': '.a.c.Xy12.tmp' in the master directory is a leftover of an interrupted transfer."), true},
        {"link", [this] { ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hostname"), this->masterPath(QStringLiteral("lnk.c")))); },
         QStringLiteral("Project 'Demo': 'lnk.c' in the master directory is a link."), true},
        {"staged copy of the stored version",
         [this] {
             // Renaming takes the master copy away and leaves its content under the staged name
             // for the row's VerNo. A clean run after repair therefore also means that a.c has its
             // master copy back, since a missing one is a fault of its own.
             const QString master = this->masterPath(QStringLiteral("a.c"));
             ASSERT_TRUE(QFile::rename(master, archive::stagedPath(master, this->fileRow(QStringLiteral("a.c")).VerNo)));
         },
         QStringLiteral("Project 'Demo': 'a.c' has a half-finished staged copy."), true},
        {"stale logon flag",
         [this] {
             db::UserRow cd;
             cd.UserInits = QStringLiteral("CD");
             cd.Fullname = QStringLiteral("Carl Dee");
             cd.LoggedOn = true;
             ASSERT_TRUE(this->table<db::UserRow>().insert(cd));
         },
         QStringLiteral("User 'CD' is marked logged on but has no running copy."), true},
        {"missing master copy", [this] { ASSERT_TRUE(QFile::remove(this->masterPath(QStringLiteral("a.c")))); },
         QStringLiteral("Project 'Demo': 'a.c' has no master copy."), false},
        {"size disagrees with the row",
         [this] {
             // The empty condition touches each file row, and a.c is the sole one at this point.
             // Its text is 6 characters and a newline, hence the 7 bytes in the line.
             ASSERT_TRUE(this->table<db::FileRow>().updateWhere({}, {{QStringLiteral("Filesize"), QStringLiteral("999")}}));
         },
         QStringLiteral("Project 'Demo': the master copy of 'a.c' holds 7 bytes, its row says 999."), false},
        {"not in stored form", [this] { write(this->masterPath(QStringLiteral("a.c")), "x"); },
         QStringLiteral("Project 'Demo': the master copy of 'a.c' is not in stored form."), false},
        {"session of a stopped copy on this machine with a lock",
         [this] { addSession(QStringLiteral("s-dead"), QSysInfo::machineHostName(), kNoProcess); },
         QStringLiteral("The copy of user 'AB' on '%1' (process %2) has stopped; its session holds 1 row lock(s).")
             .arg(QSysInfo::machineHostName())
             .arg(kNoProcess),
         true,
         [this] {
             EXPECT_EQ(count(QStringLiteral("ORVANE_ROWLOCKS")), 0);
             SilentInteraction quiet;
             EXPECT_TRUE(m_session->lockAndEdit(fileRow(QStringLiteral("a.c")), quiet));
         }},
        {"row lock without its session",
         [this] {
             exec(QStringLiteral("INSERT INTO \"ORVANE_ROWLOCKS\" (\"TableName\", \"RowKey\", \"SessionId\", \"Taken\") VALUES ('USERS', "
                                 "'AB', 'gone', 0)"));
         },
         QStringLiteral("A row lock on USERS (AB) belongs to no session."), true},
        {"checked out by an account that is gone",
         [this] {
             // The old VersionA is read before the update runs and kept in VersionB, while
             // VersionA gets a made-up 12345. That way the check can tell whether repair replaced
             // the changed version along with the status.
             ASSERT_TRUE(this->table<db::FileRow>().updateWhere({},
                                                                {{QStringLiteral("Status"), flows::StateCheckedOut},
                                                                 {QStringLiteral("LastEdit"), QStringLiteral("ZZ")},
                                                                 {QStringLiteral("VersionB"), fileRow(QStringLiteral("a.c")).VersionA},
                                                                 {QStringLiteral("VersionA"), 12345}}));
         },
         QStringLiteral("Project 'Demo': 'a.c' is checked out by 'ZZ', who has no account."), true,
         [this] {
             const db::FileRow row = fileRow(QStringLiteral("a.c"));
             EXPECT_EQ(row.Status, flows::StateAvailable);
             EXPECT_NE(row.VersionA, 12345);
             EXPECT_TRUE(
                 events().contains(QStringLiteral("Verify released 'a.c' of project 'Demo', checked out by 'ZZ', who has no account.")));
         }},
        {"active project that is gone",
         [this] {
             ASSERT_TRUE(this->table<db::ActiveRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")),
                                                                  {{QStringLiteral("Code"), 7}}));
         },
         QStringLiteral("User 'AB' has a deleted project (code 7) active."), true,
         [this] { EXPECT_EQ(*this->table<db::ActiveRow>().count(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB"))), 0); }},
        {"account left disabled by an interrupted pack",
         [this] {
             // The table may or may not exist yet, hence IF NOT EXISTS. Its row says AB was
             // enabled, while the account itself is then switched off, as if a pack had stopped
             // before putting the state back.
             exec(QStringLiteral(
                 "CREATE TABLE IF NOT EXISTS \"ORVANE_PACK\" (\"UserInits\" TEXT PRIMARY KEY, \"Enabled\" INTEGER NOT NULL)"));
             exec(QStringLiteral("INSERT INTO \"ORVANE_PACK\" VALUES ('AB', 1)"));
             ASSERT_TRUE(this->table<db::UserRow>().updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")),
                                                                {{QStringLiteral("Enabled"), false}}));
         },
         QStringLiteral("User 'AB' was left disabled by an interrupted pack."), true,
         [this] {
             auto ab = this->table<db::UserRow>().first(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")));
             EXPECT_TRUE(ab && *ab && (*ab)->Enabled);
         }},
        {"missing index", [this] { exec(QStringLiteral("DROP INDEX \"PRIMARY_Category\"")); },
         QStringLiteral("Database: the table PRIMARY has no index PRIMARY_Category."), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project for each case.
        ASSERT_TRUE(table<db::FileRow>().remove({}));
        // Cases that repair does not mend leave their damage behind, such as the size of 999, so
        // rows and files are wiped before a.c is added anew. CD and AB's active row are removed
        // because their cases add or change them.
        ASSERT_TRUE(table<db::UserRow>().remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("CD"))));
        ASSERT_TRUE(table<db::ActiveRow>().remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB"))));
        ASSERT_TRUE(table<db::ActiveRow>().insert(db::ActiveRow {QStringLiteral("AB"), 0, dir(QStringLiteral("private-AB"))}));
        // These statements run again in each round over a table that is already there, so they
        // have to succeed in that state too.
        for (const QString &sql : db::createStatements(m_session->db(), QStringLiteral("PRIMARY")))
            exec(sql);
        QDir(dir(QStringLiteral("master"))).removeRecursively();
        QDir(tools::lostAndFoundDir(dir(QStringLiteral("master")))).removeRecursively();
        addFile(QStringLiteral("a.c"), "int a;\n");
        // The starting point has to be clean, or a later line could not be put down to the
        // injected fault.
        ASSERT_TRUE(verify(false).clean()) << verify(false).faults.join(QLatin1Char('|')).toStdString();
        clearEvents();

        // An ASSERT inside the lambda ends the lambda and not the loop, so a fault that could not
        // be planted shows up again in the comparisons below.
        c.inject();
        const QString &line = c.line;
        // The whole list is compared, so one fault must not set off a second line: a missing
        // master copy, say, may not be reported for its size as well.
        EXPECT_EQ(verify(false).faults, QStringList {line});
        const tools::VerifyReport repaired = verify(true);
        EXPECT_EQ(repaired.faults, QStringList {line});
        EXPECT_EQ(repaired.allMended(), c.mended);
        EXPECT_EQ(verify(false).clean(), c.mended);
        c.check();
    }
}

// The third option is left empty here, unlike in verify(), so the file just written is too young
// to be reported or moved, even with repair on.
TEST_P(Verify, AFreshStrayFileMayBeAnotherCopysTransferAndIsLeftAlone)
{
    addFile(QStringLiteral("a.c"), "int a;\n");
    write(masterPath(QStringLiteral(".a.c.Xy12.tmp")), "half");
    auto now = tools::verifyData(*m_session, {std::nullopt, true, {}});
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->clean());
    EXPECT_TRUE(QFileInfo::exists(masterPath(QStringLiteral(".a.c.Xy12.tmp"))));
    // Its age counts from its last change, not from a time it carries: a link keeps an old time.
    SilentInteraction quiet;
    ASSERT_TRUE(archive::setVersion(masterPath(QStringLiteral(".a.c.Xy12.tmp")), archive::toStamp(QDateTime::currentDateTime().addDays(-2)),
                                    quiet));
    EXPECT_TRUE(tools::verifyData(*m_session, {std::nullopt, true, {}})->clean());
    EXPECT_EQ(verify(false).faults.size(), 1);
}

TEST_P(Verify, ACopyElsewhereCountsAsStoppedOnceItsBeatStoodStillForTheStalePeriod)
{
    addFile(QStringLiteral("a.c"), "int a;\n");
    ASSERT_TRUE(db::SessionRegistry::setStaleSeconds(m_session->db(), 1));
    // Process 42 belongs to a machine this one can't ask, so a beat that stands still is the sign
    // left to go by.
    addSession(QStringLiteral("s-far"), QStringLiteral("elsewhere"), 42);
    EXPECT_TRUE(verify(true).clean()); // first seen: its count is noted
    EXPECT_EQ(count(QStringLiteral("ORVANE_SESSIONS")) > 0, true);
    // Longer than the stale period of 1 second, with 300 ms to spare.
    QThread::msleep(1300);
    const tools::VerifyReport stopped = verify(false);
    EXPECT_EQ(
        stopped.faults,
        QStringList {QStringLiteral("The copy of user 'AB' on 'elsewhere' (process 42) has stopped; its session holds 1 row lock(s).")});
    // Without repair nothing is dropped; a beat meanwhile makes it live again.
    exec(QStringLiteral("UPDATE \"ORVANE_SESSIONS\" SET \"Beat\" = 6 WHERE \"SessionId\" = 's-far'"));
    // The beat went from the noted 5 to 6, so even a repairing run leaves the session and its lock
    // in place.
    EXPECT_TRUE(verify(true).clean());
    EXPECT_EQ(count(QStringLiteral("ORVANE_ROWLOCKS")), 1);
}

TEST_P(Verify, RepairMovesStrayFilesAsideAndNamesEach)
{
    addFile(QStringLiteral("a.c"), "int a;\n");
    write(masterPath(QStringLiteral("stray.c")), "keep me");
    clearEvents();
    EXPECT_TRUE(verify(true).allMended());
    EXPECT_FALSE(QFileInfo::exists(masterPath(QStringLiteral("stray.c"))));
    EXPECT_EQ(read(lostAndFound(QStringLiteral("stray.c"))), QByteArray("keep me"));
    ASSERT_EQ(events().size(), 1);
    EXPECT_TRUE(events().first().startsWith(QStringLiteral("Verify moved 'stray.c' of project 'Demo'")));

    // A second stray of the same name does not replace the first.
    write(masterPath(QStringLiteral("stray.c")), "and me");
    EXPECT_TRUE(verify(true).allMended());
    EXPECT_EQ(read(lostAndFound(QStringLiteral("stray.c"))), QByteArray("keep me"));
    // The name in the lost-and-found directory stays with the first file; the second gets a
    // different one, so two entries are there.
    EXPECT_EQ(entries(tools::lostAndFoundDir(dir(QStringLiteral("master")))).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, Verify, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
