/*
 * Checks how a build is prepared and run: which compiler and project file are picked by default,
 * how a typed compiler name is resolved, which arguments are passed and how the exit status is
 * worded. Shell scripts written into temporary directories stand in for compilers, and the lookups
 * get an environment holding just a PATH, so their results do not depend on what the machine has
 * installed. The last test is the exception: it runs a real fpc and is skipped when none is found.
 */
#include "tools/BuildLatest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {

namespace {

// The ASSERT needs a function returning void, and its failure leaves this helper alone: the
// calling test runs on without the file. The parent directory must exist, since QFile does not
// create it.
void putFile(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // The execute bit is added to the existing permissions, so read and write access stay as they
    // were.
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

} // namespace

TEST(BuildLatestDefaults, CompilerIsTheFirstOfLazbuildAndFpcOnThePath)
{
    QTemporaryDir a, b;
    putFile(QDir(a.path()).filePath(QStringLiteral("fpc")), "#!/bin/sh\n", true);
    putFile(QDir(b.path()).filePath(QStringLiteral("lazbuild")), "#!/bin/sh\n", true);
    // Directory a comes first on the PATH and holds a lazbuild without the execute bit. With PATH
    // a:b the expected answer is b's lazbuild, so the unusable file is passed over, and lazbuild
    // in a later directory still beats fpc in an earlier one.
    putFile(QDir(a.path()).filePath(QStringLiteral("lazbuild")), "not executable\n");
    const struct
    {
        const char *name;
        QString path;
        QString expected;
    } cases[] = {
        {"lazbuild wins over fpc", a.path() + QLatin1Char(':') + b.path(), QDir(b.path()).filePath(QStringLiteral("lazbuild"))},
        {"fpc alone", a.path(), QDir(a.path()).filePath(QStringLiteral("fpc"))},
        {"neither", QStringLiteral("/nonexistent"), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), c.path);
        EXPECT_EQ(tools::defaultCompiler(env), c.expected);
    }
}

TEST(BuildLatestDefaults, ProjectFileIsTheFirstLpiElseDpr)
{
    QTemporaryDir d;
    // An empty directory gives an empty name, not an error.
    EXPECT_EQ(tools::defaultProjectFile(d.path()), QString());
    putFile(QDir(d.path()).filePath(QStringLiteral("b.dpr")), "");
    EXPECT_EQ(tools::defaultProjectFile(d.path()), QStringLiteral("b.dpr"));
    // z.lpi is written before a.lpi, so expecting a.lpi rules out picking by creation order. b.dpr
    // is still present and no longer chosen. The result is a bare file name without the directory.
    putFile(QDir(d.path()).filePath(QStringLiteral("z.lpi")), "");
    putFile(QDir(d.path()).filePath(QStringLiteral("a.lpi")), "");
    EXPECT_EQ(tools::defaultProjectFile(d.path()), QStringLiteral("a.lpi"));
}

// A stand-in compiler sees each argument whole: spaces and redirection characters reach it as
// text, no shell acts on them.
TEST(BuildLatestRun, ArgumentsReachTheCompilerWhole)
{
    QTemporaryDir d;
    const QString compiler = QDir(d.path()).filePath(QStringLiteral("fpc"));
    // Each argument is printed in brackets on its own line, so one split at a space would show up
    // as two lines. The exit status 3 is there for the wording checked below.
    putFile(compiler, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\nexit 3\n", true);
    const QString priv = QDir(d.path()).filePath(QStringLiteral("my dir"));
    QDir().mkpath(priv);
    // The empty output directory keeps the list down to -B and the project path, which now has a
    // space in both its folder and its file name.
    const QStringList args = tools::buildArguments(compiler, priv, QStringLiteral("p >x.lpi"), QString());
    QProcess p;
    p.setWorkingDirectory(priv);
    p.start(compiler, args);
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("[-B]\n[%1/p >x.lpi]\n").arg(priv));
    EXPECT_EQ(tools::buildExitText(p.exitCode(), p.exitStatus() == QProcess::CrashExit),
              QStringLiteral("The compiler ended with exit status 3."));
    // Had a shell acted on the ">", its output would have gone to x.lpi in the working directory,
    // which is priv.
    EXPECT_FALSE(QFileInfo::exists(QDir(priv).filePath(QStringLiteral("x.lpi"))));
}

