/*
 * Tests the CLI's find, replace and cleanup commands with two users, ADM and AB, whose copies and
 * check-outs set up the situations. Each test writes private files, puts them under control where
 * needed, runs a command and compares exit code, output, file bytes and status. Throughout, exit
 * code 1 means the command was refused or failed and 2 means it was called wrongly. The whole set
 * is repeated for each database backend, so no expectation may depend on one of them.
 */
#include "FlowCliFixture.h"

#include <QSettings>

using namespace orv;
using namespace orv::test;

namespace {

// Decodes each literal as UTF-8, so "caf\xC3\xA9" becomes four characters. A lone byte such as
// \xE9 is not valid UTF-8 and could not be passed this way, which is why the tests spell it out as
// an escape.
QStringList args(std::initializer_list<const char *> list)
{
    QStringList out;
    for (const char *a : list)
        out << QString::fromUtf8(a);
    return out;
}

class ToolCli : public FlowCliTest
{
protected:
    // main.c and notes.txt under control, current for both users.
    void addTwo()
    {
        // The contents fix the counts used below: "foo FOO" has two matches when case is folded
        // and one when it is not, and notes.txt adds one more, for three in two files.
        write(priv(kAdm, QStringLiteral("main.c")), "foo FOO\n");
        write(priv(kAdm, QStringLiteral("notes.txt")), "foo\n");
        ASSERT_EQ(run(kAdm, args({"add", "main.c", "notes.txt", "--category", "Source"})).exitCode, 0);
        // AB needs current copies before checking anything out, and the replace test later relies
        // on AB's copy of main.c staying at this version.
        ASSERT_EQ(run(kAb, args({"sync"})).exitCode, 0);
    }
};

TEST_P(ToolCli, FindInTheThreeScopes)
{
    addTwo();
    // Gives the two files different states, so the status column is tested with both a free and a
    // held file. ADM runs the searches and sees AB's name.
    ASSERT_EQ(run(kAb, args({"checkout", "notes.txt"})).exitCode, 0);
    // Rows give name, status and count, and the last line sums them up. With --case only main.c
    // matches FOO, once, yet both files still count as searched.
    const struct
    {
        const char *name;
        QStringList args;
        QString out;
    } cases[] = {
        {"project, folded case", args({"find", "foo"}),
         QStringLiteral("main.c\tAvailable\t2\nnotes.txt\tChecked Out By 'AB'\t1\nSearched 2 files, found: 3 instances in 2 files matching "
                        "criteria.\n")},
        {"project, exact case", args({"find", "FOO", "--case"}),
         QStringLiteral("main.c\tAvailable\t1\nSearched 2 files, found: 1 instances in 1 files matching criteria.\n")},
        {"named files", args({"find", "foo", "notes.txt"}),
         QStringLiteral("notes.txt\tChecked Out By 'AB'\t1\nSearched 1 files, found: 1 instances in 1 files matching criteria.\n")},
        {"category", args({"find", "foo", "--category", "Source"}),
         QStringLiteral("main.c\tAvailable\t2\nnotes.txt\tChecked Out By 'AB'\t1\nSearched 2 files, found: 3 instances in 2 files matching "
                        "criteria.\n")},
        {"nothing found", args({"find", "zzz"}), QStringLiteral("Searched 2 files, found: 0 instances in 0 files matching criteria.\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = run(kAdm, c.args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, c.out);
    }

    const CliResult j = run(kAdm, args({"--json", "find", "foo"}));
    const QJsonObject o = QJsonDocument::fromJson(j.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("searched")).toInt(), 2);
    EXPECT_EQ(o.value(QStringLiteral("instances")).toInt(), 3);
    EXPECT_EQ(o.value(QStringLiteral("files")).toInt(), 2);
    // The first row is main.c, with its two matches under folded case, as in the text output.
    EXPECT_EQ(o.value(QStringLiteral("rows")).toArray().at(0).toObject().value(QStringLiteral("count")).toInt(), 2);

    // A name that is not in the project is a failure of the search (1). A missing search text, or
    // file names together with a category, is a wrong call (2).
    const CliResult missing = run(kAdm, args({"find", "foo", "nosuch.c"}));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(run(kAdm, args({"find"})).exitCode, 2);
    EXPECT_EQ(run(kAdm, args({"find", "foo", "main.c", "--category", "Source"})).exitCode, 2);
}

// With --bytes the texts are bytes given as \xNN: byte 233 is found as itself, not as the two
// bytes of its UTF-8 form, and replaced by the bytes given.
TEST_P(ToolCli, FindAndReplaceTakeBytes)
{
    // The same word in two encodings: here the last letter is the single byte E9, in the next file
    // the two bytes C3 A9. A search that converted between them would find both.
    write(priv(kAdm, QStringLiteral("latin.txt")), "caf\xE9\n");
    write(priv(kAdm, QStringLiteral("utf8.txt")), "caf\xC3\xA9\n");
    ASSERT_EQ(run(kAdm, args({"add", "latin.txt", "utf8.txt", "--category", "Source"})).exitCode, 0);
    // The doubled backslash hands the CLI a literal \xE9 to decode. With --bytes it matches only
    // latin.txt. Without it the seven characters c, a, f, \, x, E, 9 are searched for as they
    // stand and found nowhere.
    const struct
    {
        QStringList args;
        QString out;
    } cases[] = {
        {args({"find", "--bytes", "caf\\xE9"}),
         QStringLiteral("latin.txt\tAvailable\t1\nSearched 2 files, found: 1 instances in 1 files matching criteria.\n")},
        {args({"find", "caf\xC3\xA9"}),
         QStringLiteral("utf8.txt\tAvailable\t1\nSearched 2 files, found: 1 instances in 1 files matching criteria.\n")},
        {args({"find", "caf\\xE9"}), QStringLiteral("Searched 2 files, found: 0 instances in 0 files matching criteria.\n")},
    };
    for (const auto &c : cases) {
        const CliResult r = run(kAdm, c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args.join(u' ').toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.out, c.out) << c.args.join(u' ').toStdString();
    }
    // Z is not a hexadecimal digit, so this is a usage error and no search is made.
    const CliResult bad = run(kAdm, args({"find", "--bytes", "caf\\xZ9"}));
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("Bad escape '\\xZ9'"))) << bad.err.toStdString();

