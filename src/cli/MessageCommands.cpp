/*
 * Reads, sends and answers messages between users from the command line, and waits for files to
 * come free. The messages, send and reply commands need only a logon, while request and wait also
 * need the active project and go through workspaceAndFiles. A message listed by messages carries
 * the id that reply takes. The wait command uses no messages: it reads the file rows again and
 * again until no other user holds them.
 */
#include "FlowCli.h"

#include "flows/CommandRule.h"
#include "flows/MasterList.h"
#include "messaging/MessageQueue.h"
#include "messaging/PollStep.h"
#include "messaging/ReceivedLog.h"
#include "messaging/ReleaseNotices.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace orv::cli {

namespace {

using namespace orv::messaging;

// 365 days of 86,400 seconds. In milliseconds that is 31,536,000,000, too much for 32 bits, which
// is why the timeout is kept in a qint64.
constexpr int kMaxWaitSeconds = 31'536'000; // a year

// A refusal that says it has been shown is not printed again, so the user sees the reason once.
// The exit code is the same either way.
int outcomeExit(Context &c, const admin::Refusal &r)
{
    if (!r.shown())
        c.ui.error(r.text);
    return ExitRefused;
}

// In text mode this prints nothing; the recipient and the collection text are put out here only
// for JSON.
int postedExit(Context &c, const QString &to, const QString &collection)
{
    if (c.json)
        c.printJson({QJsonObject {{QStringLiteral("to"), to}, {QStringLiteral("collected"), collection}}});
    return ExitOk;
}

// Turns a missing account row into an error of its own, so callers have two cases to handle, not
// three.
Result<db::UserRow> ownUser(Session &s)
{
    auto u = db::Table<db::UserRow>(s.db()).first(db::Where().eq(QStringLiteral("UserInits"), s.currentUser()));
    if (!u)
        return fail(u.error());
    if (!*u)
        return fail(QStringLiteral("Your account no longer exists."));
    return **u;
}

// Logs on with the active project and takes the FILE arguments; any refused one stops the command.
std::optional<flows::Workspace> workspaceAndFiles(Context &c, const QStringList &args, QStringList &names, int &rc)
{
    auto ws = openWorkspace(c, rc);
    if (!ws)
        return std::nullopt;
    int refused = 0;
    names = fileNamesOf(c, *ws, args, refused);
    // Stricter than the file commands, which carry on with the remaining files: a request or a
    // wait for part of the files would not be what was asked. names is meant for use only when a
    // workspace comes back.
    if (refused) {
        rc = ExitRefused;
        return std::nullopt;
    }
    return ws;
}

// Lists the own queue and treats two kinds of row differently. A notice is removed from the queue
// as it is shown; an answerable message stays there, and is listed again, until it is dealt with.
int messagesCommand(Context &c)
{
    int rc = ExitOk;
    const QString usageText = QStringLiteral("usage: orvane-cli messages");
    if (!c.parseAndLogOn(c.args, {}, {}, 0, usageText, rc))
        return rc;
    Session &s = *c.session;
    auto me = ownUser(s);
    if (!me)
        return c.refuse(me.error().text);
    Listing list(c);
    // Leaves before the queue is read, so no notice is taken from it while messages are off. The
    // list is still finished, as on the normal way out.
    if (!me->MsgsEnabled) {
        c.ui.warn(QStringLiteral("Messages are disabled for your account; they wait until you enable them."));
        return list.finish();
    }
    // Comes before the queue is read, so a notice this puts into the own queue is already part of
    // the listing below.
    if (auto sent = sendReleaseNotices(s, s.currentUser()); !sent)
        return c.refuse(sent.error().text);
    auto queue = ownQueue(s);
    if (!queue)
        return c.refuse(queue.error().text);
    for (const auto &row : *queue) {
        QString text = row.Notes;
        QString fromName;
        if (!isAnswerable(row.MsgType)) {
            // A notice is shown once: only by the copy whose delete removed it.
            auto taken = takeRow(s, row);
            if (!taken)
                return c.refuse(taken.error().text);
            // Another running copy has deleted the row first and shows it there. This is no error,
            // so the loop goes on with the next row.
            if (!*taken)
                continue;
            auto sender = db::Table<db::UserRow>(s.db()).first(db::Where().eq(QStringLiteral("UserInits"), row.FromUserInits));
            if (!sender)
                return c.refuse(sender.error().text);
            // The sender's account may be gone. The row has left the queue by now, so the notice
            // is shown with an empty UserRow in place of being dropped.
            db::UserRow from = sender->value_or(db::UserRow {});
            text = noticeText(row, from);
            fromName = from.Fullname;
        }
        // The result of recordReceived is discarded, so a record that cannot be written does not
        // stop the listing. It gets the text for notices only; for an answerable row an empty
        // string is passed.
        s.logEvent(QStringLiteral("Received text message from '%1'.").arg(row.FromUserInits), false);
        (void)recordReceived(s.currentUser(), row, fromName, isAnswerable(row.MsgType) ? QString() : text); // the own record
        // Done after the record is made, so the record gets the text with its line ends as they
        // came.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // shown as one \n in text output
        const QString date = row.ReqDate.toString(Qt::ISODate);
        const QString time = row.ReqTime.toString(QStringLiteral("HH:mm:ss"));
        const QString kind = kindName(row.MsgType);
        // The row is passed twice, as named fields and as plain columns in the same order. A new
        // column has to go into both.
        list.add({{QStringLiteral("id"), row.Unique},
                  {QStringLiteral("date"), date},
                  {QStringLiteral("time"), time},
                  {QStringLiteral("sender"), row.FromUserInits},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("text"), text}},
                 {QString::number(row.Unique), date, time, row.FromUserInits, kind, text});
    }
    return list.finish();
}

