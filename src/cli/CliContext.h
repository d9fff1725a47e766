#pragma once

#include "ControlEscape.h"
#include "Interaction.h"
#include "Session.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QStringList>
#include <functional>
#include <optional>

namespace orv::cli {

enum ExitCode { ExitOk = 0, ExitRefused = 1, ExitUsage = 2 };

// A name or text as text output shows it: every control character written out (--json keeps
// texts exact). Boxes and refusals keep their own line breaks and tabs and write out every other
// control character the same way.
inline QString shown(const QString &text)
{
    return escapeControls(text);
}

// Talks to the person at the shell: boxes on stdout/stderr, confirmations by --yes or a
// terminal prompt (refused without either), the lock box gives up at once.
class CliInteraction : public Interaction
{
public:
    bool assumeYes = false;
    void inform(const QString &text) override;
    void warn(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    bool retry(const QString &text) override;
    void progress(qint64 position, qint64 maximum) override;
};

// The options of one command after the global ones were taken out.
class Args
{
public:
    // valueOptions take one value ("--name X" or "--name=X"), may repeat; flags take none.
    static Result<Args> parse(const QStringList &raw, const QStringList &valueOptions, const QStringList &flags);
    QStringList positional;
    QString value(const QString &option, const QString &fallback = {}) const { return m_values.value(option).value(0, fallback); }
    QStringList values(const QString &option) const { return m_values.value(option); }
    bool has(const QString &option) const { return m_values.contains(option) || m_flags.contains(option); }

private:
    QMap<QString, QStringList> m_values;
    QStringList m_flags;
};

struct Context
{
    QString database; // --database, else the alias
    QString user; // --user, else $ORVANE_USER
    bool json = false;
    CliInteraction ui;
    QStringList args; // the command's own arguments
    std::unique_ptr<Session> session;
    QString password; // the logon password, for commands that must confirm it again

    // Opens the database and logs the user on; prints a refusal and returns its exit code.
    int logOn();
    // Parses a subcommand's arguments, which must leave `positional` of them, then logs on. On a
    // mistake the usage text is printed; empty then, with rc the exit code.
    std::optional<Args> parseAndLogOn(const QStringList &raw, const QStringList &valueOptions, const QStringList &flags,
                                      qsizetype positional, const QString &usageText, int &rc);
    int refuse(const QString &text); // prints on stderr, returns ExitRefused
    int usage(const QString &text); // prints on stderr, returns ExitUsage
    void printJson(const QJsonArray &rows) const;
    void print(const QString &line) const;
    // Writes text as it stands: no line break added, not flushed (long listings in parts, whose
    // fields are shown(), and file contents).
    void printPart(const QString &text) const;
};

// Success boxes become the JSON object with --json; refusals still go to stderr.
class JsonAwareInteraction : public CliInteraction
{
public:
    explicit JsonAwareInteraction(const Context &c)
        : m_json(c.json)
    {
        assumeYes = c.ui.assumeYes;
    }
    void inform(const QString &text) override
    {
        if (!m_json)
            CliInteraction::inform(text);
    }

private:
    bool m_json;
};

// A listing: one JSON object per row with --json, else a line of tab-separated fields, each shown().
class Listing
{
public:
    explicit Listing(const Context &c)
        : m_context(c)
    { }
    void add(const QJsonObject &json, const QStringList &fields);
    int finish(); // prints the JSON array when that is the form; returns ExitOk

private:
    const Context &m_context;
    QJsonArray m_rows;
};

// One command of the registry. `synopsis` is "NAME ARGS  what it does" (two spaces before the
// description); `options` lists the command's own options, one "--opt VALUE  meaning" a line.
// Both make the command's --help, the overall usage, the man page and the shell completion.
struct Command
{
    QString name;
    QString synopsis;
    std::function<int(Context &)> run;
    QString options = {};

    QString usageLine() const; // the synopsis up to the description
    QString description() const; // the synopsis after the usage line
    QString helpText() const; // what `orvane-cli NAME --help` prints
};

// The usage line of the program itself, before any command.
QString programUsageLine();
// The whole usage: the usage line and every command's synopsis.
QString programHelpText(const QList<Command> &commands);

// Each group of commands adds itself here (one file per group).
void addBaseCommands(QList<Command> &commands); // setup, pack, whoami, events
void addAdminCommands(QList<Command> &commands); // users, passwd, projects, use, categories
void addFlowCommands(QList<Command> &commands); // status, add, checkout, checkin, ...
void addMessageCommands(QList<Command> &commands); // messages, send, request, reply, wait
void addToolCommands(QList<Command> &commands); // find, replace, cleanup
void addBackupCommands(QList<Command> &commands); // backup
void addReportCommands(QList<Command> &commands); // report
void addEditorCommands(QList<Command> &commands); // form-text, form-binary
void addMigrateCommands(QList<Command> &commands); // migrate

// The project a command names, or the refusal already printed.
std::optional<db::ProjectRow> namedProject(Context &c, const QString &name, int &rc);
// The project code an event listing's --project names: a project's, or kNoProjectCode for
// "(no project)", the events written without an active project.
std::optional<qint32> eventProjectCode(Context &c, const QString &name, int &rc);

QString readPassword(const char *envVar, const QString &prompt);

// Whether a data location may be given as an argument: not with a database password in it,
// which every user of the machine could read from the process list.
bool isArgumentLocation(const QString &location);
QString passwordInArgumentText();

} // namespace orv::cli