    // One byte is replaced by two, so the file grows from five bytes to six and ends up equal to
    // utf8.txt. The confirmation flag is accepted after the file name too.
    const CliResult replaced = run(kAdm, args({"replace", "--bytes", "\\xE9", "--with", "\\xC3\\xA9", "latin.txt", "--yes"}));
    ASSERT_EQ(replaced.exitCode, 0) << replaced.err.toStdString();
    QFile latin(priv(kAdm, QStringLiteral("latin.txt")));
    ASSERT_TRUE(latin.open(QIODevice::ReadOnly));
    EXPECT_EQ(latin.readAll(), QByteArray("caf\xC3\xA9\n"));
}

TEST_P(ToolCli, ReplaceChecksOutRewritesAndChecksIn)
{
    addTwo();
    ASSERT_EQ(run(kAb, args({"checkout", "notes.txt"})).exitCode, 0);

    // Usage mistakes and refused confirmations change nothing.
    EXPECT_EQ(run(kAdm, args({"replace", "foo", "main.c"})).exitCode, 2);
    // Named files and --all-available exclude each other, just as names and a category do for
    // find.
    EXPECT_EQ(run(kAdm, args({"replace", "foo", "--with", "x", "main.c", "--all-available"})).exitCode, 2);
    // An empty replacement would delete the text found, so it is not a usage error but a question;
    // without --yes it ends in a refusal.
    CliResult r = run(kAdm, args({"replace", "foo", "--with", "", "main.c"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("You have specified a blank replace string."))) << r.err.toStdString();
    r = run(kAdm, args({"replace", "foo", "--with", "bar", "main.c"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("Batch replace was aborted by user."))) << r.out.toStdString();
    // An abort must not leave a check-out behind, so the status is checked as well as the bytes.
    EXPECT_EQ(statusOf(kAdm, QStringLiteral("main.c")), QStringLiteral("Available"));
    EXPECT_EQ(read(priv(kAdm, QStringLiteral("main.c"))), QByteArray("foo FOO\n"));

    // notes.txt is held by AB: it is left out, main.c becomes version 1.01.
    r = run(kAdm, args({"--yes", "replace", "foo", "--with", "bar", "--all-available"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("Batch replace was completed successfully."))) << r.out.toStdString();
    // The fields are name, replacements made and new version. Both "foo" and "FOO" count, since
    // case is folded by default, and both turn into "bar".
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("main.c\t2\t1.01\n"))) << r.out.toStdString();
    EXPECT_EQ(read(priv(kAdm, QStringLiteral("main.c"))), QByteArray("bar bar\n"));
    // AB's copy is still 1.00, so to AB the file counts as changed by ADM. The last step below
    // needs this state.
    EXPECT_EQ(statusOf(kAb, QStringLiteral("main.c")), QStringLiteral("Changed By 'ADM'"));

    // Leaving out a held file is right for --all-available, but a file asked for by name must give
    // an error that says who holds it.
    r = run(kAdm, args({"--yes", "replace", "foo", "--with", "x", "notes.txt"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("notes.txt: Checked Out By 'AB'"))) << r.err.toStdString();

    // AB's copy of main.c is older than 1.01: refused, not checked out.
    r = run(kAb, args({"--yes", "--json", "replace", "bar", "--with", "x", "main.c"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(statusOf(kAdm, QStringLiteral("main.c")), QStringLiteral("Available"));
}

TEST_P(ToolCli, CleanupListsThenDeletesAfterConfirmation)
{
    for (const char *name : {"a.bak", "b.bak", "keep.c"})
        write(priv(kAdm, QString::fromLatin1(name)), "x");
    // A dry run needs no confirmation, and its list is the same one the real run prints first.
    CliResult r = run(kAdm, args({"cleanup", "*.bak", "--dry-run"}));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("a.bak\nb.bak\n"));
    EXPECT_EQ(run(kAdm, args({"cleanup", "*.bak"})).exitCode, 1); // no --yes, no terminal
    EXPECT_TRUE(QFile::exists(priv(kAdm, QStringLiteral("a.bak"))));

    // Patterns apply to the private folder itself, so one with a path in it is refused and deletes
    // nothing.
    r = run(kAdm, args({"cleanup", "sub/*.bak"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("names a folder"))) << r.err.toStdString();
    // No pattern and, at this point, no saved filter either. The same call succeeds further down
    // once the settings provide one.
    r = run(kAdm, args({"cleanup"}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("You must specify at least one"))) << r.err.toStdString();

    {
        // The inner scope matters: QSettings writes its changes out at the latest when it is
        // destroyed, and the CLI, which reads the file itself, is started right after.
        QSettings s(QDir(m_cli->configHome()).filePath(QStringLiteral("orvane/settings.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("General/CleanUp/BackupEnabled"), QStringLiteral("1"));
        s.setValue(QStringLiteral("General/CleanUp/BackupFilter"), QStringLiteral("*.bak"));
    }
    r = run(kAdm, args({"--yes", "cleanup"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The files are listed before the result line. keep.c does not match *.bak and must survive.
    EXPECT_EQ(r.out, QStringLiteral("a.bak\nb.bak\nSuccessfully deleted\n2 files(s).\n"));
    EXPECT_FALSE(QFile::exists(priv(kAdm, QStringLiteral("a.bak"))));
    EXPECT_TRUE(QFile::exists(priv(kAdm, QStringLiteral("keep.c"))));
}

// `cleanup '*'` right after a check-out: the copy with the unsaved edits stays, listed as kept.
TEST_P(ToolCli, CleanupKeepsWhatTheUserHoldsCheckedOut)
{
    addTwo();
    ASSERT_EQ(run(kAdm, args({"checkout", "main.c"})).exitCode, 0);
    write(priv(kAdm, QStringLiteral("main.c")), "edited, not checked in\n");
    write(priv(kAdm, QStringLiteral("old.bak")), "x");
    // The pattern matches all three files, but each meets a different rule: main.c is held by ADM
    // and kept, old.bak was never under control and goes, notes.txt is controlled but not held and
    // goes too.
    CliResult r = run(kAdm, args({"--yes", "cleanup", "*"}));
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("kept\tmain.c\tchecked out by you: its edits are not checked in\n"))) << r.out.toStdString();
    EXPECT_EQ(read(priv(kAdm, QStringLiteral("main.c"))), QByteArray("edited, not checked in\n"));
    EXPECT_FALSE(QFile::exists(priv(kAdm, QStringLiteral("old.bak"))));
    EXPECT_FALSE(QFile::exists(priv(kAdm, QStringLiteral("notes.txt")))); // not held: clean-up's to delete

    // An empty pattern is a usage error, not "every file".
    for (const char *empty : {"", " "}) {
        r = run(kAdm, args({"--yes", "cleanup", empty}));
        EXPECT_EQ(r.exitCode, 2) << empty;
        EXPECT_TRUE(r.err.contains(QStringLiteral("usage: orvane-cli cleanup"))) << r.err.toStdString();
    }
    EXPECT_TRUE(QFile::exists(priv(kAdm, QStringLiteral("main.c"))));
}

// Without this line the TEST_P tests above would have no parameter to run with. backendName makes
// the backend part of each test's name.
INSTANTIATE_TEST_SUITE_P(Backends, ToolCli, ::testing::ValuesIn(backends()), backendName);

} // namespace
