#include "TestDb.h"

#include "ScriptedInteraction.h"
#include "admin/PasswordDigest.h"
#include "db/EngineConfig.h"
#include "db/Setup.h"
#include "db/TableAccess.h"

#include <QElapsedTimer>
#include <QFile>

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
    EXPECT_TRUE(admin::checkPassword(EngineConfig::supportPassword(), kopa.Password1, kopa.Password2));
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
    EXPECT_FALSE(packDatabase(m_session->db(), QStringLiteral("ADM"), ui));
    EXPECT_EQ(ui.boxes(), QStringList{QStringLiteral("All users must log off before\nproceeding with re-index.\n\nUser 'JB' is still logged on.")});
    EXPECT_EQ(*users().count(Where().eq(QStringLiteral("Enabled"), true)), 2);
}

TEST_P(SetupTest, PackByTheOnlyLoggedOnUserRunsAndEnablesEveryAccount)
{
    flagLoggedOn(QStringLiteral("ADM"), true);
    UserRow jb;
    jb.UserInits = QStringLiteral("JB");
    jb.Enabled = false;
    ASSERT_TRUE(users().insert(jb));
    ScriptedInteraction ui;
    auto packed = packDatabase(m_session->db(), QStringLiteral("ADM"), ui);
    ASSERT_TRUE(packed) << packed.error().text.toStdString();
    EXPECT_EQ(ui.boxes(), QStringList{QStringLiteral("Orvane database packed\nsuccessfully.")});
    EXPECT_EQ(*users().count(Where().eq(QStringLiteral("Enabled"), false)), 0);
    EXPECT_EQ(*users().count(), 3);
    EXPECT_EQ(ui.progressSteps.last(), (QPair<qint64, qint64>{0, 0}));
}

TEST_P(SetupTest, FailedPackStillEnablesEveryAccount)
{
    // A damaged table the builder cannot re-index: its indexed columns are gone.
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("DROP TABLE \"PRIMARY\"")));
    ASSERT_TRUE(m_session->db().exec(QStringLiteral("CREATE TABLE \"PRIMARY\" (\"Other\" INTEGER)")));
    ScriptedInteraction ui;
    EXPECT_FALSE(packDatabase(m_session->db(), QStringLiteral("ADM"), ui));
    EXPECT_TRUE(ui.has(ScriptedInteraction::Kind::Error, QStringLiteral("Failed to pack database.")));
    EXPECT_EQ(*users().count(Where().eq(QStringLiteral("Enabled"), false)), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, SetupTest, ::testing::ValuesIn(test::backends()), test::backendName);

TEST_F(SetupDirTest, BadDirectoriesAreRefusedWithTheSystemText)
{
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case { QString entry; QString expected; };
    const QString prefix = QStringLiteral("The alias directory specified is invalid.\n\nThe system returned this error while\ntrying to read/write to it:\n\n>> ");
    const QList<Case> cases = {
        {QString(), QStringLiteral("You have not specified an alias directory.\n\nThis should point to the shared directory\nwhere the datafiles are stored.")},
        {QStringLiteral("   "), QStringLiteral("You have not specified an alias directory.\n\nThis should point to the shared directory\nwhere the datafiles are stored.")},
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
    struct Case { QString suffix; QString stored; };
    for (const Case &c : {Case{QStringLiteral("/"), QString()}, Case{QStringLiteral("//"), QStringLiteral("/")}, Case{QStringLiteral("  "), QString()}}) {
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
