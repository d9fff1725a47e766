#include "CliFixture.h"

#include "db/TableAccess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace orv;
using namespace orv::test;

namespace {

class CliBaseTest : public CliFixture
{
protected:
    void SetUp() override
    {
        CliFixture::SetUp();
        if (stopped())
            return;
        ASSERT_EQ(m_setup.out.trimmed(), QStringLiteral("Successfully setup Orvane alias and\nbuilt default datafiles.\n\nConnected to database engine."));
    }
};

} // namespace

TEST_P(CliBaseTest, SetupOfAnExistingDatabaseOnlyRegisters)
{
    auto r = m_cli->run({QStringLiteral("setup"), m_data->location()}, QString(), QString());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Successfully setup Orvane alias.\n\nConnected to database engine."));
}

TEST_P(CliBaseTest, LogonRefusalsAndUsage)
{
    struct Case { QStringList args; QString user; QString password; int exit; QString text; };
    const QList<Case> cases = {
        {{QStringLiteral("whoami")}, QStringLiteral("adm"), QStringLiteral(""), 0, QStringLiteral("ADM\tAdministrator")},
        {{QStringLiteral("whoami")}, QStringLiteral("ADM"), QStringLiteral("wrong"), 1, QStringLiteral("Invalid password - access denied.")},
        {{QStringLiteral("whoami")}, QStringLiteral("NOBO"), QStringLiteral(""), 1, QStringLiteral("Unknown user - access denied.")},
        {{QStringLiteral("whoami")}, QStringLiteral("KOPA"), QStringLiteral("kopa2support"), 1, QStringLiteral("Unknown user - access denied.")},
        {{QStringLiteral("whoami")}, QString(), QStringLiteral(""), 2, QStringLiteral("No user given: use --user INITS or set ORVANE_USER.")},
        {{QStringLiteral("--user"), QStringLiteral("adm"), QStringLiteral("whoami")}, QString(), QStringLiteral(""), 0, QStringLiteral("ADM\tAdministrator")},
        {{QStringLiteral("frobnicate")}, QStringLiteral("ADM"), QStringLiteral(""), 2, QStringLiteral("Unknown command 'frobnicate'.")},
        {{QStringLiteral("events"), QStringLiteral("--bogus")}, QStringLiteral("ADM"), QStringLiteral(""), 2, QStringLiteral("usage: orvane-cli events [--project NAME] [--json]")},
        {{QStringLiteral("events"), QStringLiteral("--project"), QStringLiteral("Nope")}, QStringLiteral("ADM"), QStringLiteral(""), 1,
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
    struct Case { QStringList args; int exit; QString text; };
    const QList<Case> cases = {
        {{QStringLiteral("setup"), withPassword}, 2, QStringLiteral("never given in an argument")},
        {{QStringLiteral("--database"), withPassword, QStringLiteral("whoami")}, 2, QStringLiteral("never given in an argument")},
        {{QStringLiteral("--database=postgresql://orv:%1@/team").arg(secret), QStringLiteral("whoami")}, 2, QStringLiteral("never given in an argument")},
    };
    for (const auto &c : cases) {
        auto r = m_cli->run(c.args);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(c.text)) << r.err.toStdString();
        EXPECT_FALSE(QString(r.out + r.err).contains(secret)) << r.err.toStdString();
    }
    // From the environment: an address that does not parse is echoed masked.
    auto bad = m_cli->run({QStringLiteral("whoami")}, QStringLiteral("ADM"), QStringLiteral(""),
                          {{QStringLiteral("ORVANE_DATABASE"), QStringLiteral("postgresql://orv:%1@/team").arg(secret)}});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("postgresql://orv:*****@/team"))) << bad.err.toStdString();
    EXPECT_FALSE(bad.err.contains(secret)) << bad.err.toStdString();
    QFile ini(QDir(m_cli->configHome()).filePath(QStringLiteral("orvane/engine.ini")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ini.readAll().contains(secret.toUtf8()));
    EXPECT_EQ(ini.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
}

TEST_P(CliBaseTest, EventsAreListedInKeyOrderAsJson)
{
    {
        auto s = Session::open(m_data->location());
        ASSERT_TRUE(s);
        ASSERT_TRUE((*s)->begin(QStringLiteral("ADM")));
        (*s)->setTablesOpen(true);
        for (const char *t : {"first 'quoted' %s", "second \\ back"})
            ASSERT_TRUE((*s)->logEvent(QString::fromLatin1(t), true));
    }
    auto r = m_cli->run({QStringLiteral("--json"), QStringLiteral("events")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("first 'quoted' %s"));
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("second \\ back"));
    EXPECT_EQ(rows.at(1).toObject().value(QStringLiteral("user")).toString(), QStringLiteral("ADM"));
}

TEST_P(CliBaseTest, PackRunsForTheLoggedOnUser)
{
    auto r = m_cli->run({QStringLiteral("pack")});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("Orvane database packed\nsuccessfully."));
}

