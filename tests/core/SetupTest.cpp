#include "TestDb.h"

#include "ScriptedInteraction.h"
#include "db/PasswordDigest.h"
#include "app/UserSettings.h"
#include "db/BuildTables.h"
#include "db/EngineConfig.h"
#include "db/Pack.h"
#include "db/Setup.h"
#include "db/TableAccess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

using namespace orv;
using namespace orv::db;

namespace {

class SetupTest : public test::DbTest
{
protected:
    Table<UserRow> users() { return Table<UserRow>(m_session->db()); }
    void flagLoggedOn(const QString &inits, bool on)
    {
        ASSERT_TRUE(users().updateWhere(Where().eq(QStringLiteral("UserInits"), inits), {{QStringLiteral("LoggedOn"), on}}));
    }
    void addAccount(const QString &inits, bool enabled)
    {
        UserRow u;
        u.UserInits = inits;
        u.Enabled = enabled;
        ASSERT_TRUE(users().insert(u));
    }
    void expectNothingToFinish()
    {
        auto pending = finishInterruptedPack(m_session->db());
        ASSERT_TRUE(pending) << pending.error().text.toStdString();
        EXPECT_FALSE(*pending);
    }
    QMap<QString, bool> enabledStates()
    {
        QMap<QString, bool> out;
        const auto all = users().rows();
        for (const UserRow &u : *all)
            out.insert(u.UserInits, u.Enabled);
        return out;
    }
};

// Setup outside a database: a scratch directory and config home of its own.
class SetupDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        qunsetenv("ORVANE_DATABASE");
    }
    QTemporaryDir m_config;
    QTemporaryDir m_dir;
};

} // namespace

TEST_P(SetupTest, NewDatabaseHasTheTwoDefaultAccounts)
{
    auto all = users().rows();
    ASSERT_EQ(all->size(), 2);
    const UserRow &adm = all->at(0);
    const UserRow &kopa = all->at(1);
    EXPECT_EQ(adm.UserInits, QStringLiteral("ADM"));
    EXPECT_EQ(adm.Fullname, QStringLiteral("Administrator"));
    EXPECT_EQ(adm.Password1, 0);
    EXPECT_EQ(kopa.UserInits, QStringLiteral("KOPA"));
    EXPECT_EQ(kopa.Fullname, QStringLiteral("Tolvar Software Support"));
    EXPECT_TRUE(db::checkPassword(EngineConfig::supportPassword(), kopa.Password1, kopa.Password2));
    for (const UserRow &u : *all) {
        EXPECT_TRUE(u.MsgsEnabled && u.AutoRefresh && u.MakeReadOnly && u.Enabled);
        EXPECT_FALSE(u.AutoJump || u.LoggedOn || u.Refresh);
        EXPECT_EQ(QStringList({u.Colour1, u.Colour2, u.Colour3, u.Colour4}),
                  QStringList({QStringLiteral("008000"), QStringLiteral("00FFFF"), QStringLiteral("0000FF"), QStringLiteral("FF8000")}));
        EXPECT_EQ(u.BackupComp, 9);
        EXPECT_EQ(u.ContactSystem, 1);
    }
}

TEST_P(SetupTest, SecondSetupOnlyRegistersTheAlias)
{
    auto again = setupAlias(m_data->location());
    ASSERT_TRUE(again) << again.error().text.toStdString();
    EXPECT_EQ(*again, QStringLiteral("Successfully setup Orvane alias.\n\nConnected to database engine."));
    EXPECT_EQ(*users().count(), 2);
    EXPECT_EQ(EngineConfig::aliasLocation(), m_data->location());
}

