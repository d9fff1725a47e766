/*
 * Checks that orvane-cli handles subfolders as parts of one tree, in which a file is named by its
 * path from the private directory and can be given by that name or by its full path. Paths that
 * leave the private directory or pass through a link must be refused. Two of the tests sync an
 * added tree to AB and compare the directories through tree(), the second with a cloned repository
 * in a project of its own.
 */
#include "FlowCliFixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>

using namespace orv;
using namespace orv::test;

namespace {

class FolderCli : public FlowCliTest
{
protected:
    // Makes the folders first, because write() can only create a file in a folder that exists. The
    // user argument is just a directory name: writeTree("outside", "y.c") writes below
    // dir("outside"), though there is no such user.
    void writeTree(const QString &user, const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(priv(user, name)).path());
        write(priv(user, name), bytes);
    }

    // Every file under a directory with its bytes, hidden ones left out: relative path -> bytes.
    static QMap<QString, QByteArray> tree(const QString &root)
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = QDir(root).relativeFilePath(path);
            // Two checks, because ".git/config" begins with the dot while "src/.cache/x" has it
            // further down. The path must be relative, or a dot folder above the root would drop
            // every file.
            if (!name.startsWith(QLatin1Char('.')) && !name.contains(QLatin1String("/.")))
                out.insert(name, read(path));
        }
        return out;
    }

    // The output is compared only when it is given: the default is a null string, which isNull()
    // tells apart from an empty one. A failure is recorded, but the test goes on.
    void expectRun(const QString &user, const QStringList &args, const QString &out = {})
    {
        const CliResult r = run(user, args);
        EXPECT_EQ(r.exitCode, 0) << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        if (!out.isNull()) {
            EXPECT_EQ(r.out, out) << args.join(QLatin1Char(' ')).toStdString();
        }
    }
};

TEST_P(FolderCli, ATreeAddedByOneUserIsTheSameTreeForTheOtherAndBothWorkInSubfolders)
{
    // Must stay in ascending order, because it is compared with the sorted QMap::keys() and sets
    // the order of the expected "Added" lines. main.c occurs in two folders, so mixing them up
    // would show.
    const QStringList names = {QStringLiteral("docs/readme.txt"), QStringLiteral("main.c"), QStringLiteral("src/main.c"),
                               QStringLiteral("src/ui/notes.txt"), QStringLiteral("src/ui/view.c")};
    for (const QString &n : names)
        writeTree(kAdm, n, "file " + n.toUtf8() + "\n");
    writeTree(kAdm, QStringLiteral("src/ui/view.o"), "not matched by a filter\n");

    // A folder needs --recursive.
    const CliResult plain = run(kAdm, {QStringLiteral("add"), priv(kAdm, QStringLiteral("src"))});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_TRUE(plain.err.contains(QStringLiteral("is a folder; add --recursive"))) << plain.err.toStdString();

    QString added;
    for (const QString &n : names)
        added += QStringLiteral("Added '%1' to category 'Miscellaneous'.\n").arg(n);
    expectRun(kAdm, {QStringLiteral("add"), QStringLiteral("--recursive"), dir(kAdm)}, added);
    EXPECT_EQ(status(kAdm).keys(), names);

    // The other user gets the same tree, folders made as needed.
    expectRun(kAb, {QStringLiteral("sync")});
    // Starts from what ADM really has on disk and takes out view.o, which no filter matches and
    // which AB therefore must not receive.
    QMap<QString, QByteArray> expected = tree(dir(kAdm));
    expected.remove(QStringLiteral("src/ui/view.o"));
    EXPECT_EQ(tree(dir(kAb)), expected);

    // AB works on a file of a subfolder by its name, ADM by its path.
    expectRun(kAb, {QStringLiteral("checkout"), QStringLiteral("src/ui/view.c")}, QStringLiteral("Checked out 'src/ui/view.c'.\n"));
    write(priv(kAb, QStringLiteral("src/ui/view.c")), "edited by AB\n");
    expectRun(kAb, {QStringLiteral("checkin"), priv(kAb, QStringLiteral("src/ui/view.c"))},
              QStringLiteral("Checked in 'src/ui/view.c' (new version).\n"));
    EXPECT_EQ(statusOf(kAdm, QStringLiteral("src/ui/view.c")), QStringLiteral("Changed By 'AB'"));
    expectRun(kAdm, {QStringLiteral("get"), priv(kAdm, QStringLiteral("src/ui/view.c"))});
    EXPECT_EQ(read(priv(kAdm, QStringLiteral("src/ui/view.c"))), QByteArray("edited by AB\n"));

    expectRun(kAdm, {QStringLiteral("checkout"), priv(kAdm, QStringLiteral("src/main.c"))});
    write(priv(kAdm, QStringLiteral("src/main.c")), "edited by ADM\n");
    expectRun(kAdm, {QStringLiteral("checkin"), QStringLiteral("src/main.c")});
    // Only src/main.c is fetched, since AB checked in the current view.c and already has it. The
    // main.c at the top must keep its own text.
    expectRun(kAb, {QStringLiteral("sync")}, QStringLiteral("Got 'src/main.c'.\n"));
    EXPECT_EQ(read(priv(kAb, QStringLiteral("src/main.c"))), QByteArray("edited by ADM\n"));
    EXPECT_EQ(read(priv(kAb, QStringLiteral("main.c"))), QByteArray("file main.c\n"));

    // A folder restricts status and find, by name or by path.
    const CliResult inUi = run(kAdm, {QStringLiteral("--json"), QStringLiteral("status"), QStringLiteral("src/ui/")});
    ASSERT_EQ(inUi.exitCode, 0) << inUi.err.toStdString();
    QStringList shown;
    for (const auto &v : QJsonDocument::fromJson(inUi.out.toUtf8()).array())
        shown << v.toObject().value(QStringLiteral("name")).toString();
    EXPECT_EQ(shown, (QStringList {QStringLiteral("src/ui/notes.txt"), QStringLiteral("src/ui/view.c")}));
    const CliResult found = run(kAdm, {QStringLiteral("find"), QStringLiteral("file"), priv(kAdm, QStringLiteral("src")) + QLatin1Char('/')});
    ASSERT_EQ(found.exitCode, 0) << found.err.toStdString();
    EXPECT_TRUE(found.out.startsWith(QStringLiteral("src/ui/notes.txt\tAvailable\t1\n"))) << found.out.toStdString();
    EXPECT_FALSE(found.out.contains(QStringLiteral("docs/"))) << found.out.toStdString();
    // The leading newline limits the match to a row that begins with main.c, so "src/main.c" does
    // not count. The startsWith check above rules it out for the first row.
    EXPECT_FALSE(found.out.contains(QStringLiteral("\nmain.c"))) << found.out.toStdString();
}

