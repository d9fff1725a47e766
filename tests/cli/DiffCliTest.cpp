/*
 * Checks the diff command on each backend, from the versions and private copies that SetUp()
 * prepares through the command line itself. Exit codes carry the result: 0 for equal sides, 1 for
 * a difference, 2 for trouble, so a script can tell a failed comparison from a real difference.
 * The tests cover the size limit, the exact text and JSON output for several pairs of sides, and
 * the refusals. They depend on the order of steps in SetUp(), which decides what 1.00, 1.01 and
 * the private copies contain.
 */
#include "FlowCliFixture.h"

#include <functional>

using namespace orv;
using namespace orv::test;

namespace {

// main.c at 1.00 "a b c", checked in as 1.01 "a B c", and checked out again with a line added;
// blob.txt a binary file checked out and changed.
class DiffCli : public FlowCliTest
{
protected:
    void SetUp() override
    {
        FlowCliTest::SetUp();
        // A skip or a fatal failure in the base SetUp() only returns from that function, so it has
        // to be asked for here before the data location is used.
        if (stopped())
            return;
        write(priv(kAdm, QStringLiteral("main.c")), "a\nb\nc\n");
        // The length is given because the NUL would otherwise end the literal after "x". The later
        // change keeps it at 3 bytes, so the two sides differ in content but not in size.
        write(priv(kAdm, QStringLiteral("blob.txt")), QByteArray("x\0y", 3));
        step({QStringLiteral("add"), QStringLiteral("main.c"), QStringLiteral("blob.txt"), QStringLiteral("--category"),
              QStringLiteral("Source")});
        step({QStringLiteral("checkout"), QStringLiteral("main.c"), QStringLiteral("blob.txt")});
        write(priv(kAdm, QStringLiteral("main.c")), "a\nB\nc\n");
        step({QStringLiteral("checkin"), QStringLiteral("main.c")});
        // The check-in ended the first check-out, so the file is taken again; the line added next
        // stays in the private copy and is in no stored version.
        step({QStringLiteral("checkout"), QStringLiteral("main.c")});
        write(priv(kAdm, QStringLiteral("main.c")), "a\nB\nc\nd\n");
        write(priv(kAdm, QStringLiteral("blob.txt")), QByteArray("x\0z", 3));
    }
    // A failed ASSERT leaves only step(), so the caller's next steps still run. When the failure
    // comes from SetUp(), the test framework does not start the test body.
    void step(const QStringList &args)
    {
        const CliResult r = run(kAdm, args);
        ASSERT_EQ(r.exitCode, 0) << args.join(u' ').toStdString() << ": " << r.err.toStdString();
    }
};

// Each side may hold 16 MiB: a side past that is refused, with the limit named, as trouble.
TEST_P(DiffCli, ASidePastTheLimitIsRefused)
{
    if (stopped())
        return;
    // 16777216 bytes are accepted and 16777217 are refused, so the two files stand on either side
    // of the boundary.
    const qsizetype limit = 16 * 1024 * 1024;
    const QString big = QStringLiteral("big.txt"), huge = QStringLiteral("huge.txt");
    write(priv(kAdm, big), QByteArray(limit, 'x'));
    write(priv(kAdm, huge), QByteArray(limit + 1, 'x'));
    step({QStringLiteral("add"), big, huge, QStringLiteral("--category"), QStringLiteral("Source")});
    // The cases run in this order for a reason: the last one overwrites the private copy of
    // big.txt, which the first needs equal to the stored version. For huge.txt the stored version
    // is the side named in the error.
    const struct
    {
        const char *name;
        QString file;
        std::function<void()> before;
        int exitCode;
        QString err;
    } cases[] = {
        {"both sides at the limit", big, [] {}, 0, QString()},
        {"a stored version past it", huge, [] {}, 2,
         QStringLiteral("'huge.txt', 1.00 (current), is too large to compare: each side may hold at most 16 MiB.\n")},
        {"a private copy past it", big, [&] { write(priv(kAdm, big), QByteArray(limit + 1, 'x')); }, 2,
         QStringLiteral("'big.txt', private copy, is too large to compare: each side may hold at most 16 MiB.\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        const CliResult r = run(kAdm, {QStringLiteral("diff"), c.file});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, c.err);
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_P(DiffCli, ComparesPrivateCopyMasterCopyAndArchivedVersions)
{
    struct Case
    {
        const char *name;
        QStringList args;
        int exitCode;
        QString out;
    };
    const QString mainC = QStringLiteral("main.c");
    const QString version = QStringLiteral("--version"), against = QStringLiteral("--against");
    // --version picks the left side and --against the right; left out, they stand for the current
    // version and the private copy. In the first case "a B c" meets "a B c d", so the hunk goes
    // from 3 lines to 4 and shows only +d. With --against 1.01 alone, 1.01 is on both sides, which
    // gives exit code 0 and no output.
    const QList<Case> cases = {
        {"private copy against the master copy",
         {mainC},
         1,
         QStringLiteral("--- main.c\t1.01 (current)\n+++ main.c\tprivate copy\n@@ -1,3 +1,4 @@\n a\n B\n c\n+d\n")},
        {"an archived version against the private copy, named by its path",
         {priv(kAdm, mainC), version, QStringLiteral("1.00")},
         1,
         QStringLiteral("--- main.c\t1.00\n+++ main.c\tprivate copy\n@@ -1,3 +1,4 @@\n a\n-b\n+B\n c\n+d\n")},
        {"two versions",
         {mainC, version, QStringLiteral("1.00"), against, QStringLiteral("1.01")},
         1,
         QStringLiteral("--- main.c\t1.00\n+++ main.c\t1.01 (current)\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n")},
        {"the current version against itself", {mainC, against, QStringLiteral("1.01")}, 0, {}},
        {"binary files", {QStringLiteral("blob.txt")}, 1, QStringLiteral("Binary files differ\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = run(kAdm, QStringList {QStringLiteral("diff")} + c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.out.toStdString());
    }

    const CliResult r = run(kAdm, {QStringLiteral("--json"), QStringLiteral("diff"), mainC, version, QStringLiteral("1.00")});
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(r.out.toUtf8()).object();
    EXPECT_EQ(o.value(QStringLiteral("from")).toString(), QStringLiteral("1.00"));
    EXPECT_EQ(o.value(QStringLiteral("to")).toString(), QStringLiteral("private copy"));
    EXPECT_EQ(o.value(QStringLiteral("outcome")).toString(), QStringLiteral("different"));
    // From "a b c" to "a B c d" the line b goes, and B and d come: a changed line counts once as
    // removed and once as added.
    EXPECT_EQ(o.value(QStringLiteral("removed")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("added")).toInt(), 2);
    EXPECT_TRUE(o.value(QStringLiteral("diff")).toString().endsWith(QLatin1String("+d\n")));
}

TEST_P(DiffCli, TroubleExitsTwoAndIsNeverTakenForADifference)
{
    // Only the private copy goes; the stored version stays, so the last case fails for want of a
    // file to load and not for an unknown name.
    QFile::remove(priv(kAdm, QStringLiteral("blob.txt")));
    // "new" is refused for its form, while 3.00 is well formed and fails only when the version is
    // looked up.
    expectRefused({
        {"no file", kAdm, {QStringLiteral("diff")}, 2, QStringLiteral("usage: orvane-cli diff FILE")},
        {"not a version number",
         kAdm,
         {QStringLiteral("diff"), QStringLiteral("main.c"), QStringLiteral("--against"), QStringLiteral("new")},
         2,
         QStringLiteral("--against takes a version number such as 1.02.")},
        {"a version never made",
         kAdm,
         {QStringLiteral("diff"), QStringLiteral("main.c"), QStringLiteral("--version"), QStringLiteral("3.00")},
         2,
         QStringLiteral("Unable to locate database\nentry for archived file.")},
        {"a file not under control", kAdm, {QStringLiteral("diff"), QStringLiteral("other.c")}, 2, QStringLiteral("'other.c'")},
        {"no private copy", kAdm, {QStringLiteral("diff"), QStringLiteral("blob.txt")}, 2, QStringLiteral("Unable to load file.\n\n")},
    });
}

INSTANTIATE_TEST_SUITE_P(Backends, DiffCli, ::testing::ValuesIn(backends()), backendName);

} // namespace
