/*
 * Runs the commands that maintain accounts, projects, categories and the user's active project,
 * turning the core's results into printed lines, JSON and exit codes. Each command checks the
 * shape of its arguments, logs on through the context and only then uses the session. An amendment
 * begins an edit in the core, fills in the given options and accepts it; when a step after the
 * beginning fails, the edit is cancelled before the command returns. Core refusals go through one
 * helper, so that a message already shown is not printed again. The two project lookups near the
 * end have external linkage and report failure through an exit code parameter.
 */
#include "CliContext.h"

#include "admin/ActiveProject.h"
#include "admin/Categories.h"
#include "admin/Logon.h"
#include "admin/Projects.h"
#include "admin/Users.h"
#include "EventLog.h"
#include "archive/Store.h"
#include "db/TableAccess.h"
#include "messaging/EventViewerData.h"

#include <QJsonObject>
#include <unistd.h>

namespace orv::cli {

namespace {

using admin::Refusal;

// The exit of a step the core stopped: its box is already on stderr unless it failed.
int stopped(Context &c, const Refusal &r)
{
    // A refusal already shown only needs its exit code. Otherwise nothing has been printed yet, so
    // refuse() prints the text and supplies the code.
    return r.shown() ? ExitRefused : c.refuse(r.text);
}

QString yesNo(bool b)
{
    return b ? QStringLiteral("yes") : QStringLiteral("no");
}

// Matches exactly and by case: "Yes" or "1" gives nullopt, which the caller turns into a usage
// text.
std::optional<bool> parseYesNo(const QString &text)
{
    if (text == QLatin1String("yes"))
        return true;
    if (text == QLatin1String("no"))
        return false;
    return std::nullopt;
}

// The position of a name fixes the number kept in the row. Contacts are stored as index plus one,
// so email at index 1 is stored as 2. Reordering the list would change what existing rows mean.
const QStringList kContactNames = {QStringLiteral("message"), QStringLiteral("email"), QStringLiteral("phone")};
// Logging levels, and the purge periods below, are stored as the index itself: comprehensive is 2
// and days is 1.
const QStringList kLoggingNames = {QStringLiteral("none"), QStringLiteral("minimal"), QStringLiteral("comprehensive")};
const QStringList kPeriodNames = {QStringLiteral("revisions"), QStringLiteral("days")};

// Undoes the offset of one: 3 reads index 2 and gives phone. A number outside the list, such as 0,
// is shown as its digits rather than dropped.
QString contactName(int contact)
{
    return kContactNames.value(contact - 1, QString::number(contact));
}

// Takes "--option A B" (an option with two values) out of raw; empty when absent.
Result<QStringList> takePair(QStringList &raw, const QString &option)
{
    // Works on the caller's list: the option and its values are removed, so that a later parse of
    // raw doesn't meet them. An absent option is a success with an empty list, kept apart from the
    // failures below.
    const int i = raw.indexOf(option);
    if (i < 0)
        return QStringList();
    // Both values must lie inside the list: with the option at index 0, three entries are enough
    // and two are not.
    if (i + 2 >= raw.size())
        return fail(QStringLiteral("Option %1 needs two values.").arg(option));
    // The values are copied before the removal, which shifts everything behind them.
    const QStringList pair = raw.mid(i + 1, 2);
    raw.remove(i, 3);
    // Looks only at what is left after the first occurrence was cut out, so a hit here is a second
    // one.
    if (raw.contains(option))
        return fail(QStringLiteral("Option %1 may be given once.").arg(option));
    return pair;
}

// A new password and its verification: $ORVANE_NEW_PASSWORD, else asked twice on a terminal.
std::optional<QPair<QString, QString>> newPassword()
{
    // The test is whether the variable is set, not whether it has text. One value serves as
    // password and verification, so scripts need no terminal.
    if (qEnvironmentVariableIsSet("ORVANE_NEW_PASSWORD")) {
        const QString p = qEnvironmentVariable("ORVANE_NEW_PASSWORD");
        return qMakePair(p, p);
    }
    // Without the variable both standard input and standard error must be terminals, or nothing is
    // asked and the caller gets nullopt.
    if (!::isatty(STDIN_FILENO) || !::isatty(STDERR_FILENO))
        return std::nullopt;
    // The two entries are not compared here. They travel as a pair into the account details, and
    // the edit's accept() gets both.
    const QString first = readPassword("ORVANE_NEW_PASSWORD", QStringLiteral("New password: "));
    const QString second = readPassword("ORVANE_NEW_PASSWORD", QStringLiteral("Verify: "));
    return qMakePair(first, second);
}

// The new password, taken twice, into the details; false when none was given.
bool takeNewPassword(admin::AccountDetails &d)
{
    // The details are touched only once a password pair is there, so on false the caller's copy
    // still has its former password mode.
    const auto pw = newPassword();
    if (!pw)
        return false;
    d.password.mode = admin::PasswordChange::Mode::Set;
    d.password.newPassword = pw->first;
    d.password.verify = pw->second;
    return true;
}

// Shared by adding a user and by passwd, which meet the same failure of takeNewPassword().
QString noNewPasswordText()
{
    return QStringLiteral("No new password given: set ORVANE_NEW_PASSWORD or run on a terminal.");
}

// ---- users ----------------------------------------------------------------------------------

QJsonObject userJson(const db::UserRow &u)
{
    // Only whether a password is set goes out, as a boolean; the stored number itself is never put
    // in the object. The same object feeds both the JSON output and the plain text of "users
    // show".
    return QJsonObject {{QStringLiteral("initials"), u.UserInits},
                        {QStringLiteral("name"), u.Fullname},
                        {QStringLiteral("email"), u.EMailAddress},
                        {QStringLiteral("telephone"), u.TelephoneNo},
                        {QStringLiteral("contact"), contactName(u.ContactSystem)},
                        {QStringLiteral("loggedOn"), u.LoggedOn},
                        {QStringLiteral("enabled"), u.Enabled},
                        {QStringLiteral("password"), u.Password1 != 0}};
}

// Applies --name, --email, --phone, --contact, --logged-on, --enabled; a usage text on bad values.
QString applyUserOptions(const Args &a, admin::AccountDetails &d)
{
    // Options that are absent leave their fields alone, so an edit keeps the stored values. Fields
    // are set as the options are read, so on a bad value d may be half changed; the caller must
    // then drop it and cancel the edit.
    if (a.has(QStringLiteral("--name")))
        d.fullName = a.value(QStringLiteral("--name"));
    if (a.has(QStringLiteral("--email")))
        d.email = a.value(QStringLiteral("--email"));
    if (a.has(QStringLiteral("--phone")))
        d.telephone = a.value(QStringLiteral("--phone"));
    if (a.has(QStringLiteral("--contact"))) {
        const int i = kContactNames.indexOf(a.value(QStringLiteral("--contact")));
        if (i < 0)
            return QStringLiteral("--contact takes message, email or phone.");
        // Back to the stored numbering, which starts at 1: phone is found at index 2 and stored as
        // 3.
        d.contact = i + 1;
    }
    // Pairs each option with the address of its field, so both flags share one check. Adding a
    // user doesn't list these options, so they are meant for edit only.
    for (const auto &[option, flag] :
         {qMakePair(QStringLiteral("--logged-on"), &d.loggedOn), qMakePair(QStringLiteral("--enabled"), &d.enabled)}) {
        if (!a.has(option))
            continue;
        const auto v = parseYesNo(a.value(option));
        if (!v)
            return QStringLiteral("%1 takes yes or no.").arg(option);
        *flag = *v;
    }
    // An empty text means that all the given options were applied.
    return {};
}

// The first "orvane-cli " in this text matters beyond the wording: formsOf() cuts there to make
// the command's help.
QString usersUsage()
{
    return QStringLiteral(
        "usage: orvane-cli users list | show INITS\n"
        "       users add INITS [--name NAME] [--email ADDR] [--phone NUMBER] [--contact message|email|phone] [--password]\n"
        "       users edit INITS [--name ..] [--email ..] [--phone ..] [--contact ..] [--logged-on yes|no] [--enabled yes|no]\n"
        "       users delete INITS");
}

int usersCommand(Context &c)
{
    const QString usageText = usersUsage();
    // value(0) gives an empty string when no argument was given, which falls through to the usage
    // text below.
    const QString sub = c.args.value(0);
    const QStringList details
        = {QStringLiteral("--name"), QStringLiteral("--email"), QStringLiteral("--phone"), QStringLiteral("--contact")};
    // What each subcommand accepts is settled before the parse, so an unknown subcommand is
    // answered without logging on.
    QStringList values, flags;
    int positional = 1;
    if (sub == QLatin1String("list")) {
        positional = 0;
    } else if (sub == QLatin1String("add")) {
        values = details;
        flags = {QStringLiteral("--password")};
    } else if (sub == QLatin1String("edit")) {
        // There is no --password here: an existing user's password is changed by the passwd
        // command, for the user logged on.
        values = details + QStringList {QStringLiteral("--logged-on"), QStringLiteral("--enabled")};
    } else if (sub != QLatin1String("show") && sub != QLatin1String("delete")) {
        return c.usage(usageText);
    }
    int rc = ExitOk;
    // The subcommand is cut off first, leaving its own arguments. When this gives nothing, rc
    // holds the exit code to return.
    auto a = c.parseAndLogOn(c.args.mid(1), values, flags, positional, usageText, rc);
    if (!a)
        return rc;
    // The session may be used only from here on, after the log-on has succeeded.
    Session &s = *c.session;

    if (sub == QLatin1String("list")) {
        auto users = admin::visibleUsers(s.db());
        if (!users)
            return c.refuse(users.error().text);
        Listing out(c);
        // The plain columns name only the exceptions: an enabled user who is logged off has two
        // empty columns at the end.
        for (const auto &u : *users)
            out.add(userJson(u),
                    {u.UserInits, u.Fullname, contactName(u.ContactSystem), u.LoggedOn ? QStringLiteral("logged on") : QString(),
                     u.Enabled ? QString() : QStringLiteral("disabled")});
        return out.finish();
    }
    // Taken without a check, relying on the count of one passed to the parse; "list", which takes
    // none, has returned by now.
    const QString inits = a->positional.first();
    if (sub == QLatin1String("show")) {
        auto u = admin::findVisibleUser(s.db(), inits);
        // Two layers: a failed result is an error of the lookup, while a good result with nothing
        // inside means there is no such account.
        if (!u)
            return c.refuse(u.error().text);
        if (!*u)
            return c.refuse(admin::unknownAccountText(inits.trimmed().toUpper()));
        if (c.json) {
            // A single user is still wrapped in an array.
            c.printJson(QJsonArray {userJson(**u)});
        } else {
            const QJsonObject o = userJson(**u);
            // QJsonObject keeps its keys sorted, so the lines come in key order, contact first,
            // and not as userJson() lists them. That object holds only strings and booleans; a
            // number added to it would print as empty text here, since toString() converts none.
            for (auto it = o.begin(); it != o.end(); ++it)
                c.print(it.key() + QStringLiteral(": ") + shown(it.value().isBool() ? yesNo(it.value().toBool()) : it.value().toString()));
        }
        return ExitOk;
    }
    if (sub == QLatin1String("delete")) {
        auto done = admin::deleteAccount(s, inits, c.ui);
        if (!done)
            return stopped(c, done.error());
        // The initials are trimmed and put in capitals for the message: " ab" is reported as AB.
        c.print(QStringLiteral("Deleted user '%1'.").arg(inits.trimmed().toUpper()));
        return ExitOk;
    }

    const bool adding = sub == QLatin1String("add");
    // Both kinds of edit share the path below. From here each early return must cancel the edit
    // first.
    auto edit = adding ? admin::AccountEdit::add(s, c.ui) : admin::AccountEdit::edit(s, inits, c.ui);
    if (!edit)
        return stopped(c, edit.error());
    // A working copy: the options change d, and the edit sees them only when accept() is called.
    admin::AccountDetails d = edit->details();
    if (adding)
        d.inits = inits;
    // Runs before the password is taken, so nobody types one twice only to be told that another
    // option was bad.
    if (QString bad = applyUserOptions(*a, d); !bad.isEmpty()) {
        edit->cancel();
        return c.usage(bad);
    }
    if (a->has(QStringLiteral("--password")) && !takeNewPassword(d)) {
        edit->cancel();
        return c.refuse(noNewPasswordText());
    }
    auto done = edit->accept(d, c.ui);
    if (!done) {
        edit->cancel();
        return stopped(c, done.error());
    }
    // Reports the initials from the row that accept() returned, not the text typed.
    c.print((adding ? QStringLiteral("Added user '%1'.") : QStringLiteral("Amended user '%1'.")).arg(done->UserInits));
    return ExitOk;
}

int passwdCommand(Context &c)
{
    // Arguments are checked before the log-on, so a wrong call costs no password prompt.
    auto a = Args::parse(c.args, {}, {QStringLiteral("--off")});
    if (!a || !a->positional.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli passwd [--off]\n"
                                      "The new password comes from $ORVANE_NEW_PASSWORD, else it is asked twice on a terminal."));
    // logOn() gives zero on success; any other value is the exit code to return.
    if (int rc = c.logOn())
        return rc;
    // The account is always that of the session's current user, so no initials are taken as an
    // argument.
    auto edit = admin::AccountEdit::edit(*c.session, c.session->currentUser(), c.ui);
    if (!edit)
        return stopped(c, edit.error());
    admin::AccountDetails d = edit->details();
    // The old password comes from the context, so the user isn't asked for it here. It is set
    // ahead of the branch because it goes along with a removal as well as a change.
    d.password.oldPassword = c.password;
    if (a->has(QStringLiteral("--off"))) {
        // With --off no new password is read, so neither the variable nor a terminal is needed.
        d.password.mode = admin::PasswordChange::Mode::Off;
    } else if (!takeNewPassword(d)) {
        edit->cancel();
        return c.refuse(noNewPasswordText());
    }
    auto done = edit->accept(d, c.ui);
    if (!done) {
        edit->cancel();
        return stopped(c, done.error());
    }
    // The message follows the row that came back rather than the option given: a Password1 of zero
    // is reported as removed.
    c.print(done->Password1 != 0 ? QStringLiteral("Password changed.") : QStringLiteral("Password removed."));
    return ExitOk;
}

// ---- projects -------------------------------------------------------------------------------

QJsonObject projectJson(const db::ProjectRow &p)
{
    // Only filled filter slots are listed, so a project with one filter gives an array of one,
    // whatever the number of slots.
    QJsonArray filters;
    for (int i = 0; i < admin::kProjectFilters; ++i)
        if (!admin::projectFilter(p, i).isEmpty())
            filters.append(admin::projectFilter(p, i));
    // For a project in the database store MasterDir holds a marker and not a path, so "master" is
    // left empty and "store" tells the two apart. Logging and purge period numbers outside their
    // name lists come out as empty strings. The purge number and period are given even when
    // purging is off.
    return QJsonObject {{QStringLiteral("code"), p.Code},
                        {QStringLiteral("id"), admin::projectCodeText(p.Code)},
                        {QStringLiteral("name"), p.Description},
                        {QStringLiteral("master"), archive::inDatabaseStore(p) ? QString() : p.MasterDir},
                        {QStringLiteral("store"), archive::inDatabaseStore(p) ? QStringLiteral("database") : QStringLiteral("files")},
                        {QStringLiteral("client"), p.Client},
                        {QStringLiteral("head"), p.Originator},
                        {QStringLiteral("filters"), filters},
                        {QStringLiteral("comments"), p.Comments},
                        {QStringLiteral("startComment"), p.StartCom},
                        {QStringLiteral("endComment"), p.EndCom},
                        {QStringLiteral("logging"), kLoggingNames.value(p.EventLogging)},
                        {QStringLiteral("vcontrol"), p.VControl},
                        {QStringLiteral("purge"), p.Purge == admin::PurgeAfter ? QStringLiteral("after") : QStringLiteral("never")},
                        {QStringLiteral("purgeAfter"), p.PurgeAfter},
                        {QStringLiteral("purgePeriod"), kPeriodNames.value(p.PurgePeriod)}};
}

// Applies the project options to row; a usage text on bad values.
QString applyProjectOptions(const Args &a, const QStringList &comments, const QStringList &purge, db::ProjectRow &row)
{
    // Changes the row in place, option by option, so a usage text may leave it half changed. The
    // callers then return without accepting it.
    if (a.has(QStringLiteral("--name")))
        row.Description = a.value(QStringLiteral("--name"));
    if (a.has(QStringLiteral("--store"))) {
        const QString store = a.value(QStringLiteral("--store"));
        if (store == QLatin1String("database")) {
            // Both options write MasterDir, and the --master step below would overwrite the
            // marker, so the pair is refused.
            if (a.has(QStringLiteral("--master")))
                return QStringLiteral("--store database takes no --master.");
            row.MasterDir = archive::databaseStoreMarker();
        } else if (store != QLatin1String("files")) {
            return QStringLiteral("--store takes database or files.");
        }
    }
    if (a.has(QStringLiteral("--master")))
        row.MasterDir = a.value(QStringLiteral("--master")); // made absolute by the core
    if (a.has(QStringLiteral("--client")))
        row.Client = a.value(QStringLiteral("--client"));
    if (a.has(QStringLiteral("--head")))
        row.Originator = a.value(QStringLiteral("--head"));
    // Giving --filter replaces the whole set, it doesn't add to it; without the option the stored
    // filters stay.
    if (a.has(QStringLiteral("--filter"))) {
        const QStringList filters = a.values(QStringLiteral("--filter"));
        if (filters.size() > admin::kProjectFilters)
            return QStringLiteral("At most %1 file filters can be given.").arg(admin::kProjectFilters);
        // Goes over every slot, since value(i) is empty past the end: with the single filter *.c
        // the first slot gets it and the others are cleared.
        for (int i = 0; i < admin::kProjectFilters; ++i)
            admin::projectFilter(row, i) = filters.value(i);
    }
    // A non-empty list here always has two entries, as takePair() gives either both values or
    // none.
    if (!comments.isEmpty()) {
        row.Comments = true;
        row.StartCom = comments.at(0);
        row.EndCom = comments.at(1);
    }
    // Clears the flag only and keeps the start and end texts. As it comes after --comments, it
    // wins when both are given; --no-vcontrol and --no-purge win over their opposites in the same
    // way.
    if (a.has(QStringLiteral("--no-comments")))
        row.Comments = false;
    if (a.has(QStringLiteral("--vcontrol")))
        row.VControl = true;
    if (a.has(QStringLiteral("--no-vcontrol")))
        row.VControl = false;
    // The values are number and period, checked together before the row is touched: "5 days" gives
    // 5 and period 1, while "days 5" is refused.
    if (!purge.isEmpty()) {
        bool ok = false;
        const int after = purge.at(0).toInt(&ok);
        const int period = kPeriodNames.indexOf(purge.at(1));
        if (!ok || period < 0)
            return QStringLiteral("--purge-after takes a number and revisions or days.");
        row.Purge = admin::PurgeAfter;
        row.PurgeAfter = after;
        row.PurgePeriod = period;
    }
    // The number and period stay in the row; only the purge mode changes.
    if (a.has(QStringLiteral("--no-purge")))
        row.Purge = admin::PurgeNever;
    if (a.has(QStringLiteral("--logging"))) {
        // The index is the stored level, so "minimal" is stored as 1.
        const int level = kLoggingNames.indexOf(a.value(QStringLiteral("--logging")));
        if (level < 0)
            return QStringLiteral("--logging takes none, minimal or comprehensive.");
        row.EventLogging = level;
    }
    return {};
}

QString projectsUsage()
{
    return QStringLiteral("usage: orvane-cli projects list | show NAME | delete NAME\n"
                          "       projects add NAME --master DIR|--store database [--client C] [--head INITS] [--filter '*.ext']... [--comments START END]\n"
                          "                [--vcontrol] [--purge-after N revisions|days] [--logging none|minimal|comprehensive]\n"
                          "       projects edit NAME [--name NEW] [the options of add] [--no-comments] [--no-vcontrol] [--no-purge]");
}

int projectsCommand(Context &c)
{
    const QString usageText = projectsUsage();
    const QString sub = c.args.value(0);
    // A copy, because takePair() removes entries from it.
    QStringList raw = c.args.mid(1);
    QStringList values, flags;
    int positional = 1;
    QStringList comments, purge;
    if (sub == QLatin1String("list")) {
        positional = 0;
    } else if (sub == QLatin1String("add") || sub == QLatin1String("edit")) {
        // These two options are in neither list below, so they have to be out of raw before it is
        // parsed.
        auto com = takePair(raw, QStringLiteral("--comments"));
        auto pur = takePair(raw, QStringLiteral("--purge-after"));
        // Both were tried already; when both failed, the error about --comments is the one
        // printed.
        if (!com || !pur)
            return c.usage((com ? pur.error() : com.error()).text + QLatin1Char('\n') + usageText);
        comments = *com;
        purge = *pur;
        values = {QStringLiteral("--master"), QStringLiteral("--store"), QStringLiteral("--client"), QStringLiteral("--head"), QStringLiteral("--filter"),
                  QStringLiteral("--logging")};
        flags = {QStringLiteral("--vcontrol")};
        if (sub == QLatin1String("edit")) {
            // Renaming is for edit only: add takes its name from the positional argument.
            values << QStringLiteral("--name");
            flags << QStringLiteral("--no-comments") << QStringLiteral("--no-vcontrol") << QStringLiteral("--no-purge");
        }
    } else if (sub != QLatin1String("show") && sub != QLatin1String("delete")) {
        return c.usage(usageText);
    }
    int rc = ExitOk;
    // Parses raw, not c.args, which would still hold the two-value options.
    auto a = c.parseAndLogOn(raw, values, flags, positional, usageText, rc);
    if (!a)
        return rc;
    Session &s = *c.session;

    if (sub == QLatin1String("list")) {
        auto projects = admin::allProjects(s.db());
        if (!projects)
            return c.refuse(projects.error().text);
        Listing out(c);
        for (const auto &p : *projects)
            out.add(projectJson(p), {admin::projectCodeText(p.Code), p.Description, archive::displayMasterDir(p)});
        return out.finish();
    }
    const QString name = a->positional.first();
    if (sub == QLatin1String("add")) {
        admin::ProjectEdit edit = admin::ProjectEdit::add(s);
        // Set before the options are applied; as add doesn't list --name, no option replaces it.
        edit.row.Description = name;
        if (QString bad = applyProjectOptions(*a, comments, purge, edit.row); !bad.isEmpty())
            return c.usage(bad);
        auto done = edit.accept(c.ui);
        if (!done)
            return stopped(c, done.error());
        c.print(QStringLiteral("Added project '%1' (%2).").arg(shown(done->Description), admin::projectCodeText(done->Code)));
        return ExitOk;
    }
    // For show, delete and edit, which need an existing project. A missing one has been reported
    // already, so rc is simply returned.
    const auto project = namedProject(c, name, rc);
    if (!project)
        return rc;
    if (sub == QLatin1String("show")) {
        if (c.json) {
            c.printJson(QJsonArray {projectJson(*project)});
        } else {
            const QJsonObject o = projectJson(*project);
            for (auto it = o.begin(); it != o.end(); ++it) {
                const QJsonValue v = it.value();
                // toString() gives text only for strings, so booleans and numbers are converted
                // first. An array starts as empty text and the loop below joins its entries with
                // spaces: *.c and *.h print as "filters: *.c *.h".
                QString text = v.isBool() ? yesNo(v.toBool()) : v.isDouble() ? QString::number(v.toInt()) : v.toString();
                if (v.isArray())
                    for (const auto &f : v.toArray())
                        text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + f.toString();
                c.print(it.key() + QStringLiteral(": ") + shown(text));
            }
        }
        return ExitOk;
    }
    if (sub == QLatin1String("delete")) {
        auto done = admin::deleteProject(s, project->Code, c.ui);
        return done ? ExitOk : stopped(c, done.error());
    }
    // Begins from the project's code, so the edit doesn't depend on the name, which --name may be
    // about to change.
    auto edit = admin::ProjectEdit::edit(s, project->Code, c.ui);
    if (!edit)
        return stopped(c, edit.error());
    if (QString bad = applyProjectOptions(*a, comments, purge, edit->row); !bad.isEmpty()) {
        edit->cancel();
        // The edit has begun by now, so it is cancelled before the usage text; the same goes for a
        // failed accept() below.
        return c.usage(bad);
    }
    auto done = edit->accept(c.ui);
    if (!done) {
        edit->cancel();
        return stopped(c, done.error());
    }
    c.print(QStringLiteral("Amended project '%1'.").arg(shown(done->Description)));
    return ExitOk;
}

int useCommand(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--private")}, {});
    // This command parses by itself, so it also checks the count of positional arguments, which
    // makes first() below valid.
    if (!a || a->positional.size() != 1)
        return c.usage(QStringLiteral("usage: orvane-cli use PROJECT [--private DIR]\n"
                                      "Without --private the private directory stays as it is."));
    if (int rc = c.logOn())
        return rc;
    Session &s = *c.session;
    int rc = ExitOk;
    const auto project = namedProject(c, a->positional.first(), rc);
    if (!project)
        return rc;
    auto edit = admin::ActiveEdit::begin(s, c.ui);
    if (!edit)
        return stopped(c, edit.error());
    // The stored directory is passed back when none is given, because accept() takes project and
    // directory together.
    const QString dir = a->has(QStringLiteral("--private")) ? a->value(QStringLiteral("--private")) : edit->stored().LocalDir;
    auto done = edit->accept(project->Code, dir, c.ui);
    if (!done) {
        edit->cancel();
        return stopped(c, done.error());
    }
    c.print(QStringLiteral("Active project '%1', private directory '%2'.").arg(shown(project->Description), shown(done->LocalDir)));
    return ExitOk;
}

// ---- categories -----------------------------------------------------------------------------

QString categoriesUsage()
{
    return QStringLiteral("usage: orvane-cli categories list | add NAME | rename OLD NEW | delete NAME [--move-to CAT]\n"
                          "       [--project NAME] (else the active project)");
}

int categoriesCommand(Context &c)
{
    const QString usageText = categoriesUsage();
    const QString sub = c.args.value(0);
    // Serves twice: its keys are the known subcommands, and its values are the positional
    // arguments each must have.
    const QMap<QString, int> arity
        = {{QStringLiteral("list"), 0}, {QStringLiteral("add"), 1}, {QStringLiteral("rename"), 2}, {QStringLiteral("delete"), 1}};
    if (!arity.contains(sub))
        return c.usage(usageText);
    QStringList values = {QStringLiteral("--project")};
    if (sub == QLatin1String("delete"))
        values << QStringLiteral("--move-to");
    int rc = ExitOk;
    auto a = c.parseAndLogOn(c.args.mid(1), values, {}, arity.value(sub), usageText, rc);
    if (!a)
        return rc;
    Session &s = *c.session;

    std::optional<db::ProjectRow> project;
    if (a->has(QStringLiteral("--project"))) {
        // A named project takes the place of the active one for this call; the user's active
        // project is not changed.
        project = namedProject(c, a->value(QStringLiteral("--project")), rc);
        if (!project)
            return rc;
    } else {
        auto active = s.activeProject();
        if (!active)
            return c.refuse(active.error().text);
        // The lookup worked but no project is set, which gets a hint on how to go on instead of an
        // error text.
        if (!*active)
            return c.refuse(QStringLiteral("User '%1' has no active project set.\n\nSet one with 'orvane-cli use PROJECT --private DIR'"
                                           " or name a project with --project.")
                                .arg(s.currentUser()));
        project = *active;
    }
    const int code = project->Code;

    if (sub == QLatin1String("list")) {
        auto cats = admin::categoriesOf(s.db(), code);
        if (!cats)
            return c.refuse(cats.error().text);
        Listing out(c);
        for (const auto &cat : *cats) {
            // One count for each category, by project and category code together. A failed count
            // ends the command before finish().
            auto files = db::Table<db::FileRow>(s.db()).count(
                db::Where().eq(QStringLiteral("ProjCode"), code).eq(QStringLiteral("CatCode"), cat.CatCode));
            if (!files)
                return c.refuse(files.error().text);
            out.add(QJsonObject {{QStringLiteral("project"), project->Description},
                                 {QStringLiteral("code"), cat.CatCode},
                                 {QStringLiteral("name"), cat.Description},
                                 {QStringLiteral("files"), *files}},
                    {QString::number(cat.CatCode), cat.Description, QString::number(*files)});
        }
        return out.finish();
    }
    const QString name = a->positional.first();
    if (sub == QLatin1String("add")) {
        auto done = admin::addCategory(s, code, name, c.ui);
        if (!done)
            return stopped(c, done.error());
        c.print(QStringLiteral("Added category '%1' (%2) to project '%3'.")
                    .arg(shown(done->Description))
                    .arg(done->CatCode)
                    .arg(shown(project->Description)));
        return ExitOk;
    }
    if (sub == QLatin1String("rename")) {
        // The old name is looked up first, because the rename works on the category's row and not
        // on its name.
        auto cat = admin::findCategory(s.db(), code, name);
        if (!cat)
            return c.refuse(cat.error().text);
        if (!*cat)
            return c.refuse(QStringLiteral("There is no category '%1' in project '%2'.").arg(name, project->Description));
        auto edit = admin::CategoryRename::begin(s, **cat, c.ui);
        if (!edit)
            return stopped(c, edit.error());
        // The second positional argument is the new name; rename is the one subcommand with an
        // arity of 2.
        auto done = edit->accept(a->positional.at(1), c.ui);
        if (!done) {
            edit->cancel();
            return stopped(c, done.error());
        }
        c.print(QStringLiteral("Renamed category '%1' to '%2'.").arg(shown(name), shown(done->Description)));
        return ExitOk;
    }
    const QString moveTo = a->value(QStringLiteral("--move-to"));
    bool noTarget = false;
    // The core calls back with a file count and the possible targets when it wants a category to
    // move files to. The answer is --move-to when it was given, and its value is not checked here.
    // Otherwise the note and the targets are printed and nullopt is returned, as a command line
    // can't ask.
    auto done = admin::deleteCategory(s, code, name, c.ui, [&](int count, const QStringList &targets) -> std::optional<QString> {
        if (a->has(QStringLiteral("--move-to")))
            return moveTo;
        c.refuse(admin::allocationNote(count) + QStringLiteral("\n\nName one with --move-to: ") + targets.join(QStringLiteral(", ")));
        noTarget = true;
        return std::nullopt;
    });
    // When the callback gave no target it has already printed the refusal, so only the exit code
    // is returned; passing the error to stopped() could print a second message.
    if (!done)
        return noTarget ? ExitRefused : stopped(c, done.error());
    c.print(QStringLiteral("Deleted category '%1' from project '%2'.").arg(shown(name), shown(project->Description)));
    return ExitOk;
}

} // namespace