// lnk lies inside the private directory but points outside it, so comparing the path text alone
// would let lnk/y.c through. The empty status at the end shows that no refused add left a row.
TEST_P(FolderCli, PathsOutsideThePrivateDirectoryOrThroughALinkAreRefused)
{
    writeTree(kAdm, QStringLiteral("sub/x.c"), "x\n");
    const QString outside = dir(QStringLiteral("outside"));
    writeTree(QStringLiteral("outside"), QStringLiteral("y.c"), "y\n");
    ASSERT_TRUE(QFile::link(outside, priv(kAdm, QStringLiteral("lnk"))));
    // expectRefused compares only the start of the message, so the link's reason is looked up
    // separately below. sub/x.c exists, so it is the spelling "sub//x.c" that is refused.
    expectRefused({
        {"a path above", kAdm, {QStringLiteral("add"), QStringLiteral("../x.c")}, 1, QStringLiteral("'../x.c' is not a file of the private directory")},
        {"another directory", kAdm, {QStringLiteral("add"), QDir(outside).filePath(QStringLiteral("y.c"))}, 1, QStringLiteral("'")},
        {"a folder that is a link", kAdm, {QStringLiteral("add"), QStringLiteral("lnk/y.c")}, 1, QStringLiteral("'")},
        {"a doubled separator", kAdm, {QStringLiteral("add"), QStringLiteral("sub//x.c")}, 1, QStringLiteral("'sub//x.c' is not a valid file name.")},
        {"a status folder outside", kAdm, {QStringLiteral("status"), outside + QLatin1Char('/')}, 1, QStringLiteral("'")},
    });
    const CliResult linked = run(kAdm, {QStringLiteral("add"), QStringLiteral("lnk/y.c")});
    EXPECT_TRUE(linked.err.contains(QStringLiteral("is a symbolic link"))) << linked.err.toStdString();
    EXPECT_TRUE(status(kAdm).isEmpty());
}