TEST_P(SetupTest, PackRefusesWhileAnotherUserIsLoggedOnAndChangesNothing)
{
    UserRow jb;
    jb.UserInits = QStringLiteral("JB");
    jb.Fullname = QStringLiteral("Jo Bloggs");
    jb.LoggedOn = true;
    jb.Enabled = false;
    ASSERT_TRUE(users().insert(jb));
    ScriptedInteraction ui;
    EXPECT_FALSE(packDatabase(m_session->db(), QStringLiteral("ADM"), QString(), ui));
    EXPECT_EQ(ui.boxes(),
              QStringList {QStringLiteral("All users must log off before\nproceeding with re-index.\n\nUser 'JB' is still logged on.")});
    EXPECT_EQ(*users().count(Where().eq(QStringLiteral("Enabled"), true)), 2);
}

TEST_P(SetupTest, PackByTheOnlyLoggedOnUserRunsAndKeepsEachAccountsEnabledState)
{
    flagLoggedOn(QStringLiteral("ADM"), true);
    addAccount(QStringLiteral("JB"), false);
    addAccount(QStringLiteral("SUE"), true);
    const auto before = enabledStates();
    ScriptedInteraction ui;
    auto packed = packDatabase(m_session->db(), QStringLiteral("ADM"), QString(), ui);
    ASSERT_TRUE(packed) << packed.error().text.toStdString();
    EXPECT_EQ(ui.boxes(), QStringList {QStringLiteral("Orvane database packed\nsuccessfully.")});
    EXPECT_EQ(enabledStates(), before); // the account the administrator disabled stays disabled
    EXPECT_EQ(ui.progressSteps.last(), (QPair<qint64, qint64> {0, 0}));
    expectNothingToFinish(); // nothing left for the next logon
}

TEST_P(SetupTest, FailedPackStillGivesBackEachAccountsEnabledState)
{
    addAccount(QStringLiteral("JB"), false);
    const auto before = enabledStates();
    // A damaged table the builder cannot re-index: its indexed columns are gone.
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("DROP TABLE \"PRIMARY\"")));
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("CREATE TABLE \"PRIMARY\" (\"Other\" INTEGER)")));
    ScriptedInteraction ui;
    EXPECT_FALSE(packDatabase(m_session->db(), QStringLiteral("ADM"), QString(), ui));
    EXPECT_TRUE(ui.has(ScriptedInteraction::Kind::Error, QStringLiteral("Failed to pack database.")));
    EXPECT_EQ(enabledStates(), before);
}

TEST_P(SetupTest, PackIsRefusedToOtherUsersAndWhileAnotherCopyRuns)
{
    addAccount(QStringLiteral("JB"), true);
    addAccount(QStringLiteral("OFF"), false);
    auto jb = openSession(QStringLiteral("JB"));
    ASSERT_TRUE(jb);
    auto jbCopy = jb->registry(); // a command-line copy: a session, no LoggedOn flag
    ASSERT_TRUE(jbCopy);
    auto own = m_session->registry();
    ASSERT_TRUE(own);
    const auto before = enabledStates();
    struct Case
    {
        const char *name;
        QString packer;
        QString ownSession;
        QString refusal;
    };
    const QList<Case> cases = {
        {"an ordinary user", QStringLiteral("JB"), (*jbCopy)->id(), packAdministratorOnlyText()},
        {"another copy has a session", QStringLiteral("ADM"), (*own)->id(), packRefusedText(QStringLiteral("JB"))},
    };
    for (const auto &c : cases) {
        ScriptedInteraction ui;
        auto r = packDatabase(m_session->db(), c.packer, c.ownSession, ui);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(ui.boxes(), QStringList {c.refusal}) << c.name;
        EXPECT_EQ(enabledStates(), before) << c.name;
        expectNothingToFinish();
    }
    jb.reset(); // that copy ends: the pack runs
    ScriptedInteraction ui;
    EXPECT_TRUE(packDatabase(m_session->db(), QStringLiteral("ADM"), (*own)->id(), ui));
    EXPECT_EQ(enabledStates(), before);
}

