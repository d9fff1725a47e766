/*
 * Drives orvane-cli as two users, ADM and AB, through whole working sessions on one shared
 * project, and compares exit codes, printed text, private copies, stored files and the event log.
 * The fixture's SetUp has already created AB, the project and a private directory for each user,
 * so a test begins with no files under control. Within a test each run changes the database that
 * the next one reads, so the order of the commands matters. Exit code 0 means done, 1 a refusal or
 * a reported fault, and 2 arguments that could not be used.
 */
#include "FlowCliFixture.h"
#include "db/RowLocks.h"

#include <QDateTime>
#include <QThread>

using namespace orv;
using namespace orv::test;

namespace {

class FlowCli : public FlowCliTest
{
};

// Follows main.c from add to revert-to, while notes.txt is added and synced but not edited. A
// status depends on the asker's own private copy as well as on the stored version, which is why
// the checks keep switching between the two users.
TEST_P(FlowCli, TwoUsersShareAFileFromAddToRevert)
{
    write(priv(kAdm, QStringLiteral("main.c")), "int main() {}\n");
    write(priv(kAdm, QStringLiteral("notes.txt")), "notes\n");
    write(priv(kAdm, QStringLiteral("data.bin")), "bin");

    // The second column is the size in bytes: "int main() {}\n" has 14 and "notes\n" has 6.
    // data.bin matches neither "*.c" nor "*.txt", so it is left out here and shows up only with
    // --all.
    CliResult r = run(kAdm, {QStringLiteral("private")});
    EXPECT_EQ(r.out, QStringLiteral("main.c\t14\nnotes.txt\t6\n2 File(s).\n"));
    r = run(kAdm,
            {QStringLiteral("add"), QStringLiteral("main.c"), priv(kAdm, QStringLiteral("notes.txt")), QStringLiteral("--category"),
             QStringLiteral("Source"), QStringLiteral("--description"), QStringLiteral("the program")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Added 'main.c' to category 'Source'.\nAdded 'notes.txt' to category 'Source'.\n"));
    EXPECT_EQ(run(kAdm, {QStringLiteral("private"), QStringLiteral("--all")}).out, QStringLiteral("data.bin\t3\n1 File(s).\n"));

    r = run(kAb, {QStringLiteral("status")});
    EXPECT_EQ(r.out,
              QStringLiteral("main.c\t14\t1.00\tADM\tNew By 'ADM'\nnotes.txt\t6\t1.00\tADM\tNew By 'ADM'\n"
                             "2 File(s). 0 Available, 0 File(s) Checked Out (X: 0/You: 0), 2 File(s) Changed/New.\n"));
    r = run(kAb, {QStringLiteral("sync")});
    EXPECT_EQ(r.out, QStringLiteral("Got 'main.c'.\nGot 'notes.txt'.\n"));
    EXPECT_EQ(read(priv(kAb, QStringLiteral("main.c"))), QByteArray("int main() {}\n"));

    // AB takes main.c; ADM may not, and says why.
    EXPECT_EQ(run(kAb, {QStringLiteral("checkout"), QStringLiteral("main.c")}).out, QStringLiteral("Checked out 'main.c'.\n"));
    r = run(kAdm, {QStringLiteral("checkout"), QStringLiteral("main.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(),
              QStringLiteral("'main.c' cannot be checked out: its status is \"Checked Out By 'AB'\" "
                             "(only \"Available\" files can be checked out)."));
    EXPECT_EQ(statusOf(kAdm, QStringLiteral("main.c")), QStringLiteral("Checked Out By 'AB'"));

    write(priv(kAb, QStringLiteral("main.c")), "int main() { return 1; }\n");
    r = run(kAb, {QStringLiteral("checkin"), priv(kAb, QStringLiteral("main.c"))}); // a path inside the private directory
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Checked in 'main.c' (new version).\n"));
    // The check-in made 1.01 but ADM's copy still holds 1.00, so ADM sees a change and not
    // "Available". The get below turns the status back.
    const QJsonObject row = status(kAdm).value(QStringLiteral("main.c"));
    EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("Changed By 'AB'"));
    EXPECT_EQ(row.value(QStringLiteral("version")).toString(), QStringLiteral("1.01"));
    EXPECT_EQ(row.value(QStringLiteral("lastEdit")).toString(), kAb);

    EXPECT_EQ(run(kAdm, {QStringLiteral("get"), QStringLiteral("main.c")}).out, QStringLiteral("Got 'main.c'.\n"));
    EXPECT_EQ(read(priv(kAdm, QStringLiteral("main.c"))), QByteArray("int main() { return 1; }\n"));
    EXPECT_EQ(statusOf(kAdm, QStringLiteral("main.c")), QStringLiteral("Available"));
    EXPECT_EQ(run(kAb, {QStringLiteral("cat"), QStringLiteral("main.c"), QStringLiteral("--version"), QStringLiteral("1.00")}).out,
              QStringLiteral("int main() {}\n"));
    r = run(kAb, {QStringLiteral("versions"), QStringLiteral("main.c")});
    // One line for each version, with 1.00 first and the current one last. SkipEmptyParts drops
    // the empty piece after the final newline, which would otherwise be counted as a third.
    ASSERT_EQ(r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2);
    EXPECT_TRUE(r.out.startsWith(QLatin1String("1.00\t"))) << r.out.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith(QLatin1String("current")));
    // main.c shows the superseded 1.00 beneath it but not the current 1.01, and notes.txt, with a
    // single version, shows none. The set-up added only Source; Miscellaneous comes with the
    // project.
    r = run(kAb, {QStringLiteral("tree")});
    EXPECT_EQ(r.out,
              QStringLiteral("Shop\n  Miscellaneous\n    [Empty]\n  Source\n    2 File(s)\n      main.c\n        1.00\n      notes.txt\n"));

    // Back to 1.00: refused without --yes, done with it; AB then sees a change.
    r = run(kAdm, {QStringLiteral("revert-to"), QStringLiteral("main.c"), QStringLiteral("1.00")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QLatin1String("use --yes"))) << r.err.toStdString();
    r = run(kAdm, {QStringLiteral("--yes"), QStringLiteral("revert-to"), QStringLiteral("main.c"), QStringLiteral("1.00")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The revert must change two places: ADM's private copy, read from disk here, and the stored
    // current text, which AB's cat prints next. AB's own copy still has the 1.01 text, hence the
    // change in AB's status.
    EXPECT_EQ(read(priv(kAdm, QStringLiteral("main.c"))), QByteArray("int main() {}\n"));
    EXPECT_EQ(run(kAb, {QStringLiteral("cat"), QStringLiteral("main.c")}).out, QStringLiteral("int main() {}\n"));
    EXPECT_EQ(statusOf(kAb, QStringLiteral("main.c")), QStringLiteral("Changed By 'AB'"));

    // The events of the whole road for the file that travelled, user by user (the log is in key
    // order: within one second by user).
    QMap<QString, QStringList> mainEvents;
    for (const auto &v : jsonLines(run(kAdm, {QStringLiteral("--json"), QStringLiteral("events")}).out)) {
        const QString text = v.toObject().value(QStringLiteral("text")).toString();
        if (text.contains(QLatin1String("main.c")))
            mainEvents[v.toObject().value(QStringLiteral("user")).toString()] << text;
    }
    // The entries come in pairs from the add, the get and the revert, and in the last two the
    // download is logged before the action itself. The refused check-out and the revert-to without
    // --yes must not add a line.
    EXPECT_EQ(
        mainEvents.value(kAdm),
        (QStringList {QStringLiteral("File 'main.c' added to project."), QStringLiteral("Uploaded file 'main.c' to server."),
                      QStringLiteral("Downloaded file 'main.c' to private directory."), QStringLiteral("Got new/changed file 'main.c'."),
                      QStringLiteral("Downloaded file 'main.c' to private directory."),
                      QStringLiteral("Reverted file 'main.c' to version 1.00.")}));
    // The sync gives the first two entries, the check-out the third and the check-in the last two.
    // AB's cat, versions and tree runs log nothing about the file.
    EXPECT_EQ(
        mainEvents.value(kAb),
        (QStringList {QStringLiteral("Downloaded file 'main.c' to private directory."), QStringLiteral("Got new/changed file 'main.c'."),
                      QStringLiteral("Checked out file 'main.c'."), QStringLiteral("Checked in file 'main.c' (changed; new version 1.01)."),
                      QStringLiteral("Uploaded file 'main.c' to server.")}));
}

// Checks what a refusal prints and what it leaves alone. a.c stays Available throughout the table,
// while b.c is checked out beforehand so that the first row has one file that can be checked in.
TEST_P(FlowCli, RefusalsPrintTheirReasonAndTheBatchGoesOn)
{
    write(priv(kAdm, QStringLiteral("a.c")), "a");
    write(priv(kAdm, QStringLiteral("b.c")), "b");
    // Without --category: to the project's own category, not the first by name.
    ASSERT_EQ(run(kAdm, {QStringLiteral("categories"), QStringLiteral("add"), QStringLiteral("Apps"), QStringLiteral("--project"),
                         QStringLiteral("Shop")})
                  .exitCode,
              0);
    const CliResult added = run(kAdm, {QStringLiteral("add"), QStringLiteral("a.c"), QStringLiteral("b.c")});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(added.out, QStringLiteral("Added 'a.c' to category 'Miscellaneous'.\nAdded 'b.c' to category 'Miscellaneous'.\n"));
    ASSERT_EQ(run(kAdm, {QStringLiteral("checkout"), QStringLiteral("b.c")}).exitCode, 0);
    write(dir(QStringLiteral("elsewhere")) + QStringLiteral("/x.c"), "x");

    struct Case
    {
        const char *name;
        QStringList args;
        int exit;
        // Compared whole. A row with {} holds a null QString, which Qt treats as equal to an empty
        // one, so such a run may print nothing on standard output.
        QString out;
        QString err; // contained in stderr
    };
    // The rows run in order on the same database, and the first one really checks b.c in. There
    // a.c comes first and is refused, yet b.c must still be handled, and the run as a whole ends
    // with 1. The last two rows end with 2 because their arguments are already wrong by
    // themselves.
    const Case cases[] = {
        {"one checked in, one refused",
         {QStringLiteral("checkin"), QStringLiteral("a.c"), QStringLiteral("b.c")},
         1,
         QStringLiteral("Checked in 'b.c' (not changed).\n"),
         QStringLiteral("'a.c' cannot be checked in: its status is \"Available\" (only files \"Checked Out By You\" can be checked in).")},
        {"get of an available file", {QStringLiteral("get"), QStringLiteral("a.c")}, 1, {}, QStringLiteral("its status is \"Available\"")},
        {"revert of an available file",
         {QStringLiteral("--yes"), QStringLiteral("revert"), QStringLiteral("a.c")},
         1,
         {},
         QStringLiteral("(only files \"Checked Out By You\" can be reverted)")},
        {"not under control",
         {QStringLiteral("checkout"), QStringLiteral("zz.c")},
         1,
         {},
         QStringLiteral("'zz.c' is not under version control in project 'Shop'.")},
        {"outside the private directory",
         {QStringLiteral("checkout"), dir(QStringLiteral("elsewhere")) + QStringLiteral("/x.c")},
         1,
         {},
         QStringLiteral("is not a file of the private directory")},
        {"added twice",
         {QStringLiteral("add"), QStringLiteral("a.c")},
         1,
         {},
         QStringLiteral("'a.c' is already under version control in project 'Shop'.")},
        {"remove without --yes",
         {QStringLiteral("remove"), QStringLiteral("a.c")},
         1,
         {},
         QStringLiteral("Are you sure you want to remove the")},
        {"move to no category",
         {QStringLiteral("move"), QStringLiteral("a.c"), QStringLiteral("--to"), QStringLiteral("Nope")},
         1,
         {},
         QStringLiteral("There is no category 'Nope' in project 'Shop'.")},
        {"cat of a version never made",
         {QStringLiteral("cat"), QStringLiteral("a.c"), QStringLiteral("--version"), QStringLiteral("3.00")},
         1,
         {},
         QStringLiteral("Unable to locate database\nentry for archived file.")},
        {"usage", {QStringLiteral("checkout")}, 2, {}, QStringLiteral("usage: orvane-cli checkout FILE...")},
        {"bad version",
         {QStringLiteral("revert-to"), QStringLiteral("a.c"), QStringLiteral("one")},
         2,
         {},
         QStringLiteral("VERSION is a version number")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = run(kAdm, c.args);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_EQ(r.out, c.out);
        EXPECT_TRUE(r.err.contains(c.err)) << r.err.toStdString();
    }
    // The unconfirmed remove in the table must not have deleted the stored file. It lies in the
    // master directory because m_databaseStore is left at false here.
    EXPECT_TRUE(QFileInfo::exists(dir(QStringLiteral("master")) + QStringLiteral("/a.c")));

    EXPECT_EQ(
        run(kAdm, {QStringLiteral("move"), QStringLiteral("a.c"), QStringLiteral("b.c"), QStringLiteral("--to"), QStringLiteral("Source")})
            .out,
        QStringLiteral("Moved 'a.c' to category 'Source'.\nMoved 'b.c' to category 'Source'.\n"));
    const CliResult removed = run(kAdm, {QStringLiteral("--yes"), QStringLiteral("remove"), QStringLiteral("a.c")});
    EXPECT_EQ(removed.exitCode, 0) << removed.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir(QStringLiteral("master")) + QStringLiteral("/a.c")));
    EXPECT_EQ(status(kAb).keys(), QStringList {QStringLiteral("b.c")});
}

// The active project is kept for each user separately. ADM and AB got theirs from the "use"
// commands in the set-up, but CD has never run one, so status has nothing to work on and must say
// how to set it.
TEST_P(FlowCli, NoActiveProjectIsRefusedWithAHint)
{
    const CliResult r = run(
        kAdm,
        {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("CD"), QStringLiteral("--name"), QStringLiteral("Carl Dunn")});
    ASSERT_EQ(r.exitCode, 0);
    const CliResult s = run(QStringLiteral("CD"), {QStringLiteral("status")});
    EXPECT_EQ(s.exitCode, 1);
    EXPECT_EQ(s.err.trimmed(),
              QStringLiteral("User 'CD' has no active project set.\n\nSet one with 'orvane-cli use PROJECT --private DIR'."));
}

// AB holds main.c with an edit that was not checked in when ADM takes the check-out away. The
// release must free the file for others and still leave AB's edited copy on disk.
TEST_P(FlowCli, AdministratorReleasesAStaleCheckOut)
{
    write(priv(kAdm, QStringLiteral("main.c")), "int main() {}\n");
    ASSERT_EQ(run(kAdm, {QStringLiteral("add"), QStringLiteral("main.c"), QStringLiteral("--category"), QStringLiteral("Source")}).exitCode,
              0);
    ASSERT_EQ(run(kAb, {QStringLiteral("sync")}).exitCode, 0);
    ASSERT_EQ(run(kAb, {QStringLiteral("checkout"), QStringLiteral("main.c")}).exitCode, 0);
    write(priv(kAb, QStringLiteral("main.c")), "int main() { return 2; }\n");

    struct Refused
    {
        const char *why;
        QString user;
        QStringList args;
        int exitCode;
    };
    // Leaving out the file is a usage error and gives 2; the other rows are understood but refused
    // with 1. AB is refused even with --yes and as the holder of the check-out.
    const Refused refused[] = {
        {"no file", kAdm, {QStringLiteral("release")}, 2},
        {"not confirmed", kAdm, {QStringLiteral("release"), QStringLiteral("main.c")}, 1},
        {"not the administrator", kAb, {QStringLiteral("--yes"), QStringLiteral("release"), QStringLiteral("main.c")}, 1},
        {"unknown project",
         kAdm,
         {QStringLiteral("--yes"), QStringLiteral("release"), QStringLiteral("main.c"), QStringLiteral("--project"),
          QStringLiteral("Nope")},
         1},
    };
    for (const Refused &c : refused) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(run(c.user, c.args).exitCode, c.exitCode);
        // The release below needs this too: if a refused row had freed the file, the later
        // "Available" would prove nothing.
        EXPECT_EQ(statusOf(kAdm, QStringLiteral("main.c")), QStringLiteral("Checked Out By 'AB'"));
    }

    CliResult r = run(kAdm,
                      {QStringLiteral("--yes"), QStringLiteral("release"), QStringLiteral("main.c"), QStringLiteral("--project"),
                       QStringLiteral("Shop")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Released 'main.c'.\n"));
    // Available to everyone whose copy holds the last checked-in version.
    EXPECT_EQ(statusOf(kAdm, QStringLiteral("main.c")), QStringLiteral("Available"));

    // With the check-out gone AB can no longer check in, but the edited text must survive, since
    // it was never stored anywhere else. The message tells AB who released the file.
    r = run(kAb, {QStringLiteral("checkin"), QStringLiteral("main.c")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot be checked in"))) << r.err.toStdString();
    EXPECT_EQ(read(priv(kAb, QStringLiteral("main.c"))), QByteArray("int main() { return 2; }\n"));
    r = run(kAb, {QStringLiteral("messages")});
    EXPECT_TRUE(r.out.contains(QStringLiteral("was released by 'ADM'"))) << r.out.toStdString();
}

// Takes a stray file through its stages: ignored while young, reported once old enough, mended by
// --repair and then no longer found.
TEST_P(FlowCli, VerifyListsFaultsAndRepairSetsStrayFilesAside)
{
    write(priv(kAdm, QStringLiteral("main.c")), "int main() {}\n");
    ASSERT_EQ(run(kAdm, {QStringLiteral("add"), QStringLiteral("main.c"), QStringLiteral("--category"), QStringLiteral("Source")}).exitCode,
              0);
    CliResult r = run(kAdm, {QStringLiteral("verify")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("No faults found.\n"));
    EXPECT_EQ(run(kAb, {QStringLiteral("verify")}).exitCode, 1);
    EXPECT_EQ(run(kAdm, {QStringLiteral("verify"), QStringLiteral("--project"), QStringLiteral("Nope")}).exitCode, 1);
    EXPECT_EQ(run(kAdm, {QStringLiteral("verify"), QStringLiteral("extra")}).exitCode, 2);

    // A stray file counts once it is older than the stale period: until then it may be another
    // copy's transfer under way.
    {
        // Opens the database directly to shorten the stale period to 5 seconds. The enclosing
        // block ends the life of this variable before the next command runs.
        auto db = db::Database::open(m_data->location());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db::SessionRegistry::setStaleSeconds(**db, 5)); // room for a slow process start
    }
    write(QDir(dir(QStringLiteral("master"))).filePath(QStringLiteral("stray.c")), "x");
    // This run has to look at the file within 5 seconds of its writing. The sleep then lasts 5.5
    // seconds, so the file is at least half a second past the limit when verify runs again.
    EXPECT_EQ(run(kAdm, {QStringLiteral("verify")}).exitCode, 0);
    QThread::msleep(5500);
    const QString line = QStringLiteral("Project 'Shop': 'stray.c' in the master directory is a file no row names.");
    // Without --repair the fault is only reported and the exit code is 1. With --repair the same
    // fault is still listed, but marked as mended, and the exit code is 0.
    r = run(kAdm, {QStringLiteral("verify"), QStringLiteral("--project"), QStringLiteral("Shop")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, QStringLiteral("fault\t") + line + QStringLiteral("\n1 fault(s) found.\n"));
    r = run(kAdm, {QStringLiteral("--json"), QStringLiteral("verify"), QStringLiteral("--repair")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("fault")).toString(), line);
    EXPECT_TRUE(rows.at(0).toObject().value(QStringLiteral("mended")).toBool());
    EXPECT_EQ(run(kAdm, {QStringLiteral("verify")}).exitCode, 0);
}

// A check-out given up by a revert checks in without a new version, however long the steps took.
TEST_P(FlowCli, ARevertedCheckOutChecksInAsNotChanged)
{
    write(priv(kAdm, QStringLiteral("a.c")), "kept\n");
    ASSERT_EQ(run(kAdm, {QStringLiteral("add"), QStringLiteral("a.c"), QStringLiteral("--category"), QStringLiteral("Source")}).exitCode,
              0);
    ASSERT_EQ(run(kAdm, {QStringLiteral("checkout"), QStringLiteral("a.c")}).exitCode, 0);
    write(priv(kAdm, QStringLiteral("a.c")), "botched\n");
    // The revert leaves the check-out standing: the check-in below succeeds, whereas one of a
    // merely Available file would be refused.
    ASSERT_EQ(run(kAdm, {QStringLiteral("--yes"), QStringLiteral("revert"), QStringLiteral("a.c")}).exitCode, 0);
    QFile copy(priv(kAdm, QStringLiteral("a.c"))); // as if a while had passed since the check-out
    // setFileTime works only on an open file, and ReadWrite opens it without truncating, so the
    // bytes stay as they are. The time moves 60 seconds ahead, and the check-in must not take that
    // for a change.
    ASSERT_TRUE(copy.open(QIODevice::ReadWrite));
    ASSERT_TRUE(copy.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    copy.close();

    const CliResult r = run(kAdm, {QStringLiteral("checkin"), QStringLiteral("a.c")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Checked in 'a.c' (not changed).\n"));
    // Picks field 2, counted from 0, of the tab-separated line: name, size, version. As only a.c
    // is under control, 1.00 here shows that the check-in added no version.
    EXPECT_EQ(run(kAb, {QStringLiteral("status")}).out.section(QLatin1Char('\t'), 2, 2), QStringLiteral("1.00"));
}

// Runs each test above once for every value that backends() returns; without this line none of
// them would run.
INSTANTIATE_TEST_SUITE_P(Backends, FlowCli, ::testing::ValuesIn(backends()), backendName);

} // namespace
