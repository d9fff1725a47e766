/*
 * Implements the setup, pack, whoami, events, hold-lock and verify commands and adds them to the
 * command list. Each one checks its arguments first; apart from setup, which works without a
 * session, they then log on through the Context and use the session it holds. Failures end in
 * c.usage for wrong arguments or c.refuse for work that could not be done, and the value returned
 * is the exit code. The event log is streamed in parts through a buffer, while verify hands its
 * rows to a Listing.
 */
#include "CliContext.h"

#include "db/EngineConfig.h"
#include "db/Pack.h"
#include "db/Setup.h"
#include "db/TableAccess.h"
#include "messaging/EventListing.h"
#include "messaging/EventViewerData.h"
#include "tools/Verify.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

namespace orv::cli {

namespace {

int setup(Context &c)
{
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 1)
        return c.usage(QStringLiteral("usage: orvane-cli setup DIR|URI"));
    // An address that carries a password is turned down here, before setupAlias gets to see it.
    if (!isArgumentLocation(a->positional.first()))
        return c.usage(passwordInArgumentText());
    auto message = db::setupAlias(a->positional.first());
    if (!message)
        return c.refuse(message.error().text);
    c.ui.inform(*message);
    return ExitOk;
}

int pack(Context &c)
{
    // The parse reports unknown options; the test of c.args catches the rest, including a lone
    // "--", which parses without error and leaves no positional argument.
    if (!Args::parse(c.args, {}, {}) || !c.args.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli pack"));
    if (int rc = c.logOn())
        return rc;
    // Registered first, so that the pack tells this copy's session from the others.
    auto session = c.session->registry();
    if (!session)
        return c.refuse(session.error().text);
    return db::packDatabase(c.session->db(), c.session->currentUser(), (*session)->id(), c.ui) ? ExitOk : ExitRefused;
}

int whoami(Context &c)
{
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli whoami"));
    if (int rc = c.logOn())
        return rc;
    auto user = db::Table<db::UserRow>(c.session->db()).first(db::Where().eq(QStringLiteral("UserInits"), c.session->currentUser()));
    // There are two levels to test: an empty outer result is a failed query with its own error
    // text, while an empty inner one means that no row has these initials.
    if (!user || !*user)
        return c.refuse(user ? QStringLiteral("User not recognised\nat this time.\n\nAborting.") : user.error().text);
    if (c.json)
        c.printJson({QJsonObject {{QStringLiteral("initials"), (*user)->UserInits}, {QStringLiteral("name"), (*user)->Fullname}}});
    else
        c.print(shown((*user)->UserInits) + QLatin1Char('\t') + shown((*user)->Fullname));
    return ExitOk;
}

QString eventsUsage()
{
    return QStringLiteral("usage: orvane-cli events [--project NAME] [--since DATE] [--user INITS] [--json]\n"
                          "--project \"(no project)\" lists the events written without an active project (project -1 in --json).");
}

// Two decimal digits, zero-padded.
void appendTwoDigits(QString &out, int value)
{
    // Only the last two digits survive: 7 gives "07", 59 gives "59" and 123 would give "23".
    out += QLatin1Char(char('0' + value / 10 % 10));
    out += QLatin1Char(char('0' + value % 10));
}

// Appends a time as "HH:mm:ss", made by hand: Qt's formatter goes through printf for every one of
// a log's million lines.
void appendIsoTime(QString &out, const QTime &t)
{
    // An invalid time adds nothing. The caller still writes the tab after it, so the later columns
    // keep their places.
    if (!t.isValid())
        return;
    appendTwoDigits(out, t.hour());
    out += QLatin1Char(':');
    appendTwoDigits(out, t.minute());
    out += QLatin1Char(':');
    appendTwoDigits(out, t.second());
}

// Streams the log in key order, one line (or JSON object) per event, written in large parts.
int events(Context &c)
{
    int rc = ExitOk;
    // The 0 means that no positional arguments are allowed. When a comes back empty, the message
    // has already been shown and rc holds the exit code.
    auto a = c.parseAndLogOn(c.args, {QStringLiteral("--project"), QStringLiteral("--since"), QStringLiteral("--user")}, {}, 0,
                             eventsUsage(), rc);
    if (!a)
        return rc;
    messaging::EventFilter filter;
    if (a->has(QStringLiteral("--project"))) {
        filter.projCode = eventProjectCode(c, a->value(QStringLiteral("--project")), rc);
        if (!filter.projCode)
            return rc;
    }
    if (a->has(QStringLiteral("--since"))) {
        filter.since = QDate::fromString(a->value(QStringLiteral("--since")), Qt::ISODate);
        // Text that is not an ISO date yields an invalid QDate. It must not reach the filter,
        // where an unset since stands for no --since at all.
        if (!filter.since.isValid())
            return c.usage(QStringLiteral("--since needs a date as YYYY-MM-DD.\n") + eventsUsage());
    }
    // Upper-cased, so that --user ab and --user AB give the same filter.
    filter.user = a->value(QStringLiteral("--user")).toUpper();

    // A part is written once the buffer holds at least 65536 characters, tested after each whole
    // line. The 1024 characters reserved on top take the line that crosses the limit; a longer
    // line only makes the string grow.
    constexpr qsizetype partSize = 64 * 1024;
    QString out;
    out.reserve(partSize + 1024);
    auto flush = [&] {
        c.printPart(out);
        out.resize(0); // keeps the capacity for the next part
    };
    qint64 count = 0;
    QDate lastDate; // rows in key order share their dates: each is formatted once
    QString date;
    auto walked = messaging::walkEvents(c.session->db(), filter, [&](const db::EventRow &e) {
        ++count;
        // Ten rows in a row with the same date cost one toString call. The count test makes the
        // first row enter here even if its date equals the default value of lastDate.
        if (e.Date != lastDate || count == 1) {
            lastDate = e.Date;
            date = e.Date.toString(Qt::ISODate);
        }
        if (c.json) {
            QString time;
            appendIsoTime(time, e.Time);
            out += QString::fromUtf8(QJsonDocument(QJsonObject {{QStringLiteral("project"), e.ProjCode},
                                                                {QStringLiteral("date"), date},
                                                                {QStringLiteral("time"), time},
                                                                {QStringLiteral("user"), e.User},
                                                                {QStringLiteral("text"), e.Desc}})
                                         .toJson(QJsonDocument::Compact));
        } else {
            out += date % QLatin1Char('\t');
            appendIsoTime(out, e.Time);
            out += QLatin1Char('\t');
            appendEscaped(out, e.User);
            out += QLatin1Char('\t');
            appendEscaped(out, e.Desc);
        }
        out += QLatin1Char('\n');
        if (out.size() >= partSize)
            flush();
        return true;
    });
    // Writes what is left below partSize. This comes before the error check, so the events read
    // ahead of a failed walk are still printed.
    flush();
    std::fflush(stdout);
    if (!walked)
        return c.refuse(walked.error().text);
    // An empty result is refused with a message in text mode only. With --json it prints no object
    // and ends with ExitOk, so a script reads it as zero events.
    if (count == 0 && !c.json)
        return c.refuse(messaging::noEventsText());
    return ExitOk;
}

// Diagnostic: takes one row lock and holds it, to see the lock rules between copies.
int holdLock(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--seconds")}, {});
    // Needs the table and at least one key value: "hold-lock users AB" gives table USERS and the
    // key list (AB). Key values keep their case and are passed as strings.
    if (!a || a->positional.size() < 2)
        return c.usage(QStringLiteral("usage: orvane-cli hold-lock TABLE KEY... [--seconds N]"));
    if (int rc = c.logOn())
        return rc;
    if (c.session->currentUser() != db::administratorInits())
        return c.refuse(QStringLiteral("Only the administrator can hold a row lock."));
    const QString table = a->positional.first().toUpper();
    QVariantList key;
    for (const auto &k : a->positional.mid(1))
        key << k;
    auto session = c.session->registry();
    if (!session)
        return c.refuse(session.error().text);
    auto lock = db::RowLock::take(**session, table, key, c.ui);
    if (!lock)
        return c.refuse(lock.error().text);
    // print flushes stdout, so a script that waits for this line sees it before the sleep starts,
    // while the lock object is still alive.
    c.print(QStringLiteral("Locked %1 %2.").arg(table, a->positional.mid(1).join(QLatin1Char(' '))));
    // Without --seconds the default "0" makes the sleep return at once and the command end.
    QThread::sleep(static_cast<unsigned long>(a->value(QStringLiteral("--seconds"), QStringLiteral("0")).toInt()));
    return ExitOk;
}

// Checks the shared data and lists each fault; with --repair mends what it can.
int verify(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--project")}, {QStringLiteral("--repair")});
    if (!a || !a->positional.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli verify [--project NAME] [--repair]"));
    if (int rc = c.logOn())
        return rc;
    // Can only be tested after logon, which establishes the session's current user.
    if (c.session->currentUser() != db::administratorInits())
        return c.refuse(QStringLiteral("Only the administrator can verify the database."));
    tools::VerifyOptions options;
    if (a->has(QStringLiteral("--project"))) {
        int rc = ExitOk;
        const auto project = namedProject(c, a->value(QStringLiteral("--project")), rc);
        if (!project)
            return rc;
        // Left unset without --project, which means that every project is checked.
        options.projectCode = project->Code;
    }
    const bool repair = a->has(QStringLiteral("--repair"));
    options.repair = repair;
    auto report = tools::verifyData(*c.session, options, &c.ui);
    if (!report)
        return c.refuse(report.error().text);
    Listing listing(c);
    for (const QString &f : report->faults) {
        // Faults and mended faults are matched by their full text, so both lists in the report
        // have to word a fault alike.
        const bool mended = report->mended.contains(f);
        // The JSON row has the mended field with or without --repair. The text row starts with
        // "fault" in a plain check, and with "mended" or "left" in a repair.
        listing.add({{QStringLiteral("fault"), f}, {QStringLiteral("mended"), mended}},
                    {repair ? (mended ? QStringLiteral("mended") : QStringLiteral("left")) : QStringLiteral("fault"), f});
    }
    listing.finish();
    // The closing sentence is for text mode only; after the JSON array it would make the output
    // unparsable.
    if (!c.json)
        c.print(report->clean() ? QStringLiteral("No faults found.") : QStringLiteral("%1 fault(s) found.").arg(report->faults.size()));
    // Three faults all mended under --repair give ExitOk. One fault left over, or any fault in a
    // run without --repair, gives ExitRefused, so scripts can rely on the exit code alone.
    return report->clean() || (repair && report->allMended()) ? ExitOk : ExitRefused;
}

} // namespace

// In each synopsis the first run of two or more spaces parts the usage from the description, so
// the usage itself may contain single spaces only. The further padding lines up the short entries
// in the program help.
void addBaseCommands(QList<Command> &commands)
{
    commands
        << Command {QStringLiteral("setup"), QStringLiteral("setup DIR|URI          set up the database alias (and a new database)"), setup}
        << Command {QStringLiteral("pack"), QStringLiteral("pack                   compact and re-index the database"), pack}
        << Command {QStringLiteral("whoami"), QStringLiteral("whoami                 log on and show initials and name"), whoami}
        << Command {QStringLiteral("events"), QStringLiteral("events [--project NAME] [--since DATE] [--user INITS]  list the event log"),
                    events,
                    QStringLiteral(
                        "--project NAME  only this project's events\n--since DATE  only events on or after this day (YYYY-MM-DD)\n"
                        "--user INITS  only this user's events (with --json, one object a line)")}
        << Command {QStringLiteral("hold-lock"), QStringLiteral("hold-lock TABLE KEY... [--seconds N]  take a row lock and hold it"),
                    holdLock, QStringLiteral("--seconds N  how long to hold the lock")}
        << Command {
               QStringLiteral("verify"), QStringLiteral("verify [--project NAME] [--repair]  check the shared data (administrator)"),
               verify,
               QStringLiteral(
                   "--project NAME  only this project (else every project)\n--repair  mend what can be mended, set aside what cannot")};
}

} // namespace orv::cli