// The index the master list reads from is made when a copy opens a database made without it; the
// tables and their rows stay as they were, and the check of the tables finds nothing missing.
TEST_P(SetupTest, AReadIndexMissingFromADatabaseIsMadeWhenACopyOpensIt)
{
    db::FileRow f;
    f.Filename = QStringLiteral("a.c");
    f.Status = 1;
    ASSERT_TRUE(db::Table<db::FileRow>(db()).insert(f));
    ASSERT_TRUE(db().exec(QStringLiteral("DROP INDEX \"PRIMARY_Listing\"")));
    auto faults = db::checkTables(db());
    ASSERT_TRUE(faults);
    EXPECT_EQ(*faults, QStringList {QStringLiteral("Database: the table PRIMARY has no index PRIMARY_Listing.")});

    auto other = openSession();
    ASSERT_TRUE(other);
    faults = db::checkTables(db());
    ASSERT_TRUE(faults);
    EXPECT_TRUE(faults->isEmpty()) << faults->join(QLatin1Char('|')).toStdString();
    auto rows = db::Table<db::FileRow>(other->db()).rows();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 1);
    EXPECT_EQ(rows->first().Filename, QStringLiteral("a.c"));
}

INSTANTIATE_TEST_SUITE_P(Backends, SetupTest, ::testing::ValuesIn(test::backends()), test::backendName);

TEST_F(SetupDirTest, BadDirectoriesAreRefusedWithTheSystemText)
{
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case
    {
        QString entry;
        QString expected;
    };
    const QString prefix = QStringLiteral(
        "The alias directory specified is invalid.\n\nThe system returned this error while\ntrying to read/write to it:\n\n>> ");
    const QList<Case> cases = {
        {QString(),
         QStringLiteral(
             "You have not specified an alias directory.\n\nThis should point to the shared directory\nwhere the datafiles are stored.")},
        {QStringLiteral("   "),
         QStringLiteral(
             "You have not specified an alias directory.\n\nThis should point to the shared directory\nwhere the datafiles are stored.")},
        {m_dir.filePath(QStringLiteral("missing")), prefix + QStringLiteral("No such file or directory.")},
        {plain.fileName(), prefix + QStringLiteral("Not a directory.")},
    };
    for (const auto &c : cases) {
        auto r = setupAlias(c.entry);
        ASSERT_FALSE(r) << c.entry.toStdString();
        EXPECT_EQ(r.error().text, c.expected) << c.entry.toStdString();
    }
    EXPECT_FALSE(EngineConfig::hasAlias());
}

TEST_F(SetupDirTest, ADirectoryEnteredWithATrailingSeparatorIsStoredWithoutIt)
{
    struct Case
    {
        QString suffix;
        QString stored;
    };
    for (const Case &c : {Case {QStringLiteral("/"), QString()}, Case {QStringLiteral("//"), QStringLiteral("/")},
                          Case {QStringLiteral("  "), QString()}}) {
        ASSERT_TRUE(setupAlias(QStringLiteral(" ") + m_dir.path() + c.suffix));
        EXPECT_EQ(EngineConfig::aliasLocation(), m_dir.path() + c.stored);
    }
    EXPECT_FALSE(QFile::exists(m_dir.filePath(QStringLiteral("orvane.$$$"))));
}

TEST_F(SetupDirTest, AFileThatIsNoDatabaseIsNamedAndLeftAlone)
{
    const QByteArray junk("this is not a database, just text that happens to sit here\n");
    QFile f(m_dir.filePath(sqliteFileName()));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(junk);
    f.close();
    auto r = setupAlias(m_dir.path());
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.contains(f.fileName())) << r.error().text.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
    EXPECT_FALSE(EngineConfig::hasAlias());
    auto s = Session::open(m_dir.path());
    EXPECT_FALSE(s);
}

TEST_F(SetupDirTest, OpeningWithoutADatabaseSaysHowToSetOneUp)
{
    auto s = Session::open(m_dir.path());
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().text.contains(QStringLiteral("setup")));
    EXPECT_FALSE(QFile::exists(m_dir.filePath(sqliteFileName())));
    EXPECT_FALSE(Session::open(QString())); // no alias at all
}

