/*
 * Runs the command-line client as several separate users against a PostgreSQL server, each run
 * being its own CLI call with its own home and environment. Member supplies that isolation; both
 * fixtures build on it, one with the shared test server and a ready project, the other with a
 * server of its own that demands passwords. Control goes from fixture setup, through each member's
 * `setup` call that registers the database, to the work commands. Exit codes, exact output and
 * file contents are then compared. The steps inside a test depend on each other, because later
 * ones use the locks, versions and messages earlier ones left.
 */
#include "CliRunner.h"
#include "TestDb.h"
#include "TestServer.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

// The space, ampersand and single quote are there to need care wherever the password is passed on:
// the SQL below doubles the quote, while environment variables and the password file take it as it
// is.
const QString kPassword = QStringLiteral("Tr0ub4dor&3 x'y");

// A person at a machine of their own: a home, a config home and a private directory inside it,
// sharing no path with anyone. The data location comes from the alias each registers.
class Member
{
public:
    // Only the runner gets the location here. The home starts empty, so a test still has to run
    // `setup` before any command that relies on the registered alias.
    explicit Member(const QString &location)
        : m_cli(location)
    { }
    QString home() const { return m_home.path(); }
    QString file(const QString &name) const { return QDir(home()).filePath(name); }
    // Extra environment for later runs. run() copies it at each call, so a change made here takes
    // effect from the next run.
    QMap<QString, QString> env;

    // Runs the CLI once as the given user. A null user is what the tests pass for `setup`, which
    // comes before the member works under a name.
    CliResult run(const QString &user, const QStringList &args) const
    {
        // Order matters: HOME and XDG_CONFIG_HOME go in after the copy and so replace anything a
        // test put in env under those names. That keeps one member from reading another's
        // configuration.
        QMap<QString, QString> e = env;
        e.insert(QStringLiteral("HOME"), home());
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), file(QStringLiteral(".config")));
        e.insert(QStringLiteral("ORVANE_DATABASE"), QString()); // unset: the alias decides
        // Names the test set itself keep their value; the others get the same null string as
        // ORVANE_DATABASE above. Otherwise a PGPASSWORD or PGHOST in the shell that starts the
        // tests could make a case pass or fail for the wrong reason.
        for (const char *libpq : {"ORVANE_DB_PASSWORD", "PGPASSWORD", "PGSERVICE", "PGSERVICEFILE", "PGPASSFILE", "PGHOST", "PGPORT", "PGDATABASE", "PGUSER"})
            if (!e.contains(QString::fromLatin1(libpq)))
                e.insert(QString::fromLatin1(libpq), QString());
        return m_cli.run(args, user, QStringLiteral(""), e);
    }
    // Returns void because ASSERT_TRUE needs that. A failed open ends only this function; the
    // calling test runs on with the failure recorded. Folders in the name must exist already.
    void write(const QString &name, const QByteArray &bytes, QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner) const
    {
        // A working copy may have been left read-only, and opening it for writing would then fail.
        // For a file that does not exist yet this call simply fails, and its result is ignored.
        QFile::setPermissions(file(name), QFile::ReadOwner | QFile::WriteOwner);
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
        f.write(bytes);
        f.close();
        // The mode is set after closing, so a caller can ask for a read-only file and still have
        // it filled. The default, owner only, also matters for .pgpass: libpq ignores a password
        // file that group or others can read.
        QFile::setPermissions(file(name), mode);
    }
    QByteArray read(const QString &name) const
    {
        QFile f(file(name));
        // The marker makes an absent file differ from an empty one, and a failed comparison shows
        // which it was.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    QTemporaryDir m_home;
    CliRunner m_cli;
};

