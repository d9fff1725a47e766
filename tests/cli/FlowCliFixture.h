#pragma once

#include "CliFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace orv::test {

// One database with the project "Shop" (filters "*.c" and "*.txt", version control on, every event
// logged) and the category "Source"; ADM and AB each work on it from a private directory of their
// own. Everything is set up through orvane-cli itself.
// A command that must be refused: its exit code, the start of its standard error, nothing on standard output.
struct RefusedRun
{
    const char *name;
    QString user;
    QStringList args;
    int exitCode;
    QString err;
};

class FlowCliTest : public CliFixture
{
protected:
    void expectRefused(const QList<RefusedRun> &cases)
    {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const CliResult r = run(c.user, c.args);
            EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith(c.err)) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        }
    }

    void SetUp() override
    {
        CliFixture::SetUp();
        if (stopped())
            return;
        const QList<QPair<QString, QStringList>> steps = {
            {QStringLiteral("ADM"),
             {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("AB"), QStringLiteral("--name"),
              QStringLiteral("Alice Brown")}},
            {QStringLiteral("ADM"),
             QStringList {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("add"), QStringLiteral("Shop")}
                 + (m_databaseStore ? QStringList {QStringLiteral("--store"), QStringLiteral("database")}
                                    : QStringList {QStringLiteral("--master"), dir(QStringLiteral("master"))})
                 + QStringList {QStringLiteral("--client"), QStringLiteral("Acme"),
              QStringLiteral("--filter"), QStringLiteral("*.c"), QStringLiteral("--filter"), QStringLiteral("*.txt"),
                                QStringLiteral("--vcontrol"), QStringLiteral("--logging"), QStringLiteral("comprehensive")}},
            {QStringLiteral("ADM"),
             {QStringLiteral("categories"), QStringLiteral("add"), QStringLiteral("Source"), QStringLiteral("--project"),
              QStringLiteral("Shop")}},
            {QStringLiteral("ADM"),
             {QStringLiteral("use"), QStringLiteral("Shop"), QStringLiteral("--private"), dir(QStringLiteral("ADM"))}},
            {QStringLiteral("AB"), {QStringLiteral("use"), QStringLiteral("Shop"), QStringLiteral("--private"), dir(QStringLiteral("AB"))}},
        };
        for (const auto &[user, args] : steps) {
            const CliResult r = run(user, args);
            ASSERT_EQ(r.exitCode, 0) << args.join(QLatin1Char(' ')).toStdString() << ": " << r.err.toStdString();
        }
    }

    // Whether "Shop" keeps its stored files in the database instead of a master directory.
    bool m_databaseStore = false;

    CliResult run(const QString &user, const QStringList &args) const { return m_cli->run(args, user, QStringLiteral("")); }

    QString priv(const QString &user, const QString &name) const { return QDir(dir(user)).filePath(name); }

    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // The master list as a user's `status --json` shows it: name -> row.
    QMap<QString, QJsonObject> status(const QString &user) const
    {
        QMap<QString, QJsonObject> out;
        const CliResult r = run(user, {QStringLiteral("--json"), QStringLiteral("status")});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        for (const auto &v : QJsonDocument::fromJson(r.out.toUtf8()).array())
            out.insert(v.toObject().value(QStringLiteral("name")).toString(), v.toObject());
        return out;
    }
    QString statusOf(const QString &user, const QString &name) const
    {
        return status(user).value(name).value(QStringLiteral("status")).toString();
    }
};

} // namespace orv::test