TEST_F(SetupDirTest, AnUnreachableServerFailsWithinSeconds)
{
    QElapsedTimer t;
    t.start();
    auto s = Session::open(QStringLiteral("postgresql://nobody@127.0.0.1:1/orvane"));
    ASSERT_FALSE(s);
    EXPECT_TRUE(s.error().text.contains(QStringLiteral("127.0.0.1"))) << s.error().text.toStdString();
    EXPECT_LT(t.elapsed(), 15000);
}

TEST(DataLocation, PasswordsAreMaskedInEveryShownAddress)
{
    struct Case
    {
        QString location;
        QString shown;
    };
    const QList<Case> cases = {
        {QStringLiteral("postgresql://orv:s3cret@db.example:5433/team"), QStringLiteral("postgresql://orv:*****@db.example:5433/team")},
        {QStringLiteral("postgres://orv:s3cret@db.example/team?sslmode=require"),
         QStringLiteral("postgres://orv:*****@db.example/team?sslmode=require")},
        {QStringLiteral("postgresql://orv@db.example/team?password=s3cret"),
         QStringLiteral("postgresql://orv@db.example/team?password=*****")},
        {QStringLiteral("postgresql://orv:s3cret@/team"), QStringLiteral("postgresql://orv:*****@/team")}, // no host: does not parse
        {QStringLiteral("postgresql://orv:s3 cr%et@db example/team"), QStringLiteral("postgresql://orv:*****@db example/team")},
        {QStringLiteral("postgresql://orv@db.example/team"), QStringLiteral("postgresql://orv@db.example/team")},
        {QStringLiteral("/srv/orvane:data@x"), QStringLiteral("/srv/orvane:data@x")}, // a directory is shown as it is
    };
    for (const auto &c : cases)
        EXPECT_EQ(maskedLocation(c.location), c.shown) << c.location.toStdString();

    for (const QString &bad :
         {QStringLiteral("postgresql://orv:s3cret@/team"), QStringLiteral("postgresql://orv:s3 cr%et@db example/team")}) {
        auto parsed = parseLocation(bad);
        ASSERT_FALSE(parsed);
        EXPECT_FALSE(parsed.error().text.contains(QStringLiteral("s3"))) << parsed.error().text.toStdString();
        EXPECT_TRUE(parsed.error().text.contains(QStringLiteral("*****"))) << parsed.error().text.toStdString();
    }
    EXPECT_EQ(locationWithoutPassword(QStringLiteral("postgresql://orv:s3cret@db.example:5433/team?password=x&sslmode=require")),
              QStringLiteral("postgresql://orv@db.example:5433/team?sslmode=require"));
}