// Three members on the test server over TCP, a project whose stored files live in the database.
class TeamOnServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ORV_SKIP_UNAVAILABLE(Backend::Postgres);
        m_data = std::make_unique<DataLocation>(Backend::Postgres);
        ASSERT_TRUE(m_data->ok());
        // The premise of the fixture: the members reach the database over TCP. A location that
        // meant a local socket would have no such host, and the tests would prove less than they
        // claim.
        ASSERT_EQ(QUrl(m_data->location()).host(), QStringLiteral("127.0.0.1"));
        // Every member registers the same location from a home of their own. ADM is never added
        // with `users add`, since that user is already able to act once setup has run; AB and CD
        // are added by ADM below.
        for (const QString &user : {QStringLiteral("ADM"), QStringLiteral("AB"), QStringLiteral("CD")}) {
            auto m = std::make_unique<Member>(m_data->location());
            const CliResult r = m->run(QString(), {QStringLiteral("setup"), m_data->location()});
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            // QMap copies its values when it detaches, so they must be copyable. That rules out
            // unique_ptr, hence the change to shared_ptr.
            m_members.insert(user, std::shared_ptr<Member>(std::move(m)));
        }
        ok(QStringLiteral("ADM"), {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("AB"), QStringLiteral("--name"), QStringLiteral("Ann Berg")});
        ok(QStringLiteral("ADM"), {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("CD"), QStringLiteral("--name"), QStringLiteral("Carl Dahl")});
        // With the store in the database no member needs a master folder that others can reach.
        // The leading --yes answers the confirmation, as there is nobody at a terminal to do it.
        ok(QStringLiteral("ADM"),
           {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("add"), QStringLiteral("Site"), QStringLiteral("--store"),
            QStringLiteral("database"), QStringLiteral("--filter"), QStringLiteral("*.html"), QStringLiteral("--vcontrol"),
            QStringLiteral("--logging"), QStringLiteral("comprehensive")});
        // The private folder is made before `use` names it. ADM gets none, which is why ADM's
        // later commands on the project say --project Site.
        for (const QString &user : {QStringLiteral("AB"), QStringLiteral("CD")}) {
            QDir().mkpath(member(user).file(QStringLiteral("work")));
            ok(user, {QStringLiteral("use"), QStringLiteral("Site"), QStringLiteral("--private"), member(user).file(QStringLiteral("work"))});
        }
    }

    // Only ADM, AB and CD are in the map, and only after SetUp got that far. Another name would
    // give a null pointer, which is dereferenced here.
    const Member &member(const QString &user) const { return *m_members.value(user); }
    CliResult run(const QString &user, const QStringList &args) const { return member(user).run(user, args); }
    // Uses EXPECT because a function that returns a value cannot use ASSERT. A failed command is
    // reported with its arguments and error text, and the test goes on with whatever output there
    // was.
    QString ok(const QString &user, const QStringList &args) const
    {
        const CliResult r = run(user, args);
        EXPECT_EQ(r.exitCode, 0) << user.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        return r.out;
    }
    QByteArray work(const QString &user, const QString &name) const { return member(user).read(QStringLiteral("work/") + name); }
    void edit(const QString &user, const QString &name, const QByteArray &bytes) const
    {
        member(user).write(QStringLiteral("work/") + name, bytes);
    }

    std::unique_ptr<DataLocation> m_data;
    QMap<QString, std::shared_ptr<Member>> m_members;
};

