#include "FlowCliFixture.h"
#include "db/RowLocks.h"
#include "db/TableAccess.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

class FlowCliRace : public FlowCliTest
{
protected:
    static QByteArray text(qint64 size, quint32 seed)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator gen(seed);
        for (char &c : bytes)
            c = char('a' + gen.bounded(26));
        return bytes;
    }
    void addAndShare(const QString &name, const QByteArray &bytes)
    {
        write(priv(kAdm, name), bytes);
        const CliResult added = run(kAdm, {QStringLiteral("add"), name});
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
        const CliResult got = run(kAb, {QStringLiteral("get"), name});
        ASSERT_EQ(got.exitCode, 0) << got.err.toStdString();
    }
    qint64 events() const
    {
        auto db = db::Database::open(m_data->location());
        return db ? db::Table<db::EventRow>(**db).count().value_or(-1) : -1;
    }
    // Waits until a started batch has logged count events (it is under way) or has ended.
    void waitUntilUnderWay(QProcess &batch, qint64 before, int count) const
    {
        QElapsedTimer waited;
        waited.start();
        while (events() < before + count && waited.elapsed() < 60000 && batch.state() == QProcess::Running)
            QThread::msleep(10);
    }
    // Waits until a started batch holds row locks (it takes them all before its first file) or has
    // ended: a batch that commits its files in groups logs nothing before its first group.
    void waitUntilLocking(QProcess &batch) const
    {
        QElapsedTimer waited;
        waited.start();
        auto locks = [this] {
            auto db = db::Database::open(m_data->location());
            auto n = db ? (*db)->firstColumn(QStringLiteral("SELECT count(*) FROM \"ORVANE_ROWLOCKS\"")) : Result<QStringList>();
            return n && !n->isEmpty() ? n->first().toInt() : 0;
        };
        while (locks() == 0 && waited.elapsed() < 60000 && batch.state() == QProcess::Running)
            QThread::msleep(5);
    }
    void checkInKilledAtAnyMoment();
    void batchesKilledAtRandomMoments();
};

// The same project with its stored files in the database.
class FlowCliRaceInDatabase : public FlowCliRace
{
protected:
    FlowCliRaceInDatabase() { m_databaseStore = true; }
};

TEST_P(FlowCliRace, ACheckInKilledAtAnyMomentLeavesMasterCopyAndRowInAgreement)
{
    checkInKilledAtAnyMoment();
}

TEST_P(FlowCliRaceInDatabase, ACheckInKilledAtAnyMomentLeavesMasterCopyAndRowInAgreement)
{
    checkInKilledAtAnyMoment();
}

TEST_P(FlowCliRace, BatchesKilledAtRandomMomentsLeaveNothingVerifyCannotMend)
{
    batchesKilledAtRandomMoments();
}

TEST_P(FlowCliRaceInDatabase, BatchesKilledAtRandomMomentsLeaveNothingVerifyCannotMend)
{
    batchesKilledAtRandomMoments();
}

TEST_P(FlowCliRace, TwoProcessesCheckingOutOneFileAtOnceLeaveExactlyOneHolder)
{
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        const QString name = QStringLiteral("race%1.c").arg(round);
        addAndShare(name, "shared\n");

        // Started back to back, so that they reach the file together.
        std::unique_ptr<QProcess> adm(m_cli->start({QStringLiteral("checkout"), name}, kAdm));
        std::unique_ptr<QProcess> ab(m_cli->start({QStringLiteral("checkout"), name}, kAb));
        ASSERT_TRUE(adm->waitForFinished(60000));
        ASSERT_TRUE(ab->waitForFinished(60000));
        const int admExit = adm->exitCode(), abExit = ab->exitCode();
        ASSERT_EQ((admExit == 0) + (abExit == 0), 1) << "ADM " << admExit << ", AB " << abExit;
        const QString winner = admExit == 0 ? kAdm : kAb;
        const QString loserErr = QString::fromUtf8((admExit == 0 ? ab : adm)->readAllStandardError());
        EXPECT_TRUE(loserErr.contains(QLatin1String("been checked out since the last refresh"))
                    || loserErr.contains(QLatin1String("Unable to get a lock"))
                    || loserErr.contains(QStringLiteral("its status is \"Checked Out By '%1'\"").arg(winner)))
            << loserErr.toStdString();
        const QJsonObject row = status(winner).value(name);
        EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("Checked Out By You"));
        EXPECT_EQ(row.value(QStringLiteral("lastEdit")).toString(), winner);
    }
}