// A server address is read as libpq reads it, and its parameters reach the connection quoted.
TEST(DataLocation, ServerAddressesPassTheirParametersToTheConnection)
{
    for (const char *libpq : {"PGSERVICE", "PGDATABASE", "PGHOST", "PGPORT", "ORVANE_DB_PASSWORD"})
        qunsetenv(libpq);
    struct Case
    {
        const char *name;
        QString location;
        QString host;
        int port;
        QString database;
        QString options;
        QString server; // as errors name it
        QString password;
    };
    const QList<Case> cases = {
        {"host, port and parameters", QStringLiteral("postgresql://orv@db:5433/team?sslmode=require&application_name=a%20b"),
         QStringLiteral("db"), 5433, QStringLiteral("team"), QStringLiteral("sslmode='require';application_name='a b';connect_timeout=5"),
         QStringLiteral("server db, port 5433"), QString()},
        {"defaults", QStringLiteral("postgresql://db"), QStringLiteral("db"), -1, QStringLiteral("orvane"),
         QStringLiteral("connect_timeout=5"), QStringLiteral("server db, port 5432"), QString()},
        {"a service", QStringLiteral("postgresql:///?service=team"), QString(), -1, QString(),
         QStringLiteral("service='team';connect_timeout=5"), QStringLiteral("service team"), QString()},
        {"the local socket", QStringLiteral("postgresql:///team"), QString(), -1, QStringLiteral("team"), QStringLiteral("connect_timeout=5"),
         QStringLiteral("server on the local socket"), QString()},
        {"a socket directory as parameter", QStringLiteral("postgresql:///team?host=/run/postgresql&port=5499"), QString(), -1,
         QStringLiteral("team"), QStringLiteral("host='/run/postgresql';port='5499';connect_timeout=5"),
         QStringLiteral("server /run/postgresql, port 5499"), QString()},
        {"a timeout of its own", QStringLiteral("postgres://db/x?connect_timeout=12"), QStringLiteral("db"), -1, QStringLiteral("x"),
         QStringLiteral("connect_timeout=12"), QStringLiteral("server db, port 5432"), QString()},
        {"quotes and backslashes", QStringLiteral("postgresql://db/x?sslrootcert=/a%20b/it's%5C.crt"), QStringLiteral("db"), -1,
         QStringLiteral("x"), QStringLiteral("sslrootcert='/a b/it\\'s\\\\.crt';connect_timeout=5"), QStringLiteral("server db, port 5432"),
         QString()},
        {"a password item is no parameter", QStringLiteral("postgresql://db/x?password=pw1"), QStringLiteral("db"), -1, QStringLiteral("x"),
         QStringLiteral("connect_timeout=5"), QStringLiteral("server db, port 5432"), QStringLiteral("pw1")},
        {"a value cannot add a parameter", QStringLiteral("postgresql://db/x?sslmode=disable%20password=pw"), QStringLiteral("db"), -1,
         QStringLiteral("x"), QStringLiteral("sslmode='disable password=pw';connect_timeout=5"), QStringLiteral("server db, port 5432"),
         QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto spec = parseLocation(c.location);
        ASSERT_TRUE(spec) << spec.error().text.toStdString();
        EXPECT_EQ(spec->backend, Backend::Postgres);
        EXPECT_EQ(spec->host, c.host);
        EXPECT_EQ(spec->port, c.port);
        EXPECT_EQ(spec->databaseName, c.database);
        EXPECT_EQ(spec->options, c.options);
        EXPECT_EQ(spec->serverName(), c.server);
        EXPECT_EQ(spec->password, c.password);
    }
    // What the driver would split, or a key that is no keyword, is refused.
    EXPECT_FALSE(parseLocation(QStringLiteral("postgresql://db/x?application_name=a;b")));
    EXPECT_FALSE(parseLocation(QStringLiteral("postgresql://db/x?Bad-Key=1")));
}

TEST_P(SetupTest, TheStoredAliasHoldsNoPasswordAndTheSettingsFilesAreTheOwnersAlone)
{
    QString entry = m_data->location();
    if (GetParam() == test::Backend::Postgres) {
        QUrl url(entry);
        url.setPassword(QStringLiteral("s3cret-pw")); // the test server trusts its local users
        entry = url.toString();
    }
    auto r = setupAlias(entry);
    ASSERT_TRUE(r) << r.error().text.toStdString();
    QFile ini(EngineConfig::filePath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    EXPECT_FALSE(stored.contains("s3cret-pw")) << stored.toStdString();
    EXPECT_EQ(EngineConfig::aliasLocation(), m_data->location());
    EXPECT_EQ(r->contains(QStringLiteral("password is not stored")), GetParam() == test::Backend::Postgres);

    {
        auto settings = app::openUserSettings();
        settings->setValue(QStringLiteral("Window/Left"), 10);
    }
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    for (const QString &file : {EngineConfig::filePath(), app::userSettingsPath()}) {
        EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly) << file.toStdString();
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
}