TEST_F(TeamOnServer, TwoMembersWithNoSharedPathWorkOnOneProjectInTheDatabase)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    const QString ab = QStringLiteral("AB"), cd = QStringLiteral("CD"), adm = QStringLiteral("ADM");
    // The file moves through two contents: "one" becomes version 1.00 when AB adds it, "two"
    // becomes 1.01 when CD checks it in. Each `get` by the other member shows that the bytes
    // travelled through the database.
    edit(ab, QStringLiteral("index.html"), "<h1>one</h1>\n");
    // No --category is given, so the file lands in the default one that the message names.
    EXPECT_EQ(ok(ab, {QStringLiteral("add"), QStringLiteral("index.html")}),
              QStringLiteral("Added 'index.html' to category 'Miscellaneous'.\n"));

    // CD has nothing of AB's but the server.
    EXPECT_EQ(ok(cd, {QStringLiteral("get"), QStringLiteral("index.html")}), QStringLiteral("Got 'index.html'.\n"));
    EXPECT_EQ(work(cd, QStringLiteral("index.html")), QByteArray("<h1>one</h1>\n"));
    EXPECT_EQ(ok(cd, {QStringLiteral("checkout"), QStringLiteral("index.html")}), QStringLiteral("Checked out 'index.html'.\n"));
    edit(cd, QStringLiteral("index.html"), "<h1>two</h1>\n");
    EXPECT_EQ(ok(cd, {QStringLiteral("checkin"), QStringLiteral("index.html")}), QStringLiteral("Checked in 'index.html' (new version).\n"));
    EXPECT_EQ(ok(ab, {QStringLiteral("get"), QStringLiteral("index.html")}), QStringLiteral("Got 'index.html'.\n"));
    EXPECT_EQ(work(ab, QStringLiteral("index.html")), QByteArray("<h1>two</h1>\n"));

    // AB asks CD, who holds the file again, to check it in; CD answers.
    ok(cd, {QStringLiteral("checkout"), QStringLiteral("index.html")});
    ok(ab, {QStringLiteral("request"), QStringLiteral("index.html")});
    // The request must reach the holder's queue and not the sender's. CD reads it as JSON because
    // the reply needs the message's id.
    const QJsonArray queue = QJsonDocument::fromJson(ok(cd, {QStringLiteral("--json"), QStringLiteral("messages")}).toUtf8()).array();
    // This has to be ASSERT, since at(0) below is out of range on an empty array.
    ASSERT_EQ(queue.size(), 1);
    EXPECT_EQ(queue.at(0).toObject().value(QStringLiteral("sender")).toString(), ab);
    // A negative answer leaves CD holding the file, which the revert and the release that follow
    // depend on.
    ok(cd, {QStringLiteral("reply"), QString::number(queue.at(0).toObject().value(QStringLiteral("id")).toInt()), QStringLiteral("negative")});
    // CD's edit goes away with a revert; the administrator frees the file CD still holds.
    edit(cd, QStringLiteral("index.html"), "<h1>scratch</h1>\n");
    ok(cd, {QStringLiteral("--yes"), QStringLiteral("revert"), QStringLiteral("index.html")});
    // The revert brings back version 1.01, the last one checked in, and not the text CD first got
    // from AB.
    EXPECT_EQ(work(cd, QStringLiteral("index.html")), QByteArray("<h1>two</h1>\n"));
    // Without this release CD would still hold the file. AB's check-out right after shows that the
    // lock is really gone.
    ok(adm, {QStringLiteral("--yes"), QStringLiteral("release"), QStringLiteral("index.html"), QStringLiteral("--project"), QStringLiteral("Site")});
    EXPECT_EQ(ok(ab, {QStringLiteral("checkout"), QStringLiteral("index.html")}), QStringLiteral("Checked out 'index.html'.\n"));

    // The store stays what it was made: moving it is refused, above all while a member holds files.
    QDir().mkpath(member(adm).file(QStringLiteral("master")));
    // The target folder exists and the confirmation is given, so neither can be the cause of the
    // refusal. AB holds index.html at this moment, from the check-out above.
    const CliResult moved = run(adm, {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("edit"), QStringLiteral("Site"),
                                      QStringLiteral("--master"), member(adm).file(QStringLiteral("master"))});
    EXPECT_EQ(moved.exitCode, 1);
    EXPECT_TRUE(moved.err.startsWith(QLatin1String("The store of a project cannot be changed here"))) << moved.err.toStdString();

    // The history, from either side.
    const QString versions = ok(ab, {QStringLiteral("versions"), QStringLiteral("index.html")});
    EXPECT_TRUE(versions.startsWith(QLatin1String("1.00\t"))) << versions.toStdString();
    EXPECT_EQ(ok(cd, {QStringLiteral("cat"), QStringLiteral("index.html"), QStringLiteral("--version"), QStringLiteral("1.00")}),
              QStringLiteral("<h1>one</h1>\n"));
    // Each event is flattened to "user text", for example "CD Checked out file 'index.html'.", so
    // that one string comparison checks both who acted and what was logged.
    QStringList texts;
    for (const auto &v : jsonLines(ok(adm, {QStringLiteral("--json"), QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("Site")})))
        texts << v.toObject().value(QStringLiteral("user")).toString() + QLatin1Char(' ') + v.toObject().value(QStringLiteral("text")).toString();
    // Looks for these four lines anywhere in the log, so further events, such as those of the
    // revert and the release, do not disturb the test.
    for (const QString &event : {QStringLiteral("AB File 'index.html' added to project."), QStringLiteral("CD Checked out file 'index.html'."),
                                 QStringLiteral("CD Checked in file 'index.html' (changed; new version 1.01)."),
                                 QStringLiteral("AB Checked out file 'index.html'.")})
        EXPECT_TRUE(texts.contains(event)) << event.toStdString() << "\n" << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ok(adm, {QStringLiteral("verify")}), QStringLiteral("No faults found.\n"));
}

