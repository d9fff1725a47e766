/*
 * Drives the command-line program through logon, setup, event listings, row locks and packing,
 * mostly as real separate processes against one shared database. Tests often prepare rows through
 * a direct connection, then start one or more processes and compare exit codes, output and the
 * resulting rows. Exit code 0 means success, 1 a refusal and 2 a usage error. In the lock and pack
 * tests order matters: a background process must have shown that it is ready before a second one
 * is run against it.
 */
#include "CliFixture.h"

#include "EventLog.h"
#include "db/RowLocks.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

using namespace orv;
using namespace orv::test;

namespace {

class CliBaseTest : public CliFixture
{
protected:
    // The base fixture has to run first because it fills m_setup and decides stopped(). A failed
    // check here is fatal, and GoogleTest then does not run the test body.
    void SetUp() override
    {
        CliFixture::SetUp();
        if (stopped())
            return;
        ASSERT_EQ(m_setup.out.trimmed(),
                  QStringLiteral("Successfully setup Orvane alias and\nbuilt default datafiles.\n\nConnected to database engine."));
    }
    // Writes the period through a connection of its own, which is closed on return. The tests call
    // this before they start a lock holder, so that holder and challengers work with the same
    // value.
    void setStalePeriod(int seconds)
    {
        auto db = db::Database::open(m_data->location());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db::SessionRegistry::setStaleSeconds(**db, seconds));
    }
    // Tries to take ADM's user row until it is taken or the time is up; the attempts made.
    int takeAdmRowWithin(int ms, const QMap<QString, QString> &env = {})
    {
        QElapsedTimer t;
        t.start();
        // The result is positive when the row was taken and negative when time ran out: 3 means
        // the third try succeeded, -3 that three tries failed. Each try is a new process.
        for (int attempts = 1;; ++attempts) {
            const auto r = m_cli->run({QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM")}, QStringLiteral("ADM"),
                                      QStringLiteral(""), env);
            if (r.exitCode == 0)
                return attempts;
            // A refusal for some other reason is recorded as a test failure, but the loop goes on.
            EXPECT_TRUE(r.err.contains(QStringLiteral("held by user 'ADM'"))) << r.err.toStdString();
            // Time is checked after the attempt, so even a limit of 0 gives one full try.
            if (t.elapsed() > ms)
                return -attempts;
            QThread::msleep(300);
        }
    }
};

} // namespace

TEST_P(CliBaseTest, SetupOfAnExistingDatabaseOnlyRegisters)
{
    // No user is passed: setup works without a logon, while whoami without a user is a usage
    // error. The reply lacks the words about building default datafiles, because the fixture
    // already built them.
    auto r = m_cli->run({QStringLiteral("setup"), m_data->location()}, QString(), QString());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Successfully setup Orvane alias.\n\nConnected to database engine."));
}

