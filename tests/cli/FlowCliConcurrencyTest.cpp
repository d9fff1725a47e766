#include "FlowCliFixture.h"
#include "db/RowLocks.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

using namespace orv;
using namespace orv::test;

namespace {

const QString kAdm = QStringLiteral("ADM");
const QString kAb = QStringLiteral("AB");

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
};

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

TEST_P(FlowCliRace, ACheckInKilledAtAnyMomentLeavesMasterCopyAndRowInAgreement)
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

TEST_P(FlowCliRace, BatchesKilledAtRandomMomentsLeaveNothingVerifyCannotMend)
{
    {
        auto db = db::Database::open(m_data->location());
        ASSERT_TRUE(db);
        ASSERT_TRUE(db::SessionRegistry::setStaleSeconds(**db, 1));
    }
    QRandomGenerator gen(16);
    int roundsWithFaults = 0;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        QStringList names;
        for (int i = 0; i < 50; ++i) {
            names << QStringLiteral("k%1_%2.c").arg(round).arg(i);
            write(priv(kAdm, names.last()), text(2000 + i, quint32(round * 50 + i)));
        }
        // Odd rounds check in the files the round before added, killed part way as well.
        const QStringList args = round % 2
            ? QStringList {QStringLiteral("checkout")}
                + names.replaceInStrings(QStringLiteral("k%1_").arg(round), QStringLiteral("k%1_").arg(round - 1))
            : QStringList {QStringLiteral("add"), QStringLiteral("--category"), QStringLiteral("Source")} + names;
        std::unique_ptr<QProcess> batch(m_cli->start(args, kAdm));
        QThread::msleep(50 + gen.bounded(600));
        batch->kill();
        ASSERT_TRUE(batch->waitForFinished(60000));
        QThread::msleep(1300); // its leftovers are older than the stale period

        const CliResult repaired = run(kAdm, {QStringLiteral("verify"), QStringLiteral("--repair")});
        EXPECT_EQ(repaired.exitCode, 0) << repaired.out.toStdString() << repaired.err.toStdString();
        roundsWithFaults += repaired.out != QLatin1String("No faults found.\n");
        const CliResult again = run(kAdm, {QStringLiteral("verify")});
        EXPECT_EQ(again.exitCode, 0) << again.out.toStdString() << again.err.toStdString();
    }
    EXPECT_GT(roundsWithFaults, 0); // the kills left something behind to mend
}

INSTANTIATE_TEST_SUITE_P(Backends, FlowCliRace, ::testing::ValuesIn(backends()), backendName);

} // namespace