// A server of our own that asks for passwords (the shared test server trusts its local users):
// superuser "postgres", and "orv" who owns the database "team".
class PasswordServer : public ::testing::Test
{
protected:
    // Runs once for the whole suite, since starting a server is slow. s_up becomes true only at
    // the very end, so a return anywhere before leaves it false and SetUp skips each test.
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        // isEmpty() is also true for a folder that does not exist, so this covers a machine
        // without PostgreSQL.
        if (QDir(QStringLiteral("/usr/lib/postgresql")).isEmpty() || ::geteuid() == 0) // the server will not run as root
            return;
        QFile pw(s_dir->filePath(QStringLiteral("pw")));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(kPassword.toUtf8() + '\n') < 0)
            return;
        // Closing flushes the buffered password to disk, and must come before the server script is
        // given the file to read.
        pw.close();
        s_port = freePort();
        if (s_port <= 0
            || !pgTestServer({QStringLiteral("start"), s_dir->filePath(QStringLiteral("server")), QString::number(s_port), pw.fileName()})) {
            // Marks that there is no server to stop, so TearDownTestSuite leaves it alone.
            s_port = -1;
            return;
        }
        ensureApp();
        // The password is in this process's environment just long enough for open(), then removed
        // again so that nothing later in the test program picks it up.
        qputenv("ORVANE_DB_PASSWORD", kPassword.toUtf8());
        auto db = db::Database::open(QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(s_port));
        qunsetenv("ORVANE_DB_PASSWORD");
        // Here the server is already running. s_port keeps its value so that teardown stops it,
        // although s_up stays false.
        if (!db) {
            ADD_FAILURE() << db.error().text.toStdString();
            return;
        }
        // The role comes first because the database names it as owner. Each statement is sent by
        // itself, as PostgreSQL refuses CREATE DATABASE inside a transaction block. In the SQL
        // literal a single quote is written twice, so x'y is sent as x''y.
        for (const QString &sql : {QStringLiteral("CREATE ROLE orv LOGIN PASSWORD '%1'").arg(QString(kPassword).replace(QLatin1Char('\''), QStringLiteral("''"))),
                                   QStringLiteral("CREATE DATABASE team OWNER orv")})
            if (auto r = (*db)->exec(sql); !r) {
                ADD_FAILURE() << r.error().text.toStdString();
                return;
            }
        s_up = true;
    }
    static void TearDownTestSuite()
    {
        // The server is stopped before its directory is removed, as its data lives in there.
        if (s_port > 0)
            pgTestServer({QStringLiteral("stop"), s_dir->filePath(QStringLiteral("server"))});
        s_dir.reset();
        s_port = -1;
        s_up = false;
    }
    void SetUp() override
    {
        if (!s_up)
            GTEST_SKIP() << "PostgreSQL is not installed here (or runs as root): no server that asks for passwords";
    }
    // The address names the user orv but never a password, so each test has to supply it some
    // other way.
    static QString uri(const QString &rest = QStringLiteral("/team"))
    {
        // The rest goes in last on purpose: a "%20" in it, as in application_name=orvane%20test,
        // would be taken for a place marker by a later arg() call.
        return QStringLiteral("postgresql://orv@127.0.0.1:%1%2").arg(s_port).arg(rest);
    }

    // Static because gtest makes a new fixture object for each test, while the server is shared by
    // the suite.
    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline int s_port = -1;
    static inline bool s_up = false;
};