TEST_P(CliBaseTest, LogonRefusalsAndUsage)
{
    // A null user stands for no user given at all. The text is looked for in standard output when
    // the expected exit is 0, otherwise in the error output.
    struct Case
    {
        QStringList args;
        QString user;
        QString password;
        int exit;
        QString text;
    };
    // The cases show that initials match regardless of case, since "adm" logs on as ADM, and that
    // --user can supply the user by itself. KOPA gets the same answer as the unknown NOBO, even
    // with a password. A bad option is a usage error with code 2, but a well-formed option naming
    // an unknown project gives 1.
    const QList<Case> cases = {
        {{QStringLiteral("whoami")}, QStringLiteral("adm"), QStringLiteral(""), 0, QStringLiteral("ADM\tAdministrator")},
        {{QStringLiteral("whoami")},
         QStringLiteral("ADM"),
         QStringLiteral("wrong"),
         1,
         QStringLiteral("Invalid password - access denied.")},
        {{QStringLiteral("whoami")}, QStringLiteral("NOBO"), QStringLiteral(""), 1, QStringLiteral("Unknown user - access denied.")},
        {{QStringLiteral("whoami")},
         QStringLiteral("KOPA"),
         QStringLiteral("kopa2support"),
         1,
         QStringLiteral("Unknown user - access denied.")},
        {{QStringLiteral("whoami")},
         QString(),
         QStringLiteral(""),
         2,
         QStringLiteral("No user given: use --user INITS or set ORVANE_USER.")},
        {{QStringLiteral("--user"), QStringLiteral("adm"), QStringLiteral("whoami")},
         QString(),
         QStringLiteral(""),
         0,
         QStringLiteral("ADM\tAdministrator")},
        {{QStringLiteral("frobnicate")}, QStringLiteral("ADM"), QStringLiteral(""), 2, QStringLiteral("Unknown command 'frobnicate'.")},
        {{QStringLiteral("events"), QStringLiteral("--bogus")},
         QStringLiteral("ADM"),
         QStringLiteral(""),
         2,
         QStringLiteral("usage: orvane-cli events [--project NAME]")},
        {{QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("Nope")},
         QStringLiteral("ADM"),
         QStringLiteral(""),
         1,
         QStringLiteral("The project specified no\nlonger exists.")},
    };
    for (const auto &c : cases) {
        auto r = m_cli->run(c.args, c.user, c.password);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(QLatin1Char(' ')).toStdString();
        const QString text = c.exit == 0 ? r.out : r.err;
        EXPECT_TRUE(text.contains(c.text)) << text.toStdString();
    }
}

TEST_P(CliBaseTest, ADatabasePasswordIsNeverTakenFromAnArgumentNorShown)
{
    const QString secret = QStringLiteral("s3cret-pw");
    const QString withPassword = QStringLiteral("postgresql://orv:%1@127.0.0.1:1/team").arg(secret);
    struct Case
    {
        QStringList args;
        int exit;
        QString text;
    };
    // The password is refused in both places an address can be given, and in both spellings of the
    // option. The last address has no host, so the refusal must come even for an address that
    // could not be used.
    const QList<Case> cases = {
        {{QStringLiteral("setup"), withPassword}, 2, QStringLiteral("never given in an argument")},
        {{QStringLiteral("--database"), withPassword, QStringLiteral("whoami")}, 2, QStringLiteral("never given in an argument")},
        {{QStringLiteral("--database=postgresql://orv:%1@/team").arg(secret), QStringLiteral("whoami")},
         2,
         QStringLiteral("never given in an argument")},
    };
    for (const auto &c : cases) {
        auto r = m_cli->run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
        // Both streams are searched, since an error message that repeats the argument would expose
        // the password.
        EXPECT_FALSE(QString(r.out + r.err).contains(secret)) << r.err.toStdString();
    }
    // From the environment: an address that does not parse is echoed masked.
    auto bad = m_cli->run({QStringLiteral("whoami")}, QStringLiteral("ADM"), QStringLiteral(""),
                          {{QStringLiteral("ORVANE_DATABASE"), QStringLiteral("postgresql://orv:%1@/team").arg(secret)}});
    EXPECT_EQ(bad.exitCode, 1);
    // Only the password is replaced; the user and the rest of the address stay readable so that
    // the mistake can be found.
    EXPECT_TRUE(bad.err.contains(QStringLiteral("postgresql://orv:*****@/team"))) << bad.err.toStdString();
    EXPECT_FALSE(bad.err.contains(secret)) << bad.err.toStdString();
    QFile ini(QDir(m_cli->configHome()).filePath(QStringLiteral("orvane/engine.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains(secret.toUtf8()));
    // The mask picks the read and write bits of group and others, and all four must be off. The
    // execute bits and the owner's own rights are not examined.
    EXPECT_EQ(ini.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
}

TEST_P(CliBaseTest, EventsAreListedInKeyOrderAsJson)
{
    {
        // The inner block ends the session before the command runs, so the listing comes from what
        // was stored.
        auto s = Session::open(m_data->location());
        ASSERT_TRUE(s);
        ASSERT_TRUE((*s)->begin(QStringLiteral("ADM")));
        (*s)->setTablesOpen(true);
        // Quotes, a percent sequence and a single backslash would be damaged by careless quoting,
        // formatting or JSON escaping.
        for (const char *t : {"first 'quoted' %s", "second \\ back"})
            ASSERT_TRUE((*s)->logEvent(QString::fromLatin1(t), true));
    }
    auto r = m_cli->run({QStringLiteral("--json"), QStringLiteral("events")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray rows = jsonLines(r.out);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("first 'quoted' %s"));
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("second \\ back"));
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("user")).toString(), QStringLiteral("ADM"));
    // Written without an active project: listed as "(no project)", never under the project with code 0.
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("project")).toInt(), kNoProjectCode);
    {
        auto s = Session::open(m_data->location());
        ASSERT_TRUE(s);
        // A project with code 0 is legal, which is why events without a project need a code of
        // their own. This row is added after the events were logged, so a mix-up would make them
        // appear under "First".
        db::ProjectRow first;
        first.Code = 0;
        first.Description = QStringLiteral("First");
        ASSERT_TRUE(db::Table<db::ProjectRow>((*s)->db()).insert(first));
    }
    auto none = m_cli->run({QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("(no project)")});
    EXPECT_EQ(none.exitCode, 0) << none.err.toStdString();
    // The plain listing ends each event with a newline, so two newlines mean two events.
    EXPECT_EQ(none.out.count(QLatin1Char('\n')), 2) << none.out.toStdString();
    auto first = m_cli->run({QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("First")});
    // A project that exists but has no events exits with 1 and leaves standard output empty.
    EXPECT_EQ(first.exitCode, 1);
    EXPECT_TRUE(first.out.isEmpty()) << first.out.toStdString();
}