namespace {

// A usage text as the forms of a command's --help.
QString formsOf(const QString &usageText)
{
    // Skips past the first "orvane-cli ", which is 11 characters long: "usage: orvane-cli users
    // list" becomes "users list". The texts passed in must contain it.
    return usageText.mid(usageText.indexOf(QLatin1String("orvane-cli ")) + 11);
}

} // namespace

// The project a command names, or the refusal already printed.
std::optional<db::ProjectRow> namedProject(Context &c, const QString &name, int &rc)
{
    // rc is written only on failure, when the message has been printed too; on success the
    // caller's value stays. A failed lookup and a name that matches nothing get different texts.
    auto p = admin::findProjectByName(c.session->db(), name);
    if (!p || !*p) {
        rc = c.refuse(p ? admin::projectGoneText() : p.error().text);
        return std::nullopt;
    }
    return **p;
}

std::optional<qint32> eventProjectCode(Context &c, const QString &name, int &rc)
{
    // The caption for events without a project could also be the name of a real project, so that
    // is looked up first and wins.
    if (name == messaging::noProjectCaption()) {
        auto p = admin::findProjectByName(c.session->db(), name);
        if (!p) {
            rc = c.refuse(p.error().text);
            return std::nullopt;
        }
        // Only when no project bears the caption does it stand for the code of events without one.
        // Otherwise the normal lookup below finds the project.
        if (!*p)
            return kNoProjectCode;
    }
    const auto project = namedProject(c, name, rc);
    return project ? std::optional<qint32>(project->Code) : std::nullopt;
}

void addAdminCommands(QList<Command> &commands)
{
    // Help built with formsOf() comes from the same text as the usage message, so the two can't
    // drift apart. The entries for passwd and use spell theirs out, as those commands keep their
    // usage text inline.
    commands << Command {QStringLiteral("users"), QStringLiteral("users list|show|add|edit|delete ...  maintain user accounts"),
                         usersCommand, formsOf(usersUsage())}
             << Command {QStringLiteral("passwd"), QStringLiteral("passwd [--off]         change or remove your own password"),
                         passwdCommand, QStringLiteral("--off  remove the password")}
             << Command {QStringLiteral("projects"), QStringLiteral("projects list|show|add|edit|delete ...  maintain projects"),
                         projectsCommand, formsOf(projectsUsage())}
             << Command {QStringLiteral("use"), QStringLiteral("use PROJECT [--private DIR]  set the active project and private directory"),
                         useCommand, QStringLiteral("--private DIR  the private directory (else the one set before)")}
             << Command {QStringLiteral("categories"),
                         QStringLiteral("categories list|add|rename|delete ... [--project NAME]  maintain categories"), categoriesCommand,
                         formsOf(categoriesUsage())};
}

} // namespace orv::cli
