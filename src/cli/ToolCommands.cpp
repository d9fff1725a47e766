/*
 * Searches, replaces and cleans up project files from the command line. Each of the three commands
 * checks its arguments, opens the workspace, settles on a list of files and leaves the work on
 * them to the tools functions, then prints tab-separated lines or one JSON object. Find and
 * replace count the names they turn away and carry on with the rest, so the exit code can report a
 * refusal although work was done. The --json and --yes switches do not reach the parsers here,
 * because main takes them out and stores them in the context.
 */
#include "FlowCli.h"

#include "app/UserSettings.h"
#include "db/Schema.h"
#include "flows/MasterList.h"
#include "tools/CleanUp.h"
#include "tools/FindReplace.h"
#include "tools/FindText.h"
#include "tools/ToolOptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <optional>

namespace orv::cli {

namespace {

QJsonArray jsonNames(const QStringList &names)
{
    return QJsonArray::fromStringList(names);
}

void printObject(const Context &c, const QJsonObject &o)
{
    c.print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).trimmed());
}

// The files of a command as find targets with their master-list status; unknown names refused.
QList<tools::FindTarget> namedTargets(Context &c, const flows::Workspace &ws, const QStringList &args, int &refused)
{
    QList<tools::FindTarget> out;
    // The caller's refused counter is shared by the name look-up and both checks below, so one
    // total covers every way a name can drop out.
    for (const QString &name : fileNamesOf(c, ws, args, refused)) {
        // A failed query and a name without a row are separate outcomes, but both are reported,
        // counted and skipped, and the remaining names still get their turn.
        auto row = flows::masterRowOf(ws, name);
        if (!row) {
            c.ui.error(row.error().text);
            ++refused;
        } else if (!*row) {
            c.ui.error(flows::noDatabaseEntryText(name));
            ++refused;
        } else {
            out.append({name, (*row)->statusText});
        }
    }
    return out;
}

// A find or replace text from the command line: as typed, or with --bytes read with \xNN escapes.
std::optional<QByteArray> textArgument(Context &c, const QString &text, bool escaped)
{
    if (!escaped)
        return text.toUtf8();
    auto bytes = tools::escapedTextBytes(text);
    if (!bytes) {
        // The message is printed here, so on nullopt the callers return ExitUsage without adding
        // one of their own. An empty text is a valid result and is left for the caller to judge.
        c.usage(bytes.error().text);
        return std::nullopt;
    }
    return *bytes;
}

int findCommand(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli find TEXT [--bytes] [--case] [--category CAT | FILE... | FOLDER/...] [--json]\n"
                                             "Without --category, files or folders the whole project is searched.");
    auto a = Args::parse(c.args, {QStringLiteral("--category")}, {QStringLiteral("--case"), QStringLiteral("--bytes")});
    if (!a || a->positional.isEmpty() || a->positional.first().isEmpty()
        || (a->has(QStringLiteral("--category")) && a->positional.size() > 1))
        return c.usage(usageText);
    const auto find = textArgument(c, a->positional.first(), a->has(QStringLiteral("--bytes")));
    // Emptiness is tested again on the decoded bytes, which are what is searched for. A null
    // result has already printed its message; an empty one still needs the usage text.
    if (!find || find->isEmpty())
        return find ? c.usage(usageText) : ExitUsage;
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    int refused = 0;
    QList<tools::FindTarget> targets;
    if (a->has(QStringLiteral("--category"))) {
        auto list = flows::buildMasterList(*ws, a->value(QStringLiteral("--category")));
        if (!list)
            return c.refuse(list.error().text);
        targets = tools::listScope(list->rows);
    } else {
        // FOLDER/ arguments restrict the whole project's scope; the others name files.
        QStringList files;
        QStringList folderArgs;
        // The trailing slash alone decides: 'src/' is a folder, 'src' is taken as a file name.
        for (const QString &arg : a->positional.mid(1))
            (arg.endsWith(QLatin1Char('/')) ? folderArgs : files) << arg;
        if (!files.isEmpty())
            targets = namedTargets(c, *ws, files, refused);
        // The project scope is read when no file is named or when folders are given. So 'find X
        // a.txt' looks at the named file only, 'find X a.txt src/' at that file and the folder's
        // files, and 'find X' at the whole project.
        if (files.isEmpty() || !folderArgs.isEmpty()) {
            const auto folders = foldersOf(c, *ws, folderArgs);
            if (!folders)
                return ExitRefused;
            auto scope = tools::projectScope(*ws);
            if (!scope)
                return c.refuse(scope.error().text);
            // Marks where the named files end. Only this front part is compared with the scope, so
            // with 'a.txt src/' a file that is both named and inside the folder is added once. The
            // iterators below are built anew for each entry, because append may move the list's
            // storage.
            const qsizetype named = targets.size();
            for (const auto &t : *scope)
                if (inAnyFolder(t.filename, *folders)
                    && std::none_of(targets.cbegin(), targets.cbegin() + named, [&](const auto &n) { return n.filename == t.filename; }))
                    targets.append(t);
        }
    }
    JsonAwareInteraction ui(c);
    const tools::FindResult r = tools::findInFiles(*ws, targets, *find, a->has(QStringLiteral("--case")), ui);
    if (c.json) {
        QJsonArray rows;
        for (const auto &row : r.rows)
            rows.append(QJsonObject {
                {QStringLiteral("name"), row.filename}, {QStringLiteral("status"), row.statusText}, {QStringLiteral("count"), row.count}});
        printObject(c,
                    {{QStringLiteral("rows"), rows},
                     {QStringLiteral("searched"), r.searched},
                     {QStringLiteral("instances"), r.instances},
                     {QStringLiteral("files"), r.rows.size()}});
    } else {
        for (const auto &row : r.rows)
            c.print(QStringLiteral("%1\t%2\t%3").arg(shown(row.filename), row.statusText).arg(row.count));
        c.print(r.summary());
    }
    // Names turned away give ExitRefused even though the other files were searched; finding no
    // occurrence is not a failure.
    return refused == 0 ? ExitOk : ExitRefused;
}