void FlowCliRace::checkInKilledAtAnyMoment()
{
    const QByteArray oldBytes = text(16 << 20, 1);
    const QByteArray newBytes = text((16 << 20) + 7, 2);
    int sawOld = 0, sawNew = 0;
    // Killed at once (before its logon can have ended: the old version), part way, and never (-1:
    // the new version), so that each outcome below is reached.
    const QList<int> delays = {0, 60, 120, 180, 250, 350, 500, 800, 1500, -1};
    for (int i = 0; i < delays.size(); ++i) {
        SCOPED_TRACE(delays.at(i));
        const QString name = QStringLiteral("big%1.dat").arg(i);
        addAndShare(name, oldBytes);
        ASSERT_EQ(run(kAdm, {QStringLiteral("checkout"), name}).exitCode, 0);
        write(priv(kAdm, name), newBytes);

        std::unique_ptr<QProcess> checkin(m_cli->start({QStringLiteral("checkin"), name}, kAdm));
        if (delays.at(i) >= 0) {
            QThread::msleep(delays.at(i));
            checkin->kill();
        }
        ASSERT_TRUE(checkin->waitForFinished(120000));
        if (delays.at(i) < 0) {
            ASSERT_EQ(checkin->exitCode(), 0) << checkin->readAllStandardError().toStdString();
        }

        // What another user finds afterwards.
        const QJsonObject row = status(kAb).value(name);
        const QByteArray master = run(kAb, {QStringLiteral("cat"), name}).out.toUtf8();
        const QString version = row.value(QStringLiteral("version")).toString();
        const QString size = row.value(QStringLiteral("size")).toString();
        QString digits;
        for (const QChar c : size)
            if (c.isDigit())
                digits += c;
        if (version == QLatin1String("1.00")) {
            ++sawOld;
            EXPECT_TRUE(master == oldBytes) << "old row, master of " << master.size() << " bytes";
            EXPECT_EQ(digits.toLongLong(), oldBytes.size());
        } else {
            ++sawNew;
            EXPECT_EQ(version, QStringLiteral("1.01"));
            EXPECT_TRUE(master == newBytes) << "new row, master of " << master.size() << " bytes";
            EXPECT_EQ(digits.toLongLong(), newBytes.size());
            EXPECT_EQ(row.value(QStringLiteral("status")).toString(), QStringLiteral("Changed By 'ADM'"));
        }
    }
    std::printf("check-ins: %d left the old version, %d the new one\n", sawOld, sawNew);
    EXPECT_GE(sawOld, 1);
    EXPECT_GE(sawNew, 1);
}

void FlowCliRace::batchesKilledAtRandomMoments()
{
    {
        auto db = db::Database::open(m_data->location());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db::SessionRegistry::setStaleSeconds(**db, 1));
    }
    enum Batch { Add, CheckOut, CheckIn };
    const char *const batchNames[] = {"add", "check-out", "check-in"};
    QRandomGenerator gen(16);
    int roundsWithFaults[3] = {};
    // Each set of 50 files is added, checked out and checked in, each batch killed part way.
    for (int round = 0; round < 21; ++round) {
        const auto batch = Batch(round % 3);
        SCOPED_TRACE(::testing::Message() << "round " << round << ", " << batchNames[batch]);
        QStringList names;
        for (int i = 0; i < 50; ++i)
            names << QStringLiteral("k%1_%2.c").arg(round - batch).arg(i);
        QList<QByteArray> changed;
        if (batch == Add) {
            for (int i = 0; i < names.size(); ++i)
                write(priv(kAdm, names.at(i)), text(2000 + i, quint32(round * 50 + i)));
        } else if (batch == CheckIn) {
            // The files the killed check-out left are checked out now, then changed (to another
            // size, which verify compares with the row).
            (void)run(kAdm, QStringList {QStringLiteral("checkout")} + names);
            for (int i = 0; i < names.size(); ++i) {
                changed << text(3000 + i, quint32(round * 50 + i));
                write(priv(kAdm, names.at(i)), changed.last());
            }
        }
        const QStringList args = batch == Add ? QStringList {QStringLiteral("add"), QStringLiteral("--category"), QStringLiteral("Source")}
                                              : QStringList {batch == CheckOut ? QStringLiteral("checkout") : QStringLiteral("checkin")};
        const qint64 before = events();
        std::unique_ptr<QProcess> process(m_cli->start(args + names, kAdm));
        // However slow the machine, the kill lands in the batch.
        if (batch == Add)
            waitUntilUnderWay(*process, before, 1);
        else
            waitUntilLocking(*process);
        QThread::msleep(gen.bounded(400));
        process->kill();
        ASSERT_TRUE(process->waitForFinished(60000));
        QThread::msleep(1300); // its leftovers are older than the stale period

        const CliResult repaired = run(kAdm, {QStringLiteral("verify"), QStringLiteral("--repair")});
        EXPECT_EQ(repaired.exitCode, 0) << repaired.out.toStdString() << repaired.err.toStdString();
        roundsWithFaults[batch] += repaired.out != QLatin1String("No faults found.\n");
        const CliResult again = run(kAdm, {QStringLiteral("verify")});
        EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
        for (int i = 0; i < changed.size(); ++i) // a check-in never changes what the private copy holds
            EXPECT_TRUE(read(priv(kAdm, names.at(i))) == changed.at(i)) << names.at(i).toStdString();
    }
    // The kills left something behind to mend.
    EXPECT_GT(roundsWithFaults[Add] + roundsWithFaults[CheckOut], 0);
    EXPECT_GT(roundsWithFaults[CheckIn], 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, FlowCliRace, ::testing::ValuesIn(backends()), backendName);