// What the compiler field names: refused with what was wrong and how to name one, never left to
// the system's "execvp" text.
TEST(BuildLatestRun, TheCompilerNamedIsFoundOrRefusedInWords)
{
    QTemporaryDir d;
    const QString fpc = QDir(d.path()).filePath(QStringLiteral("fpc"));
    const QString plain = QDir(d.path()).filePath(QStringLiteral("notes.txt"));
    putFile(fpc, "#!/bin/sh\n", true);
    putFile(plain, "text\n");
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), d.path());
    const struct
    {
        const char *name;
        QString typed;
        // Chooses the branch in the loop below: a path must be returned exactly, while an empty
        // value means a refusal whose text begins with says.
        QString found; // empty: refused
        QString says;
    } cases[] = {
        {"nothing named", QStringLiteral("  "), {}, QStringLiteral("No compiler found: lazbuild and fpc were looked for on PATH.")},
        {"a name on PATH", QStringLiteral("fpc"), fpc, {}},
        {"a name not on PATH", QStringLiteral("dcc32"), {}, QStringLiteral("The compiler 'dcc32' was not found on PATH.")},
        {"a path", fpc, fpc, {}},
        {"a path that does not exist", QStringLiteral("/no/such/fpc"), {}, QStringLiteral("The compiler '/no/such/fpc' does not exist.")},
        {"a file that is no program", plain, {}, QStringLiteral("'%1' is not a program that can be run.").arg(plain)},
        {"a directory", d.path(), {}, QStringLiteral("'%1' is not a program that can be run.").arg(d.path())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto resolved = tools::resolveCompiler(c.typed, env);
        // A bare name is looked up on PATH and a path is taken as it stands, so 'dcc32' "was not
        // found on PATH" but '/no/such/fpc' "does not exist". The directory case matters because
        // directories normally carry the execute bit too, so that bit alone does not make a
        // program.
        if (!c.found.isEmpty()) {
            ASSERT_TRUE(resolved);
            EXPECT_EQ(*resolved, c.found);
            continue;
        }
        ASSERT_FALSE(resolved);
        // Just the start is compared, because the message goes on to say how to name a compiler;
        // the next check wants "Compiler Path" in every refusal.
        EXPECT_TRUE(resolved.error().text.startsWith(c.says)) << resolved.error().text.toStdString();
        EXPECT_TRUE(resolved.error().text.contains(QStringLiteral("Compiler Path")));
    }
}

TEST(BuildLatestRun, TheOutputDirectoryReachesEachCompilerInItsOwnForm)
{
    // No compiler is started here; the form depends on the compiler's file name. For output
    // directory /o, fpc gets -FE/o and -FU/o directly, while lazbuild gets each wrapped as --opt=.
    // The project path comes last in each case.
    const QString project = QStringLiteral("/p/demo.lpi");
    const struct
    {
        const char *name;
        QString compiler;
        QString outDir;
        QStringList expected;
    } cases[] = {
        {"fpc", QStringLiteral("/usr/bin/fpc"), QStringLiteral("/o"), {QStringLiteral("-B"), QStringLiteral("-FE/o"), QStringLiteral("-FU/o"), project}},
        {"lazbuild passes them on", QStringLiteral("/opt/lazbuild"), QStringLiteral("/o"), {QStringLiteral("-B"), QStringLiteral("--opt=-FE/o"), QStringLiteral("--opt=-FU/o"), project}},
        {"no output directory", QStringLiteral("fpc"), QString(), {QStringLiteral("-B"), project}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::buildArguments(c.compiler, QStringLiteral("/p"), QStringLiteral("demo.lpi"), c.outDir), c.expected);
    }
}

// The real compiler: the program and its object files land in the output directory, none in the
// private directory.
TEST(BuildLatestRun, FpcBuildsIntoTheOutputDirectory)
{
    const auto fpc = tools::resolveCompiler(QStringLiteral("fpc"));
    if (!fpc)
        GTEST_SKIP() << "fpc is not installed";
    QTemporaryDir d;
    const QString priv = QDir(d.path()).filePath(QStringLiteral("private"));
    const QString out = QDir(d.path()).filePath(QStringLiteral("out"));
    QDir().mkpath(priv);
    QDir().mkpath(out);
    putFile(QDir(priv).filePath(QStringLiteral("hello.dpr")), "program hello;\nbegin\n  writeln('hello');\nend.\n");
    QProcess p;
    p.setWorkingDirectory(priv);
    // Error output is merged in, so the message of the exit code check below shows whatever the
    // compiler printed.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(*fpc, tools::buildArguments(*fpc, priv, QStringLiteral("hello.dpr"), out));
    // Two minutes, since a real compile may outlast Qt's default wait of 30 seconds.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    EXPECT_TRUE(QFileInfo(QDir(out).filePath(QStringLiteral("hello"))).isExecutable());
    EXPECT_TRUE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("hello.o"))));
    // The source must be the only file left, so an object file or program written beside it fails
    // the test.
    EXPECT_EQ(QDir(priv).entryList(QDir::Files), QStringList {QStringLiteral("hello.dpr")});
}

} // namespace orv::test