int replaceCommand(Context &c)
{
    const QString usageText
        = QStringLiteral("usage: orvane-cli replace TEXT --with NEW [--bytes] [--case] (FILE... | --all-available) [--yes] [--json]\n"
                         "Checks out the files, replaces every occurrence in the private copies and checks them in.\n"
                         "--yes answers the confirmations, a blank NEW included.");
    auto a = Args::parse(c.args, {QStringLiteral("--with")},
                         {QStringLiteral("--case"), QStringLiteral("--all-available"), QStringLiteral("--bytes")});
    // The last test rejects two equal booleans: --all-available together with files gives true ==
    // true, neither of them gives false == false. So exactly one way of choosing the files must be
    // used.
    if (!a || a->positional.isEmpty() || a->positional.first().isEmpty() || !a->has(QStringLiteral("--with"))
        || (a->has(QStringLiteral("--all-available")) == (a->positional.size() > 1)))
        return c.usage(usageText);
    const bool escaped = a->has(QStringLiteral("--bytes"));
    const auto found = textArgument(c, a->positional.first(), escaped);
    if (!found || found->isEmpty())
        return found ? c.usage(usageText) : ExitUsage;
    const auto replacement = textArgument(c, a->value(QStringLiteral("--with")), escaped);
    // Only a text that could not be decoded stops here; an empty replacement goes on, since a
    // blank NEW is allowed.
    if (!replacement)
        return ExitUsage;
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    const QByteArray find = *found;
    const bool caseSensitive = a->has(QStringLiteral("--case"));
    int refused = 0;
    QList<tools::FindTarget> targets;
    if (a->has(QStringLiteral("--all-available"))) {
        auto scope = tools::projectScope(*ws);
        if (!scope)
            return c.refuse(scope.error().text);
        SilentInteraction quiet; // unreadable copies and files not available are simply not chosen
        // The search serves to pick candidates: rows whose status passes mayCheckRow become
        // targets, and the others drop out without counting as refused.
        for (const auto &row : tools::findInFiles(*ws, *scope, find, caseSensitive, quiet).rows)
            if (tools::mayCheckRow(row.statusText))
                targets.append({row.filename, row.statusText});
    } else {
        targets = namedTargets(c, *ws, a->positional.mid(1), refused);
    }
    QStringList files;
    for (const auto &t : targets) {
        // Named files meet the status test here for the first time; those from --all-available
        // have already passed it. A file that fails is reported with its status and counted, and
        // the others go on.
        if (tools::mayCheckRow(t.statusText)) {
            files << t.filename;
        } else {
            c.ui.error(QStringLiteral("%1: %2").arg(t.filename, t.statusText));
            ++refused;
        }
    }
    // Stops only when refusals emptied the list. An empty list without refusals, as when
    // --all-available finds no candidate, still goes to replaceInFiles and gets the usual report.
    if (files.isEmpty() && refused > 0)
        return ExitRefused;
    JsonAwareInteraction ui(c);
    const tools::ReplaceResult r
        = tools::replaceInFiles(*ws, files, find, *replacement, caseSensitive, ui);
    // The closing box lists the skipped files (a long list cut short); every one goes to stderr here.
    for (const QString &line : r.skippedLines())
        c.ui.error(QStringLiteral("Skipped %1").arg(line));
    if (c.json) {
        QJsonArray skipped;
        for (const auto &s : r.skipped)
            skipped.append(QJsonObject {{QStringLiteral("name"), s.filename}, {QStringLiteral("reason"), s.reason}});
        QJsonArray done;
        for (const auto &d : r.replaced)
            done.append(QJsonObject {{QStringLiteral("name"), d.filename},
                                     {QStringLiteral("count"), d.count},
                                     {QStringLiteral("version"), db::formatVerNo(d.verNo)}});
        printObject(c,
                    {{QStringLiteral("replaced"), done},
                     {QStringLiteral("refused"), jsonNames(r.refused)},
                     {QStringLiteral("checkedOut"), jsonNames(r.leftCheckedOut)},
                     {QStringLiteral("failed"), jsonNames(r.failed)},
                     {QStringLiteral("skipped"), skipped},
                     {QStringLiteral("aborted"), r.aborted}});
    } else {
        for (const auto &d : r.replaced)
            c.print(QStringLiteral("%1\t%2\t%3").arg(shown(d.filename)).arg(d.count).arg(db::formatVerNo(d.verNo)));
    }
    // ExitOk needs both: no name turned away before the run, and allDone() on its result.
    return refused == 0 && r.allDone() ? ExitOk : ExitRefused;
}