INSTANTIATE_TEST_SUITE_P(Backends, FlowCliRaceInDatabase, ::testing::ValuesIn(backends()), backendName);

// The data location on a PostgreSQL server of the test's own, which the test stops and starts.
class FlowCliServerRestart : public FlowCliRace
{
protected:
    void SetUp() override
    {
        if (QDir(QStringLiteral("/usr/lib/postgresql")).isEmpty())
            GTEST_SKIP() << "PostgreSQL is not installed";
        const int port = freePort();
        ASSERT_GT(port, 0);
        m_serverDir = QDir::temp().filePath(QStringLiteral("orvane-pg-restart-%1").arg(QCoreApplication::applicationPid()));
        ASSERT_TRUE(server({QStringLiteral("start"), m_serverDir, QString::number(port)}));
        m_serverStarted = true;
        m_savedUri = qgetenv("ORVANE_TEST_PG_URI");
        qputenv("ORVANE_TEST_PG_URI", QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(port).toUtf8());
        FlowCliRace::SetUp();
    }
    void TearDown() override
    {
        m_data.reset(); // drops its database while the server runs
        if (m_serverStarted)
            server({QStringLiteral("stop"), m_serverDir});
        if (m_savedUri.isEmpty())
            qunsetenv("ORVANE_TEST_PG_URI");
        else
            qputenv("ORVANE_TEST_PG_URI", m_savedUri);
    }

    bool server(const QStringList &args) const { return pgTestServer(args); }
    void batchMeetingAServerRestart();
    QString m_serverDir;
    bool m_serverStarted = false;
    QByteArray m_savedUri;
};

// The server stops part way through a batch: restarted while the batch is held still, the batch
// goes on on a new connection; stopped while it goes on, every file left fails at once. Either way
// a file it could not do gets a clear error, and once the server is back the same command finishes the work
// and verify finds nothing it cannot mend.
// The same with the project's stored files in the database on that server.
class FlowCliServerRestartInDatabase : public FlowCliServerRestart
{
protected:
    FlowCliServerRestartInDatabase() { m_databaseStore = true; }
};

TEST_P(FlowCliServerRestart, ABatchMeetingAServerRestartFailsClearlyAndTheNextCommandWorks)
{
    batchMeetingAServerRestart();
}

TEST_P(FlowCliServerRestartInDatabase, ABatchMeetingAServerRestartFailsClearlyAndTheNextCommandWorks)
{
    batchMeetingAServerRestart();
}

