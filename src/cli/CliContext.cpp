/*
 * Provides what the commands share: terminal input and output, argument parsing, logon, row
 * listings and help texts. Results go to stdout, while warnings, errors, questions and progress go
 * to stderr, so that redirected output holds results only. A command normally parses its
 * arguments, calls Context::logOn and from then on uses the session stored in the Context. Texts
 * shown as boxes have their control characters escaped first, whereas print and printPart write
 * what they are given, so their callers must escape.
 */
#include "CliContext.h"

#include "admin/Logon.h"
#include "db/Database.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace orv::cli {

namespace {

// Flushes after every text, so that lines sent to stdout and stderr appear in the order of the
// calls.
void writeTo(FILE *f, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), f);
    std::fputc('\n', f);
    std::fflush(f);
}

bool interactive()
{
    // Questions are written to stderr and answered on stdin, so both must be terminals. stdout is
    // left out on purpose: it may be redirected and the user can still be asked.
    return ::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO);
}

QString readLine(bool echo)
{
    termios old {};
    // Fails when stdin is no terminal; the line is then read without touching any settings.
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty && !echo) {
        termios quiet = old;
        // Only the echo is turned off, so line editing such as backspace still works. TCSAFLUSH
        // also drops input typed before the switch.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (tty && !echo) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
        // The user's Enter was not echoed either, so the line is ended by hand.
        std::fputc('\n', stderr);
    }
    return line;
}

// A box's text keeps its lines; any other control character in it (a name or text it quotes) is
// written out.
void writeBox(FILE *f, const QString &text)
{
    writeTo(f, escapeControls(text, true));
}

} // namespace

void CliInteraction::inform(const QString &text)
{
    writeBox(stdout, text);
}

void CliInteraction::warn(const QString &text)
{
    writeBox(stderr, text);
}

void CliInteraction::error(const QString &text)
{
    writeBox(stderr, text);
}

// Anything but "y" or "yes", in either case, counts as no, and so do an empty line and the end of
// input. Without a terminal the answer is no unless assumeYes is set.
bool CliInteraction::confirm(const QString &text)
{
    if (assumeYes)
        return true;
    if (!interactive()) {
        writeBox(stderr, text + QStringLiteral("\n(refused: no terminal to confirm on; use --yes)"));
        return false;
    }
    const QByteArray q = (escapeControls(text, true) + QStringLiteral(" [y/N] ")).toLocal8Bit();
    std::fwrite(q.constData(), 1, q.size(), stderr);
    std::fflush(stderr);
    const QString answer = readLine(true).trimmed().toLower();
    return answer == QLatin1String("y") || answer == QLatin1String("yes");
}

bool CliInteraction::retry(const QString &)
{
    return false; // a script must not hang on a lock; the caller reports the holder
}

void CliInteraction::progress(qint64 position, qint64 maximum)
{
    if (!::isatty(STDERR_FILENO) || maximum <= 0)
        return;
    // The carriage return makes each call overwrite the last count on the same line; reaching the
    // maximum ends that line, so later messages start on a fresh one.
    std::fprintf(stderr, "\r%lld/%lld", static_cast<long long>(position), static_cast<long long>(maximum));
    if (position >= maximum)
        std::fputc('\n', stderr);
    std::fflush(stderr);
}

// Sorts the arguments into positional ones, option values and flags, and fails at the first option
// it does not know. After a bare "--" everything is positional, which lets a name or key start
// with dashes.
Result<Args> Args::parse(const QStringList &raw, const QStringList &valueOptions, const QStringList &flags)
{
    Args a;
    bool onlyPositional = false;
    for (int i = 0; i < raw.size(); ++i) {
        const QString &arg = raw.at(i);
        if (onlyPositional || !arg.startsWith(QLatin1String("--"))) {
            a.positional << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyPositional = true;
            continue;
        }
        // Splits at the first equals sign only: "--to=/a=b" gives the value "/a=b", and "--to="
        // gives an empty value, not a missing one.
        const int eq = arg.indexOf(QLatin1Char('='));
        const QString name = eq > 0 ? arg.left(eq) : arg;
        // Without an equals sign the next argument is the value, whatever it looks like, and ++i
        // keeps the loop from reading it again. A repeated option adds to its list of values.
        if (valueOptions.contains(name)) {
            if (eq > 0)
                a.m_values[name] << arg.mid(eq + 1);
            else if (i + 1 < raw.size())
                a.m_values[name] << raw.at(++i);
            else
                return fail(QStringLiteral("Option %1 needs a value.").arg(name));
        } else if (flags.contains(name) && eq < 0) {
            a.m_flags << name;
        } else {
            // A flag with a value, such as "--repair=1", ends up here as well, since flags are
            // only accepted without an equals sign.
            return fail(QStringLiteral("Unknown option %1.").arg(arg));
        }
    }
    return a;
}

QString readPassword(const char *envVar, const QString &prompt)
{
    // A variable that is set but empty still counts, and there is no prompt. With neither variable
    // nor terminal the result is an empty string, which logOn passes on like any other password.
    if (qEnvironmentVariableIsSet(envVar))
        return qEnvironmentVariable(envVar);
    if (!interactive())
        return QString();
    const QByteArray p = prompt.toLocal8Bit();
    std::fwrite(p.constData(), 1, p.size(), stderr);
    std::fflush(stderr);
    return readLine(false);
}

bool isArgumentLocation(const QString &location)
{
    // maskedLocation changes a location only if there is something to mask, so an unchanged text
    // means that no password was found in it.
    return db::maskedLocation(location) == location;
}

