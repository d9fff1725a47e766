#include "tools/BuildLatest.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {

namespace {

void put(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
}

} // namespace

TEST(BuildLatestDefaults, CompilerIsTheFirstOfLazbuildAndFpcOnThePath)
{
    QTemporaryDir a, b;
    put(QDir(a.path()).filePath(QStringLiteral("fpc")), "#!/bin/sh\n", true);
    put(QDir(b.path()).filePath(QStringLiteral("lazbuild")), "#!/bin/sh\n", true);
    put(QDir(a.path()).filePath(QStringLiteral("lazbuild")), "not executable\n");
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
    EXPECT_EQ(tools::defaultProjectFile(d.path()), QString());
    put(QDir(d.path()).filePath(QStringLiteral("b.dpr")), "");
    EXPECT_EQ(tools::defaultProjectFile(d.path()), QStringLiteral("b.dpr"));
    put(QDir(d.path()).filePath(QStringLiteral("z.lpi")), "");
    put(QDir(d.path()).filePath(QStringLiteral("a.lpi")), "");
    EXPECT_EQ(tools::defaultProjectFile(d.path()), QStringLiteral("a.lpi"));
}

// A stand-in compiler sees each argument whole: spaces and redirection characters reach it as
// text, no shell acts on them.
TEST(BuildLatestRun, ArgumentsReachTheCompilerWhole)
{
    QTemporaryDir d;
    const QString compiler = QDir(d.path()).filePath(QStringLiteral("fpc"));
    put(compiler, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done\nexit 3\n", true);
    const QString priv = QDir(d.path()).filePath(QStringLiteral("my dir"));
    QDir().mkpath(priv);
    const QStringList args = tools::buildArguments(priv, QStringLiteral("p >x.lpi"));
    QProcess p;
    p.setWorkingDirectory(priv);
    p.start(compiler, args);
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("[-B]\n[%1/p >x.lpi]\n").arg(priv));
    EXPECT_EQ(tools::buildExitText(p.exitCode(), p.exitStatus() == QProcess::CrashExit),
              QStringLiteral("The compiler ended with exit status 3."));
    EXPECT_FALSE(QFileInfo::exists(QDir(priv).filePath(QStringLiteral("x.lpi"))));
}

} // namespace orv::test
