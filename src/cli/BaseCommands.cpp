#include "CliContext.h"

#include "db/EngineConfig.h"
#include "db/Pack.h"
#include "db/Setup.h"
#include "db/TableAccess.h"
#include "tools/Verify.h"

#include <QJsonObject>
#include <QThread>

namespace orv::cli {

namespace {

int setup(Context &c)
{
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 1)
        return c.usage(QStringLiteral("usage: orvane-cli setup DIR|URI"));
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
    if (!user || !*user)
        return c.refuse(user ? QStringLiteral("User not recognised\nat this time.\n\nAborting.") : user.error().text);
    if (c.json)
        c.printJson({QJsonObject{{QStringLiteral("initials"), (*user)->UserInits}, {QStringLiteral("name"), (*user)->Fullname}}});
    else
        c.print((*user)->UserInits + QLatin1Char('\t') + (*user)->Fullname);
    return ExitOk;
}

int events(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--project")}, {});
    if (!a || !a->positional.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli events [--project NAME] [--json]"));
    if (int rc = c.logOn())
        return rc;
    db::Database &database = c.session->db();
    db::Where where;
    if (a->has(QStringLiteral("--project"))) {
        auto project = db::Table<db::ProjectRow>(database).first(
            db::Where().eq(QStringLiteral("Description"), a->value(QStringLiteral("--project"))).orderBy(QStringLiteral("DescOrder")));
        if (!project)
            return c.refuse(project.error().text);
        if (!*project)
            return c.refuse(QStringLiteral("The project specified no\nlonger exists."));
        where.eq(QStringLiteral("ProjCode"), (*project)->Code);
    }
    QJsonArray rows;
    int count = 0;
    auto walked = db::Table<db::EventRow>(database).walk(where, [&](const db::EventRow &e) {
        ++count;
        const QString date = e.Date.toString(Qt::ISODate);
        const QString time = e.Time.toString(QStringLiteral("HH:mm:ss"));
        if (c.json)
            rows.append(QJsonObject{{QStringLiteral("project"), e.ProjCode},
                                    {QStringLiteral("date"), date},
                                    {QStringLiteral("time"), time},
                                    {QStringLiteral("user"), e.User},
                                    {QStringLiteral("text"), e.Desc}});
        else
            c.print(QStringList{date, time, e.User, e.Desc}.join(QLatin1Char('\t')));
        return true;
    });
    if (!walked)
        return c.refuse(walked.error().text);
    if (c.json)
        c.printJson(rows);
    else if (count == 0)
        return c.refuse(QStringLiteral("No event records found for the\nproject specified.\n\nEvent logging can be specified\nin project maintenance."));
    return ExitOk;
}

// Diagnostic: takes one row lock and holds it, to see the lock rules between copies.
int holdLock(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--seconds")}, {});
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
    c.print(QStringLiteral("Locked %1 %2.").arg(table, a->positional.mid(1).join(QLatin1Char(' '))));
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
    if (c.session->currentUser() != db::administratorInits())
        return c.refuse(QStringLiteral("Only the administrator can verify the database."));
    tools::VerifyOptions options;
    if (a->has(QStringLiteral("--project"))) {
        int rc = ExitOk;
        const auto project = namedProject(c, a->value(QStringLiteral("--project")), rc);
        if (!project)
            return rc;
        options.projectCode = project->Code;
    }
    const bool repair = a->has(QStringLiteral("--repair"));
    options.repair = repair;
    auto report = tools::verifyData(*c.session, options, &c.ui);
    if (!report)
        return c.refuse(report.error().text);
    Listing listing(c);
    for (const QString &f : report->faults) {
        const bool mended = report->mended.contains(f);
        listing.add({{QStringLiteral("fault"), f}, {QStringLiteral("mended"), mended}},
                    {repair ? (mended ? QStringLiteral("mended") : QStringLiteral("left")) : QStringLiteral("fault"), f});
    }
    listing.finish();
    if (!c.json)
        c.print(report->clean() ? QStringLiteral("No faults found.") : QStringLiteral("%1 fault(s) found.").arg(report->faults.size()));
    return report->clean() || (repair && report->allMended()) ? ExitOk : ExitRefused;
}

} // namespace

void addBaseCommands(QList<Command> &commands)
{
    commands << Command{QStringLiteral("setup"), QStringLiteral("setup DIR|URI          set up the database alias (and a new database)"), setup}
             << Command{QStringLiteral("pack"), QStringLiteral("pack                   compact and re-index the database"), pack}
             << Command{QStringLiteral("whoami"), QStringLiteral("whoami                 log on and show initials and name"), whoami}
             << Command{QStringLiteral("events"), QStringLiteral("events [--project NAME]  list the event log"), events, QStringLiteral("--project NAME  only this project's events")}
             << Command{QStringLiteral("hold-lock"), QStringLiteral("hold-lock TABLE KEY... [--seconds N]  take a row lock and hold it"), holdLock, QStringLiteral("--seconds N  how long to hold the lock")}
             << Command{QStringLiteral("verify"), QStringLiteral("verify [--project NAME] [--repair]  check the shared data (administrator)"), verify,
                        QStringLiteral("--project NAME  only this project (else every project)\n--repair  mend what can be mended, set aside what cannot")};
}

} // namespace orv::cli
