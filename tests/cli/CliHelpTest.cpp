/*
 * Runs orvane-cli and checks its help, version text and usage errors by exit code, standard output
 * and standard error. The commands to test are read from the program's own --help, so a newly
 * listed command is covered without an edit here; the other two tests walk tables of argument
 * lists. In these tables 0 means that help or version was printed, 1 that a command went ahead and
 * failed, and 2 that the command line was refused.
 */
#include "CliRunner.h"
#include "app/SystemFacts.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orv::test;

namespace {

// No database behind these runs: a command that tried to log on instead of helping would fail.
class CliHelpTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // Built from m_dir, so it has to stay declared below it: members are initialised in order of
    // declaration. The subdirectory named here is never made.
    CliRunner m_cli {QDir(m_dir.path()).filePath(QStringLiteral("no such data"))};

    // Takes the names from the lines under the commands heading. The checks are EXPECT because an
    // ASSERT does not compile in a function that returns a value; after a failure the caller still
    // gets a list, perhaps an empty one.
    QStringList commandNames() const
    {
        const CliResult r = m_cli.run({QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList names;
        // Two spaces and then a lower-case letter: "  checkout FILE" gives checkout, while a line
        // indented deeper or starting with "--" gives nothing.
        static const QRegularExpression line(QStringLiteral("^  ([a-z][a-z-]*)"), QRegularExpression::MultilineOption);
        const qsizetype commands = r.out.indexOf(QStringLiteral("\ncommands:\n"));
        EXPECT_GE(commands, 0) << r.out.toStdString();
        for (auto it = line.globalMatch(r.out.mid(commands)); it.hasNext();)
            names << it.next().captured(1);
        return names;
    }
};

TEST_F(CliHelpTest, EveryCommandPrintsItsSynopsisAndOptionsWithoutLoggingOn)
{
    const QStringList names = commandNames();
    // Without this an empty list would let the loop below pass with nothing tested.
    ASSERT_TRUE(names.contains(QStringLiteral("checkout")) && names.contains(QStringLiteral("users"))) << names.join(u' ').toStdString();
    static const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*"));
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        const CliResult r = m_cli.run({name, QStringLiteral("--help")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QString usage = QStringLiteral("usage: orvane-cli [GLOBAL OPTIONS] ") + name;
        EXPECT_TRUE(r.out.startsWith(usage)) << r.out.toStdString();
        // Every option of the usage line is explained under the options.
        const QString usageLine = r.out.section(u'\n', 0, 0);
        // Empty when the heading is missing, so each option of the usage line is then reported.
        const QString options = r.out.section(QStringLiteral("\noptions:\n"), 1);
        for (auto it = option.globalMatch(usageLine); it.hasNext();) {
            const QString o = it.next().captured();
            EXPECT_TRUE(options.contains(o)) << o.toStdString() << " not explained in:\n" << r.out.toStdString();
        }
    }
}

TEST_F(CliHelpTest, HelpAndVersionWhereverTheyStand)
{
    const QString version = QStringLiteral("orvane-cli " ORVANE_VERSION_TEXT "\n") + orv::app::licenceNotice() + QStringLiteral("\n");
    struct Case
    {
        QStringList args;
        int exitCode;
        QString outStart; // empty: nothing on standard output
    };
    const QList<Case> cases = {
        {{QStringLiteral("--version")}, 0, version},
        {{QStringLiteral("--json"), QStringLiteral("--version")}, 0, version},
        {{QStringLiteral("-h")}, 0, QStringLiteral("usage: orvane-cli [--database")},
        {{QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("XY"), QStringLiteral("--help")},
         0,
         QStringLiteral("usage: orvane-cli [GLOBAL OPTIONS] users")},
        {{QStringLiteral("--user"), QStringLiteral("ADM"), QStringLiteral("send"), QStringLiteral("-h")},
         0,
         QStringLiteral("usage: orvane-cli [GLOBAL OPTIONS] send USER")},
        // After a command, --version is that command's option: cat goes on to log on, and fails.
        {{QStringLiteral("cat"), QStringLiteral("f.txt"), QStringLiteral("--version"), QStringLiteral("1.02")}, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = m_cli.run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // Any string starts with an empty one, so startsWith() would prove nothing for this case.
        if (c.outStart.isEmpty()) {
            EXPECT_EQ(r.out, QString());
        } else {
            EXPECT_TRUE(r.out.startsWith(c.outStart)) << r.out.toStdString();
        }
    }
}

TEST_F(CliHelpTest, UnknownCommandsAndOptionsAreUsageErrors)
{
    struct Case
    {
        QStringList args;
        QString error;
    };
    // The first case has no arguments and no error text to look for, which leaves the exit code,
    // the empty standard output and the usage text to check.
    const QList<Case> cases = {
        {{}, {}},
        {{QStringLiteral("frobnicate")}, QStringLiteral("Unknown command 'frobnicate'.")},
        {{QStringLiteral("--frob"), QStringLiteral("status")}, QStringLiteral("Unknown option '--frob'.")},
        {{QStringLiteral("-x")}, QStringLiteral("Unknown option '-x'.")},
        {{QStringLiteral("--database")}, QStringLiteral("Option --database needs a value.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliResult r = m_cli.run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        // value(0) also works for the run without arguments, where at(0) would be out of range.
        if (c.args.value(0) != QStringLiteral("--database")) {
            EXPECT_TRUE(r.err.contains(QStringLiteral("usage: orvane-cli [--database DIR|URI]"))) << r.err.toStdString();
        }
    }
}

} // namespace