int cleanupCommand(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli cleanup [PATTERN...] [--recursive] [--dry-run] [--yes] [--json]\n"
                                             "Deletes the files directly in the private directory that match the patterns\n"
                                             "(wildcards * and ?); without patterns, the ones stored for the user.");
    auto a = Args::parse(c.args, {}, {QStringLiteral("--dry-run"), QStringLiteral("--recursive")});
    // A blank pattern ends in the usage text. If it were dropped instead, the list could become
    // empty, which selects the stored patterns and so a different set of files to delete.
    if (!a || std::any_of(a->positional.begin(), a->positional.end(), [](const QString &p) { return p.trimmed().isEmpty(); }))
        return c.usage(usageText);
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    QStringList patterns = a->positional;
    // Stored patterns stand in only when none are typed; the two sets are not combined.
    if (patterns.isEmpty())
        patterns = tools::CleanUpOptions::load(*app::openUserSettings()).filters();
    JsonAwareInteraction ui(c);
    const auto matches = tools::cleanUpMatches(*ws->session, ws->localDir, patterns, ui, a->has(QStringLiteral("--recursive")));
    if (!matches)
        return c.refuse(matches.error().text);
    // With no pattern typed or stored this counts as refused; patterns that simply match no file
    // are a normal end.
    if (matches->names.isEmpty() && matches->kept.isEmpty())
        return patterns.isEmpty() ? ExitRefused : ExitOk;
    // The list comes before the question, so the user sees the files before agreeing to delete
    // them. Kept files appear with their reason and are not handed to the deletion.
    if (!c.json) {
        for (const QString &m : matches->names)
            c.print(shown(m));
        for (const tools::KeptFile &k : matches->kept)
            c.print(QStringLiteral("kept\t%1\t%2").arg(shown(k.name), shown(k.reason)));
    }
    int deleted = 0;
    // False for a dry run and when only kept files were found, so in both cases no question is
    // asked and the deleted count stays 0.
    const bool remove = !a->has(QStringLiteral("--dry-run")) && !matches->names.isEmpty();
    if (remove) {
        if (!c.ui.confirm(QStringLiteral("Delete these files from '%1'?").arg(ws->localDir)))
            return ExitRefused;
        deleted = tools::deleteCleanUpFiles(*ws->session, ws->localDir, matches->names, ui);
    }
    if (c.json) {
        QJsonArray kept;
        for (const tools::KeptFile &k : matches->kept)
            kept.append(QJsonObject {{QStringLiteral("name"), k.name}, {QStringLiteral("reason"), k.reason}});
        printObject(c,
                    {{QStringLiteral("path"), ws->localDir},
                     {QStringLiteral("matches"), jsonNames(matches->names)},
                     {QStringLiteral("kept"), kept},
                     {QStringLiteral("deleted"), deleted}});
    }
    return ExitOk;
}

} // namespace

void addToolCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("find"),
                         QStringLiteral("find TEXT [--case] [--category C | FILE... | FOLDER/...]  count TEXT in the private copies"), findCommand,
                         QStringLiteral("--bytes  TEXT holds \\xNN escapes, each one byte, and \\\\ for a backslash\n"
                                        "--case  match upper and lower case exactly\n--category C  only the files of this category")}
             << Command {QStringLiteral("replace"),
                         QStringLiteral("replace TEXT --with NEW (FILE... | --all-available)  replace under check-out and check-in"),
                         replaceCommand,
                         QStringLiteral("--with NEW  the replacement text\n"
                                        "--bytes  TEXT and NEW hold \\xNN escapes, each one byte, and \\\\ for a backslash\n"
                                        "--case  match upper and lower case exactly\n"
                                        "--all-available  every file of the project that is available")}
             << Command {QStringLiteral("cleanup"),
                         QStringLiteral("cleanup [PATTERN...] [--recursive] [--dry-run]  delete matching files of the private directory"),
                         cleanupCommand,
                         QStringLiteral("--recursive  match the file names in every folder below it too\n"
                                        "--dry-run  list the matches, delete nothing")};
}

} // namespace orv::cli