TEST_P(CliBaseTest, TwoProcessesShowTheLockRulesAndAKilledHolderLosesItsLock)
{
    const QMap<QString, QString> fast{{QStringLiteral("ORVANE_LOCK_TIMEOUT"), QStringLiteral("2")}};
    std::unique_ptr<QProcess> holder(m_cli->start({QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM"),
                                                   QStringLiteral("--seconds"), QStringLiteral("60")},
                                                  QStringLiteral("ADM"), fast));
    ASSERT_TRUE(holder->waitForReadyRead(30000));
    ASSERT_TRUE(QString::fromUtf8(holder->readAllStandardOutput()).startsWith(QStringLiteral("Locked USERS ADM.")));

    QElapsedTimer t;
    t.start();
    auto refused = m_cli->run({QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM")}, QStringLiteral("ADM"), QStringLiteral(""), fast);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("held by user 'ADM'"))) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("process %1").arg(holder->processId()))) << refused.err.toStdString();
    EXPECT_LT(t.elapsed(), 10000); // refused at once, not after a wait

    holder->kill();
    holder->waitForFinished();
    QThread::msleep(3000); // past the lock timeout: the dead copy no longer beats
    auto taken = m_cli->run({QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM")}, QStringLiteral("ADM"), QStringLiteral(""), fast);
    EXPECT_EQ(taken.exitCode, 0) << taken.err.toStdString();
}

TEST_P(CliBaseTest, PackAndHoldLockAreForTheAdministratorOnly)
{
    ASSERT_EQ(m_cli->run({QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("JB"), QStringLiteral("--name"), QStringLiteral("Jo")}).exitCode, 0);
    struct Case { QStringList args; QString user; int exit; QString text; };
    const QList<Case> cases = {
        {{QStringLiteral("pack")}, QStringLiteral("JB"), 1, QStringLiteral("Only the administrator can\npack the database.")},
        {{QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM"), QStringLiteral("--seconds"), QStringLiteral("30")}, QStringLiteral("JB"), 1,
         QStringLiteral("Only the administrator can hold a row lock.")},
        {{QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("JB")}, QStringLiteral("ADM"), 0, QStringLiteral("Locked USERS JB.")},
    };
    for (const auto &c : cases) {
        QElapsedTimer t;
        t.start();
        auto r = m_cli->run(c.args, c.user);
        EXPECT_EQ(r.exitCode, c.exit) << c.args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        EXPECT_TRUE((c.exit == 0 ? r.out : r.err).contains(c.text)) << r.err.toStdString();
        EXPECT_LT(t.elapsed(), 20000); // refused, not held
    }
    auto users = m_cli->run({QStringLiteral("--json"), QStringLiteral("users"), QStringLiteral("list")});
    EXPECT_FALSE(users.out.contains(QStringLiteral("\"enabled\": false"))) << users.out.toStdString();
}

TEST_P(CliBaseTest, PackWaitsForEveryOtherRunningCopy)
{
    // A command-line copy sets no LoggedOn flag; its session shows that it runs.
    std::unique_ptr<QProcess> other(m_cli->start({QStringLiteral("hold-lock"), QStringLiteral("EVENTS"), QStringLiteral("1"),
                                                  QStringLiteral("--seconds"), QStringLiteral("60")}));
    ASSERT_TRUE(other->waitForReadyRead(30000));
    auto refused = m_cli->run({QStringLiteral("pack")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("User 'ADM' is still logged on."))) << refused.err.toStdString();
    other->kill();
    other->waitForFinished();
}

TEST_P(CliBaseTest, APackKilledPartWayIsFinishedAtTheAdministratorsNextLogon)
{
    for (const char *inits : {"JB", "OFF"})
        ASSERT_EQ(m_cli->run({QStringLiteral("users"), QStringLiteral("add"), QString::fromLatin1(inits), QStringLiteral("--name"), QStringLiteral("Someone")}).exitCode, 0);
    ASSERT_EQ(m_cli->run({QStringLiteral("users"), QStringLiteral("edit"), QStringLiteral("OFF"), QStringLiteral("--enabled"), QStringLiteral("no")}).exitCode, 0);
    auto db = db::Database::open(m_data->location());
    ASSERT_TRUE(db);
    db::Table<db::UserRow> users(**db);
    auto states = [&users] {
        QMap<QString, bool> out;
        const auto all = users.rows();
        for (const auto &u : *all)
            out.insert(u.UserInits, u.Enabled);
        return out;
    };
    const auto before = states();
    ASSERT_EQ(before.value(QStringLiteral("OFF")), false);

    std::unique_ptr<QProcess> pack(m_cli->start({QStringLiteral("pack")}, QStringLiteral("ADM"), {{QStringLiteral("ORVANE_TEST_PACK_PAUSE"), QStringLiteral("60")}}));
    QElapsedTimer t;
    t.start();
    while (*users.count(db::Where().eq(QStringLiteral("Enabled"), true)) > 0 && t.elapsed() < 30000)
        QThread::msleep(50);
    ASSERT_EQ(*users.count(db::Where().eq(QStringLiteral("Enabled"), true)), 0) << "the pack did not disable the accounts";
    pack->kill(); // between its two updates
    pack->waitForFinished();

    auto jb = m_cli->run({QStringLiteral("whoami")}, QStringLiteral("JB"));
    EXPECT_EQ(jb.exitCode, 1);
    EXPECT_TRUE(jb.err.contains(QStringLiteral("User account is currently disabled."))) << jb.err.toStdString();
    EXPECT_EQ(*users.count(db::Where().eq(QStringLiteral("Enabled"), true)), 0) << "only the administrator's logon finishes the pack";

    auto adm = m_cli->run({QStringLiteral("whoami")});
    EXPECT_EQ(adm.exitCode, 0) << adm.err.toStdString();
    EXPECT_EQ(states(), before);
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("JB")).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, CliBaseTest, ::testing::ValuesIn(backends()), backendName);