QString passwordInArgumentText()
{
    return QStringLiteral("A database password is never given in an argument:\n"
                          "leave it out of the address and set $ORVANE_DB_PASSWORD\nor use ~/.pgpass.");
}

// Callers write "if (int rc = c.logOn()) return rc;", so ExitOk has to be zero and every failure
// nonzero.
int Context::logOn()
{
    if (user.isEmpty())
        return usage(QStringLiteral("No user given: use --user INITS or set ORVANE_USER."));
    auto s = Session::open(database);
    if (!s)
        return refuse(s.error().text);
    // Asked for after the database has been opened, so that nobody types a password for a database
    // that cannot be reached.
    const QString password = readPassword("ORVANE_PASSWORD", QStringLiteral("Password for %1: ").arg(user));
    auto u = admin::logOn(**s, user, password);
    if (!u)
        return refuse(u.error().text);
    // The session is stored only once the logon has been accepted; after a refusal the Context
    // keeps what it had.
    session = std::move(*s);
    session->setTablesOpen(true);
    this->password = password;
    return ExitOk;
}

// For commands with a fixed number of positional arguments. An empty result means that the message
// has been shown and rc is the exit code to return; otherwise rc is ExitOk and the session is
// ready.
std::optional<Args> Context::parseAndLogOn(const QStringList &raw, const QStringList &valueOptions, const QStringList &flags,
                                           qsizetype positional, const QString &usageText, int &rc)
{
    auto a = Args::parse(raw, valueOptions, flags);
    if (!a) {
        rc = usage(a.error().text + QLatin1Char('\n') + usageText);
        return std::nullopt;
    }
    if (a->positional.size() != positional) {
        rc = usage(usageText);
        return std::nullopt;
    }
    if ((rc = logOn()) != ExitOk)
        return std::nullopt;
    return std::move(*a);
}

int Context::refuse(const QString &text)
{
    writeBox(stderr, text);
    return ExitRefused;
}

int Context::usage(const QString &text)
{
    writeBox(stderr, text);
    return ExitUsage;
}

void Context::printJson(const QJsonArray &rows) const
{
    // The indented form ends in a newline and writeTo adds one, so trimming avoids a blank line at
    // the end.
    writeTo(stdout, QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Indented)).trimmed());
}

void Context::print(const QString &line) const
{
    writeTo(stdout, line);
}

// Text rows are printed at once, with fields escaped so that the tabs between them stay the only
// separators. JSON rows are collected, because they form one array that finish prints.
void Listing::add(const QJsonObject &json, const QStringList &fields)
{
    if (m_context.json) {
        m_rows.append(json);
        return;
    }
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char('\t');
        appendEscaped(line, fields.at(i));
    }
    m_context.print(line);
}

// Must be called after the last add, even if there were no rows: with --json nothing appears
// before this, and an empty listing still prints an empty array.
int Listing::finish()
{
    if (m_context.json)
        m_context.printJson(m_rows);
    return ExitOk;
}

// Adds no newline and does not flush, so large outputs go out in few writes. The caller supplies
// line ends and flushes stdout at the end.
void Context::printPart(const QString &text) const
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
}

namespace {

// Where the usage line of a synopsis ends: at the first run of two or more spaces.
qsizetype descriptionStart(const QString &synopsis, qsizetype *usageEnd)
{
    // For "pack  compact" the gap covers positions 4 and 5, so usageEnd is 4 and the result is 6.
    // Without a gap both are the full length: all of it is usage and the description is empty.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    const auto m = gap.match(synopsis);
    *usageEnd = m.hasMatch() ? m.capturedStart() : synopsis.size();
    return m.hasMatch() ? m.capturedEnd() : synopsis.size();
}

} // namespace

QString Command::usageLine() const
{
    qsizetype end = 0;
    descriptionStart(synopsis, &end);
    return synopsis.left(end);
}

QString Command::description() const
{
    qsizetype end = 0;
    return synopsis.mid(descriptionStart(synopsis, &end)).trimmed();
}

QString Command::helpText() const
{
    QString text
        = QStringLiteral("usage: orvane-cli [GLOBAL OPTIONS] ") + usageLine() + QStringLiteral("\n\n") + description() + QLatin1Char('\n');
    if (!options.isEmpty()) {
        text += QStringLiteral("\noptions:\n");
        // The options text holds one option per line; each is trimmed and indented alike, and
        // blank lines are dropped.
        for (const QString &line : options.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            text += QStringLiteral("  ") + line.trimmed() + QLatin1Char('\n');
    }
    text += QStringLiteral("\nglobal options: --database DIR|URI, --user INITS, --json, --yes (see orvane-cli --help)");
    return text;
}

QString programUsageLine()
{
    return QStringLiteral("usage: orvane-cli [--database DIR|URI] [--user INITS] [--json] [--yes] COMMAND [ARGS]");
}

QString programHelpText(const QList<Command> &commands)
{
    QString text = programUsageLine() + QStringLiteral("\n       orvane-cli --version\n       orvane-cli COMMAND --help\n\ncommands:\n");
    // The synopsis is printed whole, so the spacing written in it sets the columns of this list.
    for (const auto &c : commands)
        text += QStringLiteral("  ") + c.synopsis + QLatin1Char('\n');
    text += QStringLiteral("\nThe password comes from $ORVANE_PASSWORD, else a prompt on a terminal.");
    return text;
}

} // namespace orv::cli