// Parses and logs on before it touches standard input, so a wrong command line or a failed logon
// does not first wait for the user to type a message.
int sendCommand(Context &c)
{
    int rc = ExitOk;
    const QString usageText
        = QStringLiteral("usage: orvane-cli send USER [--text TEXT]   (without --text the text is read from standard input)");
    auto a = c.parseAndLogOn(c.args, {QStringLiteral("--text")}, {}, 1, usageText, rc);
    if (!a)
        return rc;
    QString text;
    if (a->has(QStringLiteral("--text"))) {
        text = a->value(QStringLiteral("--text"));
    } else {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly))
            return c.refuse(QStringLiteral("Cannot read the message from standard input."));
        // Reads until the end of input, so at a terminal the command waits until the input is
        // closed. Bytes that are not valid UTF-8 become replacement characters.
        text = QString::fromUtf8(in.readAll());
    }
    // Initials may be typed in either case: "ab" is sent to, and reported as, "AB".
    const QString to = a->positional.at(0).toUpper();
    JsonAwareInteraction ui(c);
    auto sent = sendText(*c.session, to, text, QDateTime::currentDateTime(), ui);
    if (!sent)
        return outcomeExit(c, sent.error());
    return postedExit(c, to, *sent);
}

// Sends one request for all the files or none. A file that cannot be read, is not under control or
// does not fit the rule ends the command before anything is sent.
int requestCommand(Context &c)
{
    auto a = Args::parse(c.args, {}, {QStringLiteral("--notify")});
    if (!a || a->positional.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli request FILE... [--notify]"));
    int rc = ExitOk;
    QStringList names;
    const auto ws = workspaceAndFiles(c, a->positional, names, rc);
    if (!ws)
        return rc;
    // Two views of the same files in the same order: entries for the rule, files for the message.
    QList<flows::MasterEntry> entries;
    QList<RequestedFile> files;
    for (const QString &name : names) {
        auto row = flows::masterRowOf(*ws, name);
        if (!row)
            return c.refuse(row.error().text);
        if (!*row)
            return c.refuse(flows::notUnderControlText(name, ws->project.Description));
        entries.append({(*row)->statusText, (*row)->lastEdit});
        files.append({name, (*row)->lastEdit});
    }
    // The rule judges the selection as a whole. Unlike gateFiles it sorts out no single files, so
    // a no refuses the complete request.
    if (!flows::masterCommands(entries, ws->currentUser()).request)
        return c.refuse(QStringLiteral("Only files checked out by other users can be requested."));
    JsonAwareInteraction ui(c);
    auto sent = sendFileRequest(*c.session, ws->project, files, a->has(QStringLiteral("--notify")), ui);
    if (!sent)
        return outcomeExit(c, sent.error());
    // The first file's holder is reported as the recipient. The list has an entry, since a command
    // without files has ended with the usage text.
    return postedExit(c, files.at(0).holder, *sent);
}

int replyCommand(Context &c)
{
    int rc = ExitOk;
    const QString usageText = QStringLiteral("usage: orvane-cli reply ID positive|negative|none");
    auto a = c.parseAndLogOn(c.args, {}, {}, 2, usageText, rc);
    if (!a)
        return rc;
    bool isNumber = false;
    const qint32 id = a->positional.at(0).toInt(&isNumber);
    // "none" maps to 0, which is also what QMap::value gives for an unknown word. The contains
    // test below is therefore needed; without it a misspelt answer would pass as "none".
    const QMap<QString, int> codes
        = {{QStringLiteral("positive"), MsgReplyPositive}, {QStringLiteral("negative"), MsgReplyNegative}, {QStringLiteral("none"), 0}};
    const QString word = a->positional.at(1).toLower();
    if (!isNumber || !codes.contains(word))
        return c.usage(usageText);
    // Three outcomes: a failed lookup, no such id in the own queue, or the row. The next checks
    // take them in that order, and the last one turns away notices, which have no answer.
    auto row = ownRow(*c.session, id);
    if (!row)
        return c.refuse(row.error().text);
    if (!*row)
        return c.refuse(QStringLiteral("There is no message %1 in your queue.").arg(id));
    if (!isAnswerable((*row)->MsgType))
        return c.refuse(QStringLiteral("Message %1 is a notice; it needs no answer.").arg(id));
    auto done = answer(*c.session, **row, codes.value(word), c.ui);
    if (!done)
        return outcomeExit(c, done.error());
    if (c.json)
        c.printJson({QJsonObject {{QStringLiteral("id"), id}, {QStringLiteral("response"), word}}});
    else
        c.print(QStringLiteral("Answered message %1 (%2).").arg(id).arg(word));
    return ExitOk;
}

// Polls in rounds. A round ends the command with ExitOk when no file is held by another user,
// refuses once the time is up, and otherwise sleeps.
int waitCommand(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli wait FILE... [--timeout SECONDS]");
    auto a = Args::parse(c.args, {QStringLiteral("--timeout")}, {});
    if (!a || a->positional.isEmpty())
        return c.usage(usageText);
    // Negative means no limit. It cannot clash with a given value, as those start at 0.
    qint64 timeoutMs = -1;
    if (a->has(QStringLiteral("--timeout"))) {
        bool ok = false;
        const double seconds = a->value(QStringLiteral("--timeout")).toDouble(&ok);
        // Also refuses nan and inf, which the comparisons let through.
        if (!ok || !(seconds >= 0 && seconds <= kMaxWaitSeconds))
            return c.usage(QStringLiteral("--timeout takes seconds from 0 to %1.\n").arg(kMaxWaitSeconds) + usageText);
        // Fractions are allowed: 1.5 seconds become 1500 ms, and anything below a millisecond is
        // cut off.
        timeoutMs = qint64(seconds * 1000);
    }
    int rc = ExitOk;
    QStringList names;
    const auto ws = workspaceAndFiles(c, a->positional, names, rc);
    if (!ws)
        return rc;
    // Started after the logon, so the time that takes does not count against the timeout.
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Built anew in each round, so all files must be free in the same round. One that came
        // free earlier and was taken again counts as held.
        QStringList held;
        for (const QString &name : names) {
            auto row = ws->findFile(name);
            if (!row)
                return c.refuse(row.error().text);
            if (!*row)
                return c.refuse(flows::notUnderControlText(name, ws->project.Description));
            // A file the user holds does not block the wait; only a LastEdit of someone else does.
            if ((*row)->Status == 2 && (*row)->LastEdit != ws->currentUser())
                held << QStringLiteral("'%1' (%2)").arg(name, (*row)->LastEdit);
        }
        if (held.isEmpty())
            return ExitOk;
        // Worked out after the files were checked, so --timeout 0 still makes one check. With a
        // limit of 2000 ms and 1900 ms gone, 100 ms are left.
        const qint64 left = timeoutMs < 0 ? kPollIntervalMs : timeoutMs - clock.elapsed();
        if (left <= 0)
            return c.refuse(QStringLiteral("Still checked out: %1.").arg(held.join(QStringLiteral(", "))));
        // Sleeps for the shorter of the two times, so the last sleep ends near the deadline and
        // one more check follows it.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(left, kPollIntervalMs)));
    }
}

} // namespace

// Adds the commands with their help lines. The option names repeated here must match those the
// functions pass to the parser.
void addMessageCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("messages"),
                         QStringLiteral("messages               the own message queue, oldest first (notices are shown once)"),
                         messagesCommand}
             << Command {QStringLiteral("send"),
                         QStringLiteral("send USER [--text TEXT]  a text message (text from standard input without --text)"), sendCommand,
                         QStringLiteral("--text TEXT  the message (else read from standard input)")}
             << Command {QStringLiteral("request"),
                         QStringLiteral("request FILE... [--notify]  ask the holder of the files to check them in"), requestCommand,
                         QStringLiteral("--notify  be told once when all the files have come free")}
             << Command {QStringLiteral("reply"), QStringLiteral("reply ID positive|negative|none  answer a message of the own queue"),
                         replyCommand}
             << Command {QStringLiteral("wait"), QStringLiteral("wait FILE... [--timeout SECONDS]  until no other user holds the files"),
                         waitCommand, QStringLiteral("--timeout SECONDS  give up after this long")};
}

} // namespace orv::cli