// Every way a libpq user keeps a password or names a server, and the refusals: each a member of
// their own opening the database by setup, with the files and environment of the case.
TEST_F(PasswordServer, ThePasswordAndServerComeFromWhereLibpqUsersKeepThem)
{
    struct Case
    {
        const char *name;
        QString location;
        QMap<QString, QString> env;
        QMap<QString, QByteArray> files; // in the member's home
        QStringList errorHas; // empty: the setup works
    };
    // The format is host:port:database:user:password, in which a colon inside a field needs a
    // backslash. The present password has none, so the replacement matters only if it changes.
    const QByteArray pgpass = QStringLiteral("127.0.0.1:%1:team:orv:%2\n").arg(s_port).arg(QString(kPassword).replace(QLatin1Char(':'), QStringLiteral("\\:"))).toUtf8();
    // The service gives everything but the password. The cases that use it therefore write .pgpass
    // as well, and pass only if both files are read.
    const QByteArray service = QStringLiteral("[team]\nhost=127.0.0.1\nport=%1\ndbname=team\nuser=orv\n").arg(s_port).toUtf8();
    const QString refused = QStringLiteral("server 127.0.0.1, port %1").arg(s_port);
    // Asked for after the suite's server took its port, so the two differ and a connection to this
    // one is refused.
    const int idle = freePort();
    // Cases with an empty last field must succeed; the others list texts that must all appear in
    // the error. The sslmode=require case has the right password and still fails over SSL, which
    // proves the parameter reached the connection. Its neighbour with sslmode=disable succeeds.
    const QList<Case> cases = {
        {"ORVANE_DB_PASSWORD", uri(), {{QStringLiteral("ORVANE_DB_PASSWORD"), kPassword}}, {}, {}},
        {"PGPASSWORD", uri(), {{QStringLiteral("PGPASSWORD"), kPassword}}, {}, {}},
        {"~/.pgpass", uri(), {}, {{QStringLiteral(".pgpass"), pgpass}}, {}},
        {"a service in the address", QStringLiteral("postgresql:///?service=team"), {}, {{QStringLiteral(".pgpass"), pgpass}, {QStringLiteral(".pg_service.conf"), service}}, {}},
        {"PGSERVICE", QStringLiteral("postgresql:///"), {{QStringLiteral("PGSERVICE"), QStringLiteral("team")}},
         {{QStringLiteral(".pgpass"), pgpass}, {QStringLiteral(".pg_service.conf"), service}}, {}},
        {"sslmode=disable and another parameter", uri(QStringLiteral("/team?sslmode=disable&application_name=orvane%20test")),
         {{QStringLiteral("PGPASSWORD"), kPassword}}, {}, {}},
        {"sslmode=require reaches the connection", uri(QStringLiteral("/team?sslmode=require")), {{QStringLiteral("PGPASSWORD"), kPassword}}, {},
         {refused, QStringLiteral("SSL")}},
        {"no password anywhere", uri(), {}, {}, {refused, QStringLiteral("no password supplied")}},
        {"a wrong password", uri(), {{QStringLiteral("ORVANE_DB_PASSWORD"), QStringLiteral("not-it-9q")}}, {},
         {refused, QStringLiteral("password authentication failed")}},
        {"an unknown parameter", uri(QStringLiteral("/team?colour=blue")), {{QStringLiteral("PGPASSWORD"), kPassword}}, {},
         {QStringLiteral("colour")}},
        {"a parameter the driver cannot carry", uri(QStringLiteral("/team?application_name=a;b")), {}, {},
         {QStringLiteral("application_name=a;b")}},
        {"nobody listening", QStringLiteral("postgresql://orv@127.0.0.1:%1/team").arg(idle), {{QStringLiteral("PGPASSWORD"), kPassword}}, {},
         {QStringLiteral("server 127.0.0.1, port %1").arg(idle), QStringLiteral("Connection refused")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new member for each case, so that no alias, password file or variable of an earlier
        // case can help a later one.
        Member m(c.location);
        m.env = c.env;
        for (auto it = c.files.begin(); it != c.files.end(); ++it)
            m.write(it.key(), it.value());
        const CliResult r = m.run(QString(), {QStringLiteral("setup"), c.location});
        // Success is 0 and a refused connection or address is 1, for every kind of failure in the
        // table.
        EXPECT_EQ(r.exitCode, c.errorHas.isEmpty() ? 0 : 1) << r.err.toStdString();
        for (const QString &part : c.errorHas)
            EXPECT_TRUE(r.err.contains(part)) << part.toStdString() << " in " << r.err.toStdString();
        // Both passwords are looked for in every case, whether it succeeds or not: neither the
        // output nor the saved configuration may show them. If setup left no engine.ini, read()
        // gives its marker, which contains neither.
        for (const QString &secret : {kPassword, QStringLiteral("not-it-9q")}) {
            EXPECT_FALSE(r.err.contains(secret)) << r.err.toStdString();
            EXPECT_FALSE(r.out.contains(secret)) << r.out.toStdString();
            EXPECT_FALSE(m.read(QStringLiteral(".config/orvane/engine.ini")).contains(secret.toUtf8()));
        }
    }
}

// The grants the guide gives the program's own role, after the owner set the database up: with
// them and nothing more, a day's work runs through.
TEST_F(PasswordServer, TheLeastPrivilegedRoleOfTheGuideDoesADaysWork)
{
    const QString appPassword = QStringLiteral("app-pw-77");
    // Runs statements as one role on one database. An ASSERT in here leaves only the lambda, so
    // the test body goes on after a failure.
    const auto sql = [](const QString &user, const QString &password, const QString &database, const QStringList &statements) {
        qputenv("ORVANE_DB_PASSWORD", password.toUtf8());
        auto db = db::Database::open(QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(user).arg(s_port).arg(database));
        qunsetenv("ORVANE_DB_PASSWORD");
        ASSERT_TRUE(db) << db.error().text.toStdString();
        for (const QString &statement : statements) {
            auto r = (*db)->exec(statement);
            ASSERT_TRUE(r) << statement.toStdString() << ": " << r.error().text.toStdString();
        }
    };
    sql(QStringLiteral("postgres"), kPassword, QStringLiteral("postgres"),
        {QStringLiteral("CREATE DATABASE least_team OWNER orv"),
         QStringLiteral("CREATE ROLE orvane_app LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE PASSWORD '%1'").arg(appPassword)});
    const QString ownerUri = QStringLiteral("postgresql://orv@127.0.0.1:%1/least_team").arg(s_port);
    Member owner(ownerUri);
    owner.env.insert(QStringLiteral("ORVANE_DB_PASSWORD"), kPassword);
    // Setup by the owner must come before the grants below: GRANT ON ALL TABLES covers just the
    // tables that exist at that moment. Tables orv creates later are covered by the default
    // privileges.
    const CliResult set = owner.run(QString(), {QStringLiteral("setup"), ownerUri});
    ASSERT_EQ(set.exitCode, 0) << set.err.toStdString();
    // As in the guide.
    sql(QStringLiteral("orv"), kPassword, QStringLiteral("least_team"),
        {QStringLiteral("REVOKE ALL ON DATABASE least_team FROM PUBLIC"), QStringLiteral("GRANT CONNECT ON DATABASE least_team TO orvane_app"),
         QStringLiteral("GRANT USAGE ON SCHEMA public TO orvane_app"),
         QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO orvane_app"),
         QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE orv IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO orvane_app")});

    // With prefer, libpq uses TLS if the server offers it and otherwise connects without, so this
    // works on a server where sslmode=require is refused.
    const QString uri = QStringLiteral("postgresql://orvane_app@127.0.0.1:%1/least_team?sslmode=prefer").arg(s_port);
    // A std::map can hold unique_ptr values, which QMap cannot since it needs to copy them.
    std::map<QString, std::unique_ptr<Member>> members;
    for (const QString &user : {QStringLiteral("ADM"), QStringLiteral("AB")}) {
        auto &m = members[user] = std::make_unique<Member>(uri);
        m->env.insert(QStringLiteral("ORVANE_DB_PASSWORD"), appPassword);
        // The database is already set up, so this only has to register it, and must manage with
        // the row rights granted above.
        const CliResult r = m->run(QString(), {QStringLiteral("setup"), uri});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        QDir().mkpath(m->file(QStringLiteral("work")));
    }
    // Like ok() in the other fixture. Only ADM and AB have an entry; operator[] would add a null
    // one for any other name.
    const auto step = [&](const QString &user, const QStringList &args) {
        const CliResult r = members[user]->run(user, args);
        EXPECT_EQ(r.exitCode, 0) << user.toStdString() << " " << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        return r.out;
    };
    const QString adm = QStringLiteral("ADM"), ab = QStringLiteral("AB");
    step(adm, {QStringLiteral("users"), QStringLiteral("add"), ab, QStringLiteral("--name"), QStringLiteral("Ann Berg")});
    step(adm, {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("add"), QStringLiteral("Site"), QStringLiteral("--store"),
               QStringLiteral("database"), QStringLiteral("--filter"), QStringLiteral("*.txt"), QStringLiteral("--vcontrol")});
    step(adm, {QStringLiteral("categories"), QStringLiteral("add"), QStringLiteral("Docs"), QStringLiteral("--project"), QStringLiteral("Site")});
    for (const QString &user : {adm, ab})
        step(user, {QStringLiteral("use"), QStringLiteral("Site"), QStringLiteral("--private"), members[user]->file(QStringLiteral("work"))});
    members[adm]->write(QStringLiteral("work/a.txt"), "one\n");
    step(adm, {QStringLiteral("add"), QStringLiteral("a.txt"), QStringLiteral("--category"), QStringLiteral("Docs")});
    // AB has no copy yet; sync fetches a.txt so that the check-out starts from the current
    // version.
    step(ab, {QStringLiteral("sync")});
    step(ab, {QStringLiteral("checkout"), QStringLiteral("a.txt")});
    // Sent while AB holds the file, as a request goes to its holder. Together with the free text
    // below it gives AB's `messages` something to read.
    step(adm, {QStringLiteral("request"), QStringLiteral("a.txt")});
    step(adm, {QStringLiteral("send"), ab, QStringLiteral("--text"), QStringLiteral("please")});
    members[ab]->write(QStringLiteral("work/a.txt"), "two\n");
    step(ab, {QStringLiteral("checkin"), QStringLiteral("a.txt")});
    step(adm, {QStringLiteral("get"), QStringLiteral("a.txt")});
    EXPECT_EQ(members[adm]->read(QStringLiteral("work/a.txt")), QByteArray("two\n"));
    // Runs after AB's check-in, when there is a later version to go back from.
    step(adm, {QStringLiteral("--yes"), QStringLiteral("revert-to"), QStringLiteral("a.txt"), QStringLiteral("1.00")});
    step(ab, {QStringLiteral("messages")});
    step(adm, {QStringLiteral("events")});
    // Verified while the project still holds a file with several versions; the removals come last
    // because everything above needs them.
    EXPECT_EQ(step(adm, {QStringLiteral("verify")}), QStringLiteral("No faults found.\n"));
    step(adm, {QStringLiteral("--yes"), QStringLiteral("remove"), QStringLiteral("a.txt")});
    step(adm, {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("delete"), QStringLiteral("Site")});
}

} // namespace
