/*
 * Moves an installation to another data location from the command line and reports what was
 * copied. All arguments are checked before the logon, the migration's own refusal check follows,
 * and the user confirms before the copying starts. The summary that comes back is printed as JSON
 * or as text, and it also decides the exit code: only a complete one counts as success.
 */
#include "CliContext.h"

#include "db/Setup.h"
#include "tools/Migrate.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace orv::cli {

namespace {

QString usageText()
{
    return QStringLiteral("usage: orvane-cli migrate --to DIR|URI [--store database|files] [--master-root DIR] [--yes] [--json]");
}

// Gives the same figures as printSummary, with two differences: a project that was not moved keeps
// all its fields and is marked by "moved" being false, and the mismatches are included.
QJsonObject summaryJson(const tools::MigrateSummary &s)
{
    QJsonArray tables;
    for (const auto &t : s.tables)
        tables.append(QJsonObject {
            {QStringLiteral("table"), t.name}, {QStringLiteral("source"), t.sourceRows}, {QStringLiteral("target"), t.targetRows}});
    QJsonArray projects;
    for (const auto &p : s.projects)
        projects.append(QJsonObject {{QStringLiteral("project"), p.name},
                                     {QStringLiteral("from"), p.from},
                                     {QStringLiteral("to"), p.to},
                                     {QStringLiteral("moved"), p.moved},
                                     {QStringLiteral("objects"), p.objects},
                                     {QStringLiteral("bytes"), p.bytes},
                                     {QStringLiteral("digests"), p.digestsCompared},
                                     {QStringLiteral("skipped"), QJsonArray::fromStringList(p.skipped)}});
    // The copied counts are for this run alone, while the table entries hold the row counts of
    // both sides. After a resumed run, rowsCopied can therefore be lower than the sum of the
    // target counts.
    return QJsonObject {{QStringLiteral("source"), s.source},
                        {QStringLiteral("target"), s.target},
                        {QStringLiteral("resumed"), s.resumed},
                        {QStringLiteral("complete"), s.complete()},
                        {QStringLiteral("tables"), tables},
                        {QStringLiteral("projects"), projects},
                        {QStringLiteral("rowsCopied"), s.rowsCopied},
                        {QStringLiteral("objectsCopied"), s.objectsCopied},
                        {QStringLiteral("bytesCopied"), s.bytesCopied},
                        {QStringLiteral("mismatches"), QJsonArray::fromStringList(s.mismatches)}};
}

// Writes one tab-separated line per table and project between two plain sentences. Mismatches are
// left out here, because migrate reports them with its refusal.
void printSummary(const Context &c, const tools::MigrateSummary &s)
{
    // Says "Migrated" only for a complete summary. Otherwise the word is "Copied", so the headline
    // does not claim a finished migration ahead of the refusal that follows.
    c.print(QStringLiteral("%1 '%2' to '%3'.")
                .arg(s.complete() ? QStringLiteral("Migrated") : QStringLiteral("Copied"), shown(s.source), shown(s.target)));
    for (const auto &t : s.tables)
        c.print(QStringLiteral("table\t%1\t%2\t%3").arg(t.name).arg(t.sourceRows).arg(t.targetRows));
    for (const auto &p : s.projects) {
        // Nothing was copied for such a project, so its line has no target and no counts.
        if (!p.moved) {
            c.print(QStringLiteral("project\t%1\t%2\tkept in place").arg(shown(p.name), shown(p.from)));
            continue;
        }
        c.print(QStringLiteral("project\t%1\t%2 -> %3\t%4 object(s)\t%5 byte(s)\t%6 digest(s) compared")
                    .arg(shown(p.name), shown(p.from), shown(p.to))
                    .arg(p.objects)
                    .arg(p.bytes)
                    .arg(p.digestsCompared));
        for (const QString &why : p.skipped)
            c.print(QStringLiteral("skipped\t%1\t%2").arg(shown(p.name), shown(why)));
    }
    c.print(QStringLiteral("This run copied %1 row(s) and %2 object(s) of %3 byte(s)%4.")
                .arg(s.rowsCopied)
                .arg(s.objectsCopied)
                .arg(s.bytesCopied)
                .arg(s.resumed ? QStringLiteral(", finishing an earlier run") : QString()));
}

// Keeps the order check, log on, ask, copy. Each step can end the command, and no step before
// migrateInstallation is meant to change the target.
int migrate(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--to"), QStringLiteral("--store"), QStringLiteral("--master-root")}, {});
    if (!a)
        return c.usage(a.error().text + QLatin1Char('\n') + usageText());
    const QString to = a->value(QStringLiteral("--to"));
    if (!a->positional.isEmpty() || to.isEmpty())
        return c.usage(usageText());
    // Stops a location that carries a password in the argument. This comes before the logon and
    // before the location is used in any prompt.
    if (!isArgumentLocation(to))
        return c.usage(passwordInArgumentText());
    tools::MigrateRequest request;
    request.target = to;
    // Without --store the request keeps its default, which leaves each project its kind of store.
    // An unknown word is refused only if the option was really given, which is why has is asked
    // last.
    const QString store = a->value(QStringLiteral("--store"));
    if (store == QLatin1String("database"))
        request.store = tools::MigrateStore::Database;
    else if (store == QLatin1String("files"))
        request.store = tools::MigrateStore::Files;
    else if (a->has(QStringLiteral("--store")))
        return c.usage(QStringLiteral("--store takes database or files.\n") + usageText());
    request.masterRoot = a->value(QStringLiteral("--master-root"));
    // Compares two yes-or-no answers, so it refuses when just one of them is true. "--store files"
    // alone gives true and false and is refused, as is "--store database --master-root DIR"; both
    // together or neither pass.
    if ((request.store == tools::MigrateStore::Files) != a->has(QStringLiteral("--master-root")))
        return c.usage(QStringLiteral("--store files and --master-root DIR go together.\n") + usageText());
    // Skipped when no root was given, so that an absent root stays empty and is not turned into
    // some directory.
    if (!request.masterRoot.isEmpty())
        request.masterRoot = db::normaliseDirectory(request.masterRoot);
    if (int rc = c.logOn())
        return rc;
    request.currentUser = c.session->currentUser();
    // This copy registers no session: the source is only read.
    auto refusal = tools::migrateRefusal(c.session->db(), request.currentUser, {});
    // An error here means that the check itself failed. A check that worked gives a text: the
    // reason to refuse, or an empty one to go ahead.
    if (!refusal)
        return c.refuse(refusal.error().text);
    if (!refusal->isEmpty())
        return c.refuse(*refusal);
    // The last stop before copying. The target is shown in masked form, and a no ends with
    // ExitRefused.
    if (!c.ui.confirm(tools::migrateConfirmText(c.session->db().spec().displayName(), db::maskedLocation(to))))
        return ExitRefused;
    auto summary = tools::migrateInstallation(c.session->db(), request, c.ui);
    if (!summary)
        return c.refuse(summary.error().text);
    // Put out before completeness is tested, so the figures are there to look at even when source
    // and target differ.
    if (c.json)
        c.printJson({summaryJson(*summary)});
    else
        printSummary(c, *summary);
    // The copy ran through, but the comparison found differences. They are listed one per line,
    // and the exit code keeps a script from taking the new location for finished.
    if (!summary->complete()) {
        c.refuse(QStringLiteral("The source and the target differ; the migration is not finished:\n")
                 + summary->mismatches.join(QLatin1Char('\n')));
        return ExitRefused;
    }
    return ExitOk;
}

} // namespace

// The help lines repeat the rules that migrate enforces, such as --master-root going with --store
// files, so a change there has to be made here too.
void addMigrateCommands(QList<Command> &commands)
{
    commands << Command {
        QStringLiteral("migrate"),
        QStringLiteral("migrate --to DIR|URI [--store database|files] [--master-root DIR]  move the installation to another data location "
                       "(administrator)"),
        migrate,
        QStringLiteral("--to DIR|URI  the new data location: an empty directory, or a postgresql:// URI of an empty database (no "
                       "password in it)\n"
                       "--store database|files  database: every project's stored files go into the new database; files: the "
                       "database-stored projects go out into directories (with --master-root); without it each project keeps its "
                       "kind of store\n"
                       "--master-root DIR  with --store files: the folder that gets one master directory per database-stored project")};
}

} // namespace orv::cli
