/*
 * Launches the command-line program as a child process in a controlled environment and turns its
 * output into values a test can check. Both ways of launching share one environment builder and
 * read standard input from the null device, so a command that asks for input meets end of file
 * instead of hanging. One waits and collects the result, the other hands back the live process.
 */
#include "CliRunner.h"

#include <QJsonDocument>
#include <QJsonObject>

#ifndef ORVANE_CLI_PATH
#define ORVANE_CLI_PATH "orvane-cli"
#endif

namespace orv::test {

QJsonArray jsonLines(const QString &out)
{
    QJsonArray rows;
    // A line that doesn't parse as an object still adds an empty one, so two non-empty lines give
    // two rows.
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        rows.append(QJsonDocument::fromJson(line.toUtf8()).object());
    return rows;
}

CliRunner::CliRunner(QString location)
    : m_location(std::move(location))
{ }

QProcessEnvironment CliRunner::environment(const QString &user, const QString &password, const QMap<QString, QString> &extraEnv) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    env.insert(QStringLiteral("ORVANE_DATABASE"), m_location);
    env.remove(QStringLiteral("ORVANE_PASSWORD"));
    env.remove(QStringLiteral("ORVANE_USER"));
    if (!user.isNull())
        env.insert(QStringLiteral("ORVANE_USER"), user);
    if (!password.isNull())
        env.insert(QStringLiteral("ORVANE_PASSWORD"), password);
    // Applied last, so an entry here overrides even the config home and the database set above.
    for (auto it = extraEnv.begin(); it != extraEnv.end(); ++it) {
        if (it.value().isNull())
            env.remove(it.key());
        else
            env.insert(it.key(), it.value());
    }
    return env;
}

CliResult CliRunner::run(const QStringList &args, const QString &user, const QString &password,
                         const QMap<QString, QString> &extraEnv) const
{
    QProcess p;
    p.setProcessEnvironment(environment(user, password, extraEnv));
    p.setStandardInputFile(QProcess::nullDevice());
    p.setWorkingDirectory(m_workingDir);
    p.start(QStringLiteral(ORVANE_CLI_PATH), args);
    p.waitForFinished(120000);
    // A crash gives -1, as the exit code means nothing then.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// The caller owns the process, which has no parent; deleting it kills a program still running.
// Keep the runner alive meanwhile, as its end removes the config home.
QProcess *CliRunner::start(const QStringList &args, const QString &user, const QMap<QString, QString> &extraEnv) const
{
    auto *p = new QProcess;
    p->setProcessEnvironment(environment(user, QStringLiteral(""), extraEnv));
    p->setStandardInputFile(QProcess::nullDevice());
    p->setWorkingDirectory(m_workingDir);
    p->start(QStringLiteral(ORVANE_CLI_PATH), args);
    p->waitForStarted();
    return p;
}

} // namespace orv::test
