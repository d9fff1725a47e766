#include "CliFixture.h"

#include "db/Database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <csignal>

namespace orv::test {
namespace {

// An installation with a project whose stored files are in a master directory, moved by real
// orvane-cli processes into the database of another location.
class MigrateCliTest : public CliFixture
{
protected:
    void SetUp() override
    {
        CliFixture::SetUp();
        if (stopped())
            return;
        const QString priv = dir(QStringLiteral("private"));
        for (const QStringList &args :
             {QStringList {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("add"), QStringLiteral("Demo"),
                           QStringLiteral("--master"), dir(QStringLiteral("master")), QStringLiteral("--filter"), QStringLiteral("*.txt")},
              QStringList {QStringLiteral("use"), QStringLiteral("Demo"), QStringLiteral("--private"), priv}}) {
            const CliResult r = run(args);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        }
        QStringList names;
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            QFile f(QDir(priv).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(1000 + i, char('a' + i)));
            names << name;
        }
        const CliResult added = run(QStringList {QStringLiteral("add")} + names);
        ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    }

    CliResult run(const QStringList &args, const QString &user = QStringLiteral("ADM"), const QMap<QString, QString> &env = {}) const
    {
        return m_cli->run(args, user, QStringLiteral(""), env);
    }

    static QStringList migrateArgs(const QString &target)
    {
        return {QStringLiteral("--json"),  QStringLiteral("--yes"),   QStringLiteral("migrate"), QStringLiteral("--to"), target,
                QStringLiteral("--store"), QStringLiteral("database")};
    }

    // The objects in a target's database store, key -> object id.
    static QMap<QString, QString> objectsIn(const QString &location)
    {
        QMap<QString, QString> out;
        auto d = db::Database::open(location);
        if (!d)
            return out;
        auto exists = (*d)->tableExists(QStringLiteral("ORVANE_STOREOBJ"));
        if (!exists || !*exists)
            return out;
        auto q = (*d)->exec(QStringLiteral("SELECT \"ObjKey\", \"ObjId\" FROM \"ORVANE_STOREOBJ\""));
        while (q && q->next())
            out.insert(q->value(0).toString(), q->value(1).toString());
        return out;
    }

    static QByteArray fileDigest(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }
};

// Killed part way, the migration leaves what it copied; run again it copies only the rest and
// ends with both sides equal. The source's file is the same bytes throughout.
TEST_P(MigrateCliTest, AKilledRunIsFinishedByTheNextWithNothingCopiedTwice)
{
    const QString sourceFile = QDir(m_data->location()).filePath(db::sqliteFileName());
    const QByteArray before = GetParam() == Backend::Sqlite ? fileDigest(sourceFile) : QByteArray();
    const QString target = dir(QStringLiteral("target"));

    QProcess *slow = m_cli->start(migrateArgs(target), QStringLiteral("ADM"),
                                  {{QStringLiteral("ORVANE_TEST_MIGRATE_STEP_PAUSE_MS"), QStringLiteral("150")}});
    QMap<QString, QString> early;
    for (int i = 0; i < 400 && early.size() < 4; ++i) {
        QThread::msleep(50);
        early = objectsIn(target);
    }
    ASSERT_GE(early.size(), 4) << "the migration made no progress";
    ::kill(static_cast<pid_t>(slow->processId()), SIGKILL);
    slow->waitForFinished();
    delete slow;
    early = objectsIn(target);
    ASSERT_LT(early.size(), 12);

    const CliResult done = run(migrateArgs(target));
    ASSERT_EQ(done.exitCode, 0) << done.err.toStdString();
    const QJsonObject summary = QJsonDocument::fromJson(done.out.toUtf8()).array().at(0).toObject();
    EXPECT_TRUE(summary.value(QStringLiteral("resumed")).toBool());
    EXPECT_TRUE(summary.value(QStringLiteral("complete")).toBool());
    EXPECT_EQ(summary.value(QStringLiteral("objectsCopied")).toInt(), 12 - early.size());
    EXPECT_EQ(summary.value(QStringLiteral("rowsCopied")).toInt() > 0, true);
    const QJsonObject project = summary.value(QStringLiteral("projects")).toArray().at(0).toObject();
    EXPECT_EQ(project.value(QStringLiteral("objects")).toInt(), 12);
    EXPECT_EQ(project.value(QStringLiteral("digests")).toInt(), 12);
    for (const auto &t : summary.value(QStringLiteral("tables")).toArray())
        EXPECT_EQ(t.toObject().value(QStringLiteral("source")), t.toObject().value(QStringLiteral("target")))
            << t.toObject().value(QStringLiteral("table")).toString().toStdString();
    // What the killed run copied stayed as it was.
    const QMap<QString, QString> after = objectsIn(target);
    EXPECT_EQ(after.size(), 12);
    for (auto it = early.cbegin(); it != early.cend(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(fileDigest(sourceFile), before) << "the source's file changed";
    }

    // The migrated installation works from its own location, with no master directory.
    CliRunner there(target);
    const CliResult got = there.run({QStringLiteral("cat"), QStringLiteral("f03.txt")});
    EXPECT_EQ(got.exitCode, 0) << got.err.toStdString();
    EXPECT_EQ(got.out.trimmed(), QString(1003, u'd'));
    // Done is done: a third run is refused, naming what the target holds.
    const CliResult again = run(migrateArgs(target));
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("already holds an Orvane installation, migrated from"))) << again.err.toStdString();
}