TEST_P(CliBaseTest, PackRunsForTheLoggedOnUser)
{
    // A run that names no user logs on as ADM, who is allowed to pack.
    auto r = m_cli->run({QStringLiteral("pack")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Orvane database packed\nsuccessfully."));
}

TEST_P(CliBaseTest, TwoProcessesShowTheLockRulesAndAKilledHolderLosesItsLock)
{
    setStalePeriod(2);
    std::unique_ptr<QProcess> holder(m_cli->start(
        {QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM"), QStringLiteral("--seconds"), QStringLiteral("60")}));
    // The holder prints its line once it has the lock, so waiting for output keeps the next
    // attempt from arriving too early.
    ASSERT_TRUE(holder->waitForReadyRead(30000));
    ASSERT_TRUE(QString::fromUtf8(holder->readAllStandardOutput()).startsWith(QStringLiteral("Locked USERS ADM.")));

    // The refused attempt notes the holder's beat count, so the stale period may run from this look.
    QElapsedTimer t;
    t.start();
    auto refused = m_cli->run({QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("held by user 'ADM'"))) << refused.err.toStdString();
    // The message must name the process that holds the lock, not just the user, because here both
    // sides are ADM.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("process %1").arg(holder->processId()))) << refused.err.toStdString();
    EXPECT_LT(t.elapsed(), 10000); // refused at once, not after a wait

    // A killed process cannot release its lock, so the row stays marked as held until others judge
    // it stale.
    holder->kill();
    holder->waitForFinished();
    // Short-lived copies, each looking once: the dead copy's count is seen standing, then taken.
    const int attempts = takeAdmRowWithin(15000);
    // More than one attempt means that the first look after the kill was still refused. A negative
    // result, meaning the row was never taken, fails here too.
    EXPECT_GT(attempts, 1);
    // The timer started just before the first refused look, so the lock cannot have been taken
    // before the full two seconds had passed.
    EXPECT_GE(t.elapsed(), 2000);
}

// One copy's wall clock runs 45 s ahead and its user set a one-second timeout: neither decides.
TEST_P(CliBaseTest, ALiveHolderKeepsItsLockAgainstACopyWithAnotherClockAndTimeout)
{
    setStalePeriod(2);
    // Eight seconds outlast the five-second loop below, yet are short enough for the test to wait
    // for a normal release.
    std::unique_ptr<QProcess> holder(m_cli->start(
        {QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM"), QStringLiteral("--seconds"), QStringLiteral("8")}));
    ASSERT_TRUE(holder->waitForReadyRead(30000));
    // The preloaded library moves the clock of the challenger only. The sanitizer option stops an
    // instrumented build from rejecting a library that is loaded ahead of its runtime.
    const QMap<QString, QString> skewed {{QStringLiteral("LD_PRELOAD"), QStringLiteral(ORVANE_CLOCK_AHEAD_PATH)},
                                         {QStringLiteral("ORVANE_CLOCK_AHEAD"), QStringLiteral("45")},
                                         {QStringLiteral("ASAN_OPTIONS"), QStringLiteral("verify_asan_link_order=0")},
                                         {QStringLiteral("ORVANE_LOCK_TIMEOUT"), QStringLiteral("1")}};
    const auto date = m_cli->run({QStringLiteral("whoami")}, QStringLiteral("ADM"), QStringLiteral(""), skewed);
    ASSERT_EQ(date.exitCode, 0) << date.err.toStdString();
    // The dynamic loader only warns about a library it cannot load and runs the program anyway, so
    // without this check the test could pass with an unchanged clock.
    ASSERT_FALSE(date.err.contains(QLatin1String("LD_PRELOAD"))) << date.err.toStdString(); // the shim loads

    QElapsedTimer t;
    t.start();
    int refusals = 0;
    while (t.elapsed() < 5000 && holder->state() == QProcess::Running) { // more than twice the stale period
        const auto r = m_cli->run({QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM")}, QStringLiteral("ADM"),
                                  QStringLiteral(""), skewed);
        // Each challenger sees a time 45 seconds ahead, far beyond the two-second stale period.
        // Comparing wall clocks would therefore take the lock on the first try.
        ASSERT_EQ(r.exitCode, 1) << "the live holder lost its lock after " << t.elapsed() << " ms";
        ++refusals;
        QThread::msleep(200);
    }
    // Guards against a loop that ended too soon to have tested anything.
    EXPECT_GE(refusals, 3);
    ASSERT_TRUE(holder->waitForFinished(30000));
    EXPECT_EQ(holder->exitCode(), 0);
    // With a limit of 0 a refused first try would return -1, so 1 means there was no stale period
    // to sit out.
    EXPECT_EQ(takeAdmRowWithin(0, skewed), 1); // released by its holder: taken at once
}

// A listing whose reader stops reading (a pager) holds no lock that keeps other users from editing.
TEST_P(CliBaseTest, AReaderBlockedOnAFullPipeLetsOthersEdit)
{
    {
        auto s = Session::open(m_data->location());
        ASSERT_TRUE(s);
        db::Transaction tx((*s)->db());
        db::Table<db::EventRow> events((*s)->db());
        // Each text is at least 46 characters, so 6000 of them come to 276,000 bytes or more,
        // several times the 64 KiB that a Linux pipe holds by default.
        for (int i = 0; i < 6000; ++i)
            ASSERT_TRUE(events.insert(db::EventRow {0, QDate(2024, 1, 1), QTime(0, 0).addSecs(i), QStringLiteral("ADM"), 0,
                                                    QStringLiteral("event number %1 with some text to fill the pipe").arg(i)}));
        // Committed before the reader starts, so that it finds all the rows and meets no lock from
        // this connection.
        ASSERT_TRUE(tx.commit());
    }
    // The reader's output goes into a pipe that nobody reads.
    QProcess reader, stalled;
    reader.setProcessEnvironment(m_cli->environment(QStringLiteral("ADM"), QStringLiteral(""), {}));
    // The output must be connected before either process starts. The sleep command does not read
    // its input, so the pipe fills and the reader stops in the middle of a write.
    reader.setStandardOutputProcess(&stalled);
    stalled.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    reader.start(QStringLiteral(ORVANE_CLI_PATH), {QStringLiteral("events")});
    ASSERT_TRUE(reader.waitForStarted());
    QThread::msleep(2000); // the pipe is full by now
    // A reader that had managed to write everything would have ended by now, and the edit below
    // would prove nothing.
    ASSERT_EQ(reader.state(), QProcess::Running);

    QElapsedTimer t;
    t.start();
    const auto edited = m_cli->run(
        {QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("ADM"), QStringLiteral("--name"), QStringLiteral("Boss")});
    EXPECT_EQ(edited.exitCode, 0) << edited.err.toStdString();
    EXPECT_LT(t.elapsed(), 8000); // no wait on the reader
    // A new process reads the name back, which shows that the edit was stored and not just
    // accepted.
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}).out.trimmed(), QStringLiteral("ADM\tBoss"));
    EXPECT_EQ(reader.state(), QProcess::Running); // still blocked on its output
    reader.kill();
    stalled.kill();
    reader.waitForFinished();
    stalled.waitForFinished();
}

// The listing read in blocks still gives every row once, in key order.
TEST_P(CliBaseTest, ALongListingComesOutWholeAndInOrder)
{
    // Two full blocks and one row more: the walk has to cross two block borders and finish with a
    // block of a single row, where a row could be lost or repeated.
    const int n = db::TableAccess::kWalkBlock * 2 + 1;
    {
        auto s = Session::open(m_data->location());
        ASSERT_TRUE(s);
        db::Transaction tx((*s)->db());
        db::Table<db::EventRow> events((*s)->db());
        // Date and time together rise with i: row 999 is 1 January at 00:16:39, row 1000 is 2
        // January at 00:00:00. Sorting by them gives back the order of the numbers in the text.
        for (int i = n - 1; i >= 0; --i) // written in reverse: the order comes from the key
            ASSERT_TRUE(events.insert(db::EventRow {0, QDate(2024, 1, 1).addDays(i / 1000), QTime(0, 0).addSecs(i % 1000),
                                                    QStringLiteral("ADM"), 0, QString::number(i)}));
        ASSERT_TRUE(tx.commit());
    }
    const auto r = m_cli->run({QStringLiteral("--json"), QStringLiteral("events")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray rows = jsonLines(r.out);
    // With the total right and each position holding its own number, no row can be missing,
    // doubled or misplaced.
    ASSERT_EQ(rows.size(), n);
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(rows.at(i).toObject().value(QStringLiteral("text")).toString(), QString::number(i)) << i;
}

TEST_P(CliBaseTest, PackAndHoldLockAreForTheAdministratorOnly)
{
    // JB is an ordinary user, needed both as the one who is refused and as a row that ADM can
    // lock.
    ASSERT_EQ(
        m_cli->run({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("JB"), QStringLiteral("--name"), QStringLiteral("Jo")})
            .exitCode,
        0);
    struct Case
    {
        QStringList args;
        QString user;
        int exit;
        QString text;
    };
    const QList<Case> cases = {
        {{QStringLiteral("pack")}, QStringLiteral("JB"), 1, QStringLiteral("Only the administrator can\npack the database.")},
        {{QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM"), QStringLiteral("--seconds"), QStringLiteral("30")},
         QStringLiteral("JB"),
         1,
         QStringLiteral("Only the administrator can hold a row lock.")},
        {{QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("JB")},
         QStringLiteral("ADM"),
         0,
         QStringLiteral("Locked USERS JB.")},
    };
    for (const auto &c : cases) {
        QElapsedTimer t;
        t.start();
        auto r = m_cli->run(c.args, c.user);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE((c.exit == 0 ? r.out : r.err).contains(c.text)) << r.err.toStdString();
        // The refused case asks for 30 seconds, so a lock granted by mistake would overrun this
        // limit as well as give the wrong exit code.
        EXPECT_LT(t.elapsed(), 20000); // refused, not held
    }
    // Packing disables accounts while it works, so a refused pack must be shown to have stopped
    // before that step.
    auto users = m_cli->run({QStringLiteral("--json"), QStringLiteral("users"), QStringLiteral("list")});
    EXPECT_FALSE(users.out.contains(QStringLiteral("\"enabled\": false"))) << users.out.toStdString();
}

TEST_P(CliBaseTest, PackWaitsForEveryOtherRunningCopy)
{
    // A command-line copy sets no LoggedOn flag; its session shows that it runs.
    std::unique_ptr<QProcess> other(m_cli->start(
        {QStringLiteral("hold-lock"), QStringLiteral("EVENTS"), QStringLiteral("1"), QStringLiteral("--seconds"), QStringLiteral("60")}));
    // Output from the other copy proves that its session is open before the pack looks for
    // sessions.
    ASSERT_TRUE(other->waitForReadyRead(30000));
    auto refused = m_cli->run({QStringLiteral("pack")});
    EXPECT_EQ(refused.exitCode, 1);
    // The pack runs as ADM as well, so sessions are told apart by process and not by user. Its own
    // session does not block it, as the plain pack test shows.
    EXPECT_TRUE(refused.err.contains(QStringLiteral("User 'ADM' is still logged on."))) << refused.err.toStdString();
    other->kill();
    other->waitForFinished();
}

TEST_P(CliBaseTest, APackKilledPartWayIsFinishedAtTheAdministratorsNextLogon)
{
    // JB stays enabled and OFF is disabled below. With both kinds present, a recovery that simply
    // enabled everybody would be caught.
    for (const char *inits : {"JB", "OFF"})
        ASSERT_EQ(m_cli
                      ->run({QStringLiteral("users"), QStringLiteral("add"), QString::fromLatin1(inits), QStringLiteral("--name"),
                             QStringLiteral("Someone")})
                      .exitCode,
                  0);
    ASSERT_EQ(m_cli
                  ->run({QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("OFF"), QStringLiteral("--enabled"),
                         QStringLiteral("no")})
                  .exitCode,
              0);
    // This connection stays open for the whole test to watch the rows from outside. It does not
    // count as a running copy, so the pack still goes ahead.
    auto db = db::Database::open(m_data->location());
    ASSERT_TRUE(db);
    db::Table<db::UserRow> users(**db);
    // Maps initials to the enabled flag, so two snapshots compare equal whatever order the rows
    // are read in.
    auto states = [&users] {
        QMap<QString, bool> out;
        const auto all = users.rows();
        for (const auto &u : *all)
            out.insert(u.UserInits, u.Enabled);
        return out;
    };
    const auto before = states();
    ASSERT_EQ(before.value(QStringLiteral("OFF")), false);

    // The pause holds the pack for up to 60 seconds after it has disabled the accounts, which
    // leaves time to kill it there.
    std::unique_ptr<QProcess> pack(
        m_cli->start({QStringLiteral("pack")}, QStringLiteral("ADM"), {{QStringLiteral("ORVANE_TEST_PACK_PAUSE"), QStringLiteral("60")}}));
    QElapsedTimer t;
    t.start();
    // Reaching zero enabled users shows, through a separate connection, that the first update is
    // already stored. The time limit keeps a pack that failed early from hanging the test.
    while (*users.count(db::Where().eq(QStringLiteral("Enabled"), true)) > 0 && t.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_EQ(*users.count(db::Where().eq(QStringLiteral("Enabled"), true)), 0) << "the pack did not disable the accounts";
    pack->kill(); // between its two updates
    pack->waitForFinished();

    auto jb = m_cli->run({QStringLiteral("whoami")}, QStringLiteral("JB"));
    // JB was enabled before the pack, so this refusal comes from the unfinished pack alone.
    EXPECT_EQ(jb.exitCode, 1);
    EXPECT_TRUE(jb.err.contains(QStringLiteral("User account is currently disabled."))) << jb.err.toStdString();
    EXPECT_EQ(*users.count(db::Where().eq(QStringLiteral("Enabled"), true)), 0) << "only the administrator's logon finishes the pack";

    // ADM's own account is disabled at this point too, yet the logon must succeed, or nobody could
    // repair the database.
    auto adm = m_cli->run({QStringLiteral("whoami")});
    EXPECT_EQ(adm.exitCode, 0) << adm.err.toStdString();
    // Each flag must be back at its old value: ADM and JB enabled, OFF still disabled.
    EXPECT_EQ(states(), before);
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("JB")).exitCode, 0);
}

// Repeats the whole suite for each database backend that backends() returns.
INSTANTIATE_TEST_SUITE_P(Backends, CliBaseTest, ::testing::ValuesIn(backends()), backendName);
