#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace orv::test {

struct CliResult
{
    int exitCode = -1;
    QString out;
    QString err;
};

// The objects of output written as JSON lines (one object a line).
QJsonArray jsonLines(const QString &out);

// Runs real orvane-cli processes against one data location, with a config home of their own.
class CliRunner
{
public:
    explicit CliRunner(QString location);
    // Runs to the end; password goes through $ORVANE_PASSWORD (unset when null). A null value
    // in extraEnv unsets its variable.
    CliResult run(const QStringList &args, const QString &user = QStringLiteral("ADM"), const QString &password = QStringLiteral(""),
                  const QMap<QString, QString> &extraEnv = {}) const;
    // Starts a process and leaves it running.
    QProcess *start(const QStringList &args, const QString &user = QStringLiteral("ADM"),
                    const QMap<QString, QString> &extraEnv = {}) const;
    QProcessEnvironment environment(const QString &user, const QString &password, const QMap<QString, QString> &extraEnv) const;
    const QString &location() const { return m_location; }
    // Where the processes start (the test's own working directory when empty).
    void setWorkingDirectory(const QString &dir) { m_workingDir = dir; }
    QString configHome() const { return m_config.path(); }

private:
    QString m_location;
    QTemporaryDir m_config;
    QString m_workingDir;
};

} // namespace orv::test