TEST_P(MigrateCliTest, RefusalsAndUsage)
{
    struct Case
    {
        const char *name;
        QStringList args;
        QString user;
        int exitCode;
        QString error;
    };
    const QString target = dir(QStringLiteral("target"));
    const QList<Case> cases = {
        {"no target", {QStringLiteral("migrate")}, QStringLiteral("ADM"), 2, QStringLiteral("usage: orvane-cli migrate --to")},
        {"password in the address",
         {QStringLiteral("migrate"), QStringLiteral("--to"), QStringLiteral("postgresql://u:secret@localhost/x")},
         QStringLiteral("ADM"),
         2,
         QStringLiteral("never given in an argument")},
        {"files without a root",
         {QStringLiteral("migrate"), QStringLiteral("--to"), target, QStringLiteral("--store"), QStringLiteral("files")},
         QStringLiteral("ADM"),
         2,
         QStringLiteral("--store files and --master-root DIR go together")},
        {"unknown store",
         {QStringLiteral("migrate"), QStringLiteral("--to"), target, QStringLiteral("--store"), QStringLiteral("cloud")},
         QStringLiteral("ADM"),
         2,
         QStringLiteral("--store takes database or files")},
        {"not confirmed",
         {QStringLiteral("migrate"), QStringLiteral("--to"), target},
         QStringLiteral("ADM"),
         1,
         QStringLiteral("use --yes")},
        {"an installation as the target",
         {QStringLiteral("--yes"), QStringLiteral("migrate"), QStringLiteral("--to"), m_data->location()},
         QStringLiteral("ADM"),
         1,
         QStringLiteral("is the data location being migrated")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CliResult r = run(c.args, c.user);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
    }
    // Another copy running on the source.
    QProcess *holder = m_cli->start(
        {QStringLiteral("hold-lock"), QStringLiteral("USERS"), QStringLiteral("ADM"), QStringLiteral("--seconds"), QStringLiteral("30")});
    ASSERT_TRUE(holder->waitForReadyRead(20000));
    const CliResult busy = run({QStringLiteral("--yes"), QStringLiteral("migrate"), QStringLiteral("--to"), target});
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_TRUE(busy.err.contains(QStringLiteral("User 'ADM' is still logged on."))) << busy.err.toStdString();
    holder->kill();
    holder->waitForFinished();
    delete holder;
    EXPECT_TRUE(QDir(target).isEmpty()) << "a refused migration wrote into its target";
}

INSTANTIATE_TEST_SUITE_P(Backends, MigrateCliTest, ::testing::ValuesIn(backends()), backendName);

} // namespace
} // namespace orv::test