void FlowCliServerRestart::batchMeetingAServerRestart()
{
    struct Case
    {
        const char *name;
        QString command;
        bool backBeforeBatchGoesOn;
        QString error;
    };
    const QString lost = QStringLiteral("the connection to the server was lost.");
    const QString down = QStringLiteral("Unable to open the database");
    const QList<Case> cases = {
        {"add, restarted", QStringLiteral("add"), true, lost},
        {"check-in, restarted", QStringLiteral("checkin"), true, lost},
        {"check-in, down", QStringLiteral("checkin"), false, down},
    };
    for (int n = 0; n < cases.size(); ++n) {
        const Case &c = cases.at(n);
        SCOPED_TRACE(c.name);
        const bool checkIn = c.command == QLatin1String("checkin");
        QStringList names;
        for (int i = 0; i < 40; ++i) {
            names << QStringLiteral("s%1_%2.c").arg(n).arg(i);
            write(priv(kAdm, names.last()), text(1000 + i, quint32(i)));
        }
        if (checkIn) {
            ASSERT_EQ(run(kAdm, QStringList {QStringLiteral("add")} + names).exitCode, 0);
            ASSERT_EQ(run(kAdm, QStringList {QStringLiteral("checkout")} + names).exitCode, 0);
            for (int i = 0; i < names.size(); ++i)
                write(priv(kAdm, names.at(i)), text(2000 + i, quint32(i)));
        }
        const qint64 before = events();
        std::unique_ptr<QProcess> batch(m_cli->start(QStringList {c.command} + names, kAdm));
        waitUntilUnderWay(*batch, before, 5);
        // Held still, so that it meets the server in the state the case wants.
        ASSERT_EQ(::kill(pid_t(batch->processId()), SIGSTOP), 0);
        ASSERT_EQ(batch->state(), QProcess::Running) << "the batch ended before the server stopped";
        ASSERT_TRUE(server({QStringLiteral("halt"), m_serverDir}));
        if (c.backBeforeBatchGoesOn) {
            ASSERT_TRUE(server({QStringLiteral("resume"), m_serverDir}));
        }
        ::kill(pid_t(batch->processId()), SIGCONT);
        ASSERT_TRUE(batch->waitForFinished(60000));
        if (!c.backBeforeBatchGoesOn) {
            ASSERT_TRUE(server({QStringLiteral("resume"), m_serverDir}));
        }
        const QString err = QString::fromUtf8(batch->readAllStandardError());
        EXPECT_EQ(batch->exitStatus(), QProcess::NormalExit);

        // The files it did not get to.
        QStringList rest;
        const auto rows = status(kAdm);
        for (const QString &name : names)
            if (rows.value(name).value(QStringLiteral("status")).toString() == (checkIn ? QStringLiteral("Checked Out By You") : QString()))
                rest << name;
        if (c.backBeforeBatchGoesOn) {
            // At most the files whose rows the restart broke: one group, committed together, so a
            // run of files one after another; none when it broke a statement that only saves time.
            if (!rest.isEmpty()) {
                const qsizetype first = names.indexOf(rest.first());
                EXPECT_EQ(names.mid(first, rest.size()), rest) << err.toStdString();
                EXPECT_LT(rest.size(), names.size()) << "the batch went on after the restart";
            }
        } else {
            EXPECT_FALSE(rest.isEmpty());
            // It could not drop its session and locks: verify --repair does at once.
            const CliResult repaired = run(kAdm, {QStringLiteral("verify"), QStringLiteral("--repair")});
            EXPECT_EQ(repaired.exitCode, 0) << repaired.out.toStdString() << repaired.err.toStdString();
        }
        if (!rest.isEmpty()) {
            EXPECT_EQ(batch->exitCode(), 1) << err.toStdString();
            EXPECT_TRUE(err.contains(c.error)) << err.toStdString();
            const CliResult next = run(kAdm, QStringList {c.command} + rest);
            EXPECT_EQ(next.exitCode, 0) << next.err.toStdString();
        } else {
            EXPECT_EQ(batch->exitCode(), 0) << err.toStdString();
        }
        const CliResult repaired = run(kAdm, {QStringLiteral("verify"), QStringLiteral("--repair")});
        EXPECT_EQ(repaired.exitCode, 0) << repaired.out.toStdString() << repaired.err.toStdString();
        const CliResult again = run(kAdm, {QStringLiteral("verify")});
        EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Server, FlowCliServerRestart, ::testing::Values(Backend::Postgres), backendName);
INSTANTIATE_TEST_SUITE_P(Server, FlowCliServerRestartInDatabase, ::testing::Values(Backend::Postgres), backendName);

} // namespace