// "." and ".." name folders of the private directory as seen from where the command runs.
TEST_P(FolderCli, DotAndDotDotNameTheFoldersAroundTheWorkingDirectory)
{
    for (const char *n : {"top.c", "src/a.c", "src/ui/b.c"})
        writeTree(kAdm, QString::fromLatin1(n), "x\n");
    // Returns the exit code with the names, because the list alone could not tell a refused run
    // from a folder without files under control.
    const auto shown = [&](const QString &folder) {
        const CliResult r = run(kAdm, {QStringLiteral("--json"), QStringLiteral("status"), folder});
        QStringList names;
        for (const auto &v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            names << v.toObject().value(QStringLiteral("name")).toString();
        return std::make_pair(r.exitCode, names);
    };
    // The setting stays on m_cli for later runs, so it is changed before each group of checks. At
    // the top of the private directory "." means the whole tree.
    m_cli->setWorkingDirectory(dir(kAdm));
    expectRun(kAdm, {QStringLiteral("add"), QStringLiteral("--recursive"), QStringLiteral(".")});
    EXPECT_EQ(status(kAdm).keys(), (QStringList {QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c"), QStringLiteral("top.c")}));

    // From src/ui, "." covers b.c alone, while ".." is src together with its subfolder and so
    // gives both a.c and b.c, but not top.c.
    m_cli->setWorkingDirectory(priv(kAdm, QStringLiteral("src/ui")));
    EXPECT_EQ(shown(QStringLiteral(".")), std::make_pair(0, QStringList {QStringLiteral("src/ui/b.c")}));
    EXPECT_EQ(shown(QStringLiteral("..")), std::make_pair(0, QStringList {QStringLiteral("src/a.c"), QStringLiteral("src/ui/b.c")}));
    m_cli->setWorkingDirectory(dir(QStringLiteral("outside")));
    EXPECT_EQ(shown(QStringLiteral(".")).first, 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, FolderCli, ::testing::ValuesIn(backends()), backendName);

// A real source tree goes under control with one command and reaches a second user whole.
class FolderCliRealTree : public FolderCli
{
};

TEST_P(FolderCliRealTree, TheTipOfARealRepositoryGoesUnderControlWithOneCommand)
{
    const QString bundle = QStringLiteral("/work/shared/fixtures/repos/fmt.bundle");
    const QString git = QStandardPaths::findExecutable(QStringLiteral("git"));
    if (!QFileInfo::exists(bundle) || git.isEmpty())
        GTEST_SKIP() << "no fmt bundle or no git";
    const QString source = dir(QStringLiteral("fmt"));
    // git clone refuses a target directory that exists and is not empty.
    QDir(source).removeRecursively();
    QProcess clone;
    clone.start(git, {QStringLiteral("clone"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main"), bundle, source});
    ASSERT_TRUE(clone.waitForFinished(120000));
    ASSERT_EQ(clone.exitCode(), 0) << clone.readAllStandardError().toStdString();
    ASSERT_TRUE(QDir(QDir(source).filePath(QStringLiteral(".git"))).removeRecursively());

    expectRun(kAdm, {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("add"), QStringLiteral("Fmt"),
                     QStringLiteral("--master"), dir(QStringLiteral("fmt-master")), QStringLiteral("--filter"), QStringLiteral("*.*"),
                     QStringLiteral("--vcontrol")});
    // From here on Fmt is the active project of both users, so the add, status and sync below work
    // on it and not on Shop. ADM's private directory is the clone itself.
    expectRun(kAdm, {QStringLiteral("use"), QStringLiteral("Fmt"), QStringLiteral("--private"), source});
    expectRun(kAb, {QStringLiteral("use"), QStringLiteral("Fmt"), QStringLiteral("--private"), dir(QStringLiteral("fmt-AB"))});

    const QMap<QString, QByteArray> files = tree(source);
    // Guards the comparisons below, which two nearly empty trees would pass as well.
    ASSERT_GT(files.size(), 100);
    const CliResult added = run(kAdm, {QStringLiteral("add"), QStringLiteral("--recursive"), source});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // One line is printed for each added file, so newlines count files. This holds only if "*.*"
    // lets through every file that tree() lists and add skips the hidden ones that tree() leaves
    // out.
    EXPECT_EQ(added.out.count(QLatin1Char('\n')), files.size());
    EXPECT_EQ(status(kAdm).keys(), files.keys());

    expectRun(kAb, {QStringLiteral("sync")});
    EXPECT_EQ(tree(dir(QStringLiteral("fmt-AB"))), files);

    const CliResult verified = run(kAdm, {QStringLiteral("verify")});
    EXPECT_EQ(verified.exitCode, 0) << verified.out.toStdString() << verified.err.toStdString();
}

// A single run on SQLite, unlike the suite above, which goes through all of backends().
INSTANTIATE_TEST_SUITE_P(Backends, FolderCliRealTree, ::testing::Values(Backend::Sqlite), backendName);

} // namespace
