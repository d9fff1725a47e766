#include "CliFixture.h"

#include "db/TableAccess.h"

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

INSTANTIATE_TEST_SUITE_P(Backends, CliBaseTest, ::testing::ValuesIn(backends()), backendName);
