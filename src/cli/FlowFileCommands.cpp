/*
 * Carries out the command-line commands that add, fetch, check out and in, revert, move, remove
 * and release files of a project, and appends them to the command list. A command parses its
 * arguments first, then opens a workspace, turns the file arguments into project names and hands
 * those to a flow, which talks to the user through c.ui. The outcome is printed and turned into an
 * exit code. The five commands that differ only in texts, rule and flow share runFileFlow. Where
 * several files are given, a refused one is counted and the rest go on, so part of the work may be
 * done although the exit code says refused.
 */
#include "FlowCli.h"

#include "flows/RevertToVersion.h"
#include "db/Schema.h"
#include "db/TableAccess.h"
#include "flows/AddFiles.h"
#include "flows/CheckOutIn.h"
#include "flows/CommandRule.h"
#include "flows/GetRevert.h"
#include "flows/MasterList.h"
#include "flows/PrivateList.h"
#include "flows/ReleaseCheckOut.h"
#include "flows/RemoveMove.h"

#include <QFileInfo>
#include <QMap>

namespace orv::cli {

namespace {

using flows::BatchResult;
using flows::FlowCommand;
using flows::Workspace;

// Success needs both: no argument refused before the flow and nothing left undone by it. With
// three files given, one refused and two finished, refused is 1 and the answer is ExitRefused,
// although two files were processed.
int exitOf(int refused, const BatchResult &r)
{
    return refused == 0 && r.allDone() ? ExitOk : ExitRefused;
}

// The pattern must still hold its "%1" when it gets here; other placeholders have to be filled by
// the caller beforehand. An empty list prints nothing, so callers need not test for it.
void printEach(Context &c, const QStringList &names, const QString &pattern)
{
    for (const QString &n : names)
        c.print(pattern.arg(shown(n)));
}

// A flow on named files: the command-enabling rule of the master view picks the files it may run
// on, the others are refused with their status.
struct FileFlow
{
    QString name;
    QString usage;
    // Handed to gateFiles as the rule to apply. It must belong to the same operation as run, since
    // run gets just the rows this rule has let through.
    FlowCommand command;
    // Runs on the rows the rule has just read.
    std::function<BatchResult(const Workspace &, const QList<db::FileRow> &, Interaction &)> run;
    QString doneText; // "%1" is the file
    // A flow whose result can fill the unchanged list has to set this, because printEach prints a
    // line for each such file.
    QString unchangedText = {}; // for check-in
};

// Takes the command from its arguments to its exit code in two rounds of refusal: fileNamesOf
// drops arguments that name no usable file, then gateFiles drops files whose status does not allow
// the command. What is left runs as one batch.
int runFileFlow(Context &c, const FileFlow &flow)
{
    // Parsed before the workspace is opened, so a wrong command line is answered without a logon.
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.isEmpty())
        return c.usage(flow.usage);
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    int refused = 0;
    const QStringList names = fileNamesOf(c, *ws, a->positional, refused);
    auto gate = flows::gateFiles(*ws, flow.command, names);
    if (!gate)
        return c.refuse(gate.error().text);
    // Adds to the count from fileNamesOf. Of four arguments, one without a usable name and one
    // refused by the rule make refused 2; the other two still run, and the command ends with
    // ExitRefused.
    refused += printRefusals(c, gate->refusals);
    BatchResult result;
    // With no file allowed the flow is not started at all, so it cannot ask the user anything
    // about an empty batch. The flow gets the rows the rule judged, not the names, which saves a
    // second read.
    if (!gate->allowed.isEmpty())
        result = flow.run(*ws, gate->rows, c.ui);
    printEach(c, result.done, flow.doneText);
    printEach(c, result.unchanged, flow.unchangedText);
    return exitOf(refused, result);
}

int checkoutCommand(Context &c)
{
    return runFileFlow(c,
                       {QStringLiteral("checkout"), QStringLiteral("usage: orvane-cli checkout FILE..."), FlowCommand::CheckOut,
                        flows::checkOutRows, QStringLiteral("Checked out '%1'.")});
}

// Check-in is the one flow here with two success texts, as a file can be checked in without
// getting a new version.
int checkinCommand(Context &c)
{
    return runFileFlow(c,
                       {QStringLiteral("checkin"), QStringLiteral("usage: orvane-cli checkin FILE..."), FlowCommand::CheckIn,
                        flows::checkInRows, QStringLiteral("Checked in '%1' (new version)."),
                        QStringLiteral("Checked in '%1' (not changed).")});
}

int getCommand(Context &c)
{
    return runFileFlow(c,
                       {QStringLiteral("get"), QStringLiteral("usage: orvane-cli get FILE..."), FlowCommand::Get, flows::getRows,
                        QStringLiteral("Got '%1'.")});
}

// The usage puts --yes before the command word, and runFileFlow gives Args::parse no option names,
// so that switch is not handled here.
int revertCommand(Context &c)
{
    return runFileFlow(c,
                       {QStringLiteral("revert"), QStringLiteral("usage: orvane-cli [--yes] revert FILE..."), FlowCommand::Revert,
                        flows::revertRows, QStringLiteral("Reverted '%1' to the last check-in.")});
}

int removeCommand(Context &c)
{
    return runFileFlow(c,
                       {QStringLiteral("remove"), QStringLiteral("usage: orvane-cli [--yes] remove FILE..."), FlowCommand::Remove,
                        flows::removeRows, QStringLiteral("Removed '%1' from the project.")});
}

// Works on a whole list instead of named files: the list is built for the category and passed to
// synchronise, which picks the work from it. File arguments are answered with the usage text, so
// nobody takes this for a sync of single files.
int syncCommand(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--category")}, {});
    if (!a || !a->positional.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli sync [--category CAT]"));
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    const QString category = a->value(QStringLiteral("--category"));
    auto list = flows::buildMasterList(*ws, category);
    if (!list)
        return c.refuse(list.error().text);
    // No list is shown afterwards, so none is built again.
    const BatchResult result = flows::synchronise(*ws, *list, c.ui);
    printEach(c, result.done, QStringLiteral("Got '%1'."));
    // No file was named, so none can have been refused beforehand; the batch alone decides the
    // exit code.
    return exitOf(0, result);
}

// Sorts the arguments into names to add before anything is added. A folder is replaced by the
// files found under it, a single file is checked here, and unsuitable arguments are reported and
// counted. A failed database or folder read ends the command while nothing has been added yet.
int addCommand(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--category"), QStringLiteral("--description")}, {QStringLiteral("--recursive")});
    if (!a || a->positional.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli add FILE|FOLDER... [--recursive] [--category CAT] [--description TEXT]\n"
                                      "Without --category the files go to the project's own category, Miscellaneous."));
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    const bool recursive = a->has(QStringLiteral("--recursive"));
    int refused = 0;
    QStringList names;
    for (const QString &arg : a->positional) {
        const auto name = projectNameOf(*ws, arg);
        // An empty name stands for the private directory itself, so its path is localDir. The
        // empty result in the last case is not looked at, because an argument without a name is
        // refused further down.
        const auto path = name ? (name->isEmpty() ? Result<QString>(ws->localDir) : ws->privatePath(*name)) : Result<QString>();
        // QFileInfo follows links, so a link to a folder also counts as a directory and has to be
        // excluded by hand. Such a link is not walked into; it goes on to the single-file checks,
        // where isFile turns it down.
        if (name && path && QFileInfo(*path).isDir() && !QFileInfo(*path).isSymLink()) {
            if (!recursive) {
                c.ui.error(QStringLiteral("'%1' is a folder; add --recursive to add the files in it.").arg(arg));
                ++refused;
                continue;
            }
            // These names skip the single-file checks below. A folder with nothing to add gives an
            // empty list and does not count as refused.
            auto inside = flows::privateFilesUnder(*ws, *name);
            if (!inside)
                return c.refuse(inside.error().text);
            names << *inside;
            continue;
        }
        if (!name || name->isEmpty()) {
            c.ui.error(QStringLiteral("'%1' is not a file of the private directory '%2'.").arg(arg, ws->localDir));
            ++refused;
            continue;
        }
        auto row = ws->findFile(*name);
        // Two levels: a false row means the lookup itself failed and ends the command, while an
        // empty optional inside it just means that the project has no such file.
        if (!row)
            return c.refuse(row.error().text);
        // Tested before the path, so a file already under control is reported as such even if its
        // private copy is missing.
        if (*row)
            c.ui.error(QStringLiteral("'%1' is already under version control in project '%2'.").arg(*name, ws->project.Description));
        else if (!path && path.error().code != EINVAL)
            c.ui.error(path.error().text);
        else if (path && !QFileInfo(*path).isFile())
            c.ui.error(QStringLiteral("'%1' is not a file of the private directory '%2'.").arg(*name, ws->localDir));
        else {
            names << *name; // a bad name is refused by the flow with its reason
            continue;
        }
        // Reached from the three error branches only; the accepted name has left with continue.
        ++refused;
    }
    QString category = a->value(QStringLiteral("--category"));
    // Asks whether the option was given, not whether it has text, so a category that was typed is
    // not replaced by the default one.
    if (!a->has(QStringLiteral("--category"))) {
        auto own = flows::defaultCategory(*ws);
        if (!own)
            return c.refuse(own.error().text);
        category = *own;
    }
    BatchResult result;
    if (!names.isEmpty())
        result = flows::addFiles(*ws, names, flows::addAllTo(category, a->value(QStringLiteral("--description"))), c.ui);
    // Both placeholders are filled in one call, and "%1" is replaced by itself to keep it for
    // printEach. For a category Docs the pattern becomes "Added '%1' to category 'Docs'.", and
    // each file name goes in afterwards.
    printEach(c, result.done, QStringLiteral("Added '%1' to category '%2'.").arg(QStringLiteral("%1"), shown(category)));
    return exitOf(refused, result);
}

// Checks the target category first, then sorts all files by their present category, and only then
// starts to move. A lookup that fails during sorting therefore ends the command with no file
// moved.
int moveCommand(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--to")}, {});
    if (!a || a->positional.isEmpty() || !a->has(QStringLiteral("--to")))
        return c.usage(QStringLiteral("usage: orvane-cli move FILE... --to CAT"));
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    const QString target = a->value(QStringLiteral("--to"));
    int refused = 0;
    const QStringList names = fileNamesOf(c, *ws, a->positional, refused);

    // The files go in groups by the category they are in, as when dragged from that category's list.
    auto cats = flows::categoryChoices(*ws);
    if (!cats)
        return c.refuse(cats.error().text);
    if (!cats->contains(target))
        return c.refuse(flows::noSuchCategoryText(target, ws->project.Description));
    auto catRows = db::Table<db::CatRow>(ws->db()).rows(db::Where().eq(QStringLiteral("ProjCode"), ws->project.Code));
    if (!catRows)
        return c.refuse(catRows.error().text);
    // File rows hold a category code, while the target and moveFilesToCategory work with names;
    // this map translates between them.
    QMap<int, QString> catNames;
    for (const auto &cat : *catRows)
        catNames.insert(cat.CatCode, cat.Description);
    // One call is made per source category, in name order because QMap is sorted. With target
    // Docs, a.c and c.c in Source and b.h in Headers, the first call moves b.h and the second
    // moves a.c and c.c.
    QMap<QString, QStringList> groups;
    for (const QString &name : names) {
        auto row = ws->findFile(name);
        if (!row)
            return c.refuse(row.error().text);
        if (!*row) {
            c.ui.error(flows::notUnderControlText(name, ws->project.Description));
            ++refused;
        } else if (catNames.value((*row)->CatCode) == target) {
            // Not counted as refused: the file is where the user wants it, so repeating a move can
            // still end with ExitOk.
            c.print(QStringLiteral("'%1' is in category '%2' already.").arg(shown(name), shown(target)));
        } else {
            // A code missing from catNames gives an empty name, so files whose category is gone
            // gather under the empty key, which the loop below picks out.
            groups[catNames.value((*row)->CatCode)] << name;
        }
    }
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.key().isEmpty()) { // a file whose category is gone can only be moved by an administrator
            refused
                += printRefusals(c, {QStringLiteral("The category of %1 no longer exists.").arg(it.value().join(QStringLiteral(", ")))});
            continue;
        }
        // The answer covers the whole group: false for a group of three files adds 3 to refused.
        // Groups stand alone, so those moved earlier stay moved when a later one fails.
        if (flows::moveFilesToCategory(*ws, target, it.key(), it.value(), c.ui))
            printEach(c, it.value(), QStringLiteral("Moved '%1' to category '%2'.").arg(QStringLiteral("%1"), shown(target)));
        else
            refused += int(it.value().size());
    }
    return refused == 0 ? ExitOk : ExitRefused;
}

int revertToCommand(Context &c)
{
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 2)
        return c.usage(QStringLiteral("usage: orvane-cli [--yes] revert-to FILE VERSION"));
    bool ok = false;
    // Read before the workspace is opened, so a malformed version is answered without a logon.
    const int verNo = db::parseVerNo(a->positional.at(1), &ok);
    if (!ok)
        return c.usage(QStringLiteral("VERSION is a version number such as 1.02."));
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    int refused = 0;
    const QStringList names = fileNamesOf(c, *ws, {a->positional.first()}, refused);
    // names.first() below needs a non-empty list, so a refused argument has to end the command
    // here.
    if (refused)
        return ExitRefused;
    if (!flows::revertToVersion(*ws, names.first(), verNo, c.ui))
        return ExitRefused;
    c.print(QStringLiteral("Reverted '%1' to version %2.").arg(shown(names.first()), db::formatVerNo(verNo)));
    return ExitOk;
}

// The administrator frees files of the active project, or of the project named.
int releaseCommand(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--project")}, {});
    if (!a || a->positional.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli [--yes] release FILE... [--project NAME]"));
    int rc = ExitOk;
    // Filled in one of two ways: by hand for a named project, or by openWorkspace for the active
    // one. The code after the branch does not care which.
    std::optional<Workspace> ws;
    if (a->has(QStringLiteral("--project"))) {
        if ((rc = c.logOn()) != ExitOk)
            return rc;
        const auto project = namedProject(c, a->value(QStringLiteral("--project")), rc);
        if (!project)
            return rc;
        // Only the session, the project and the user's initials are set. localDir keeps its
        // default, so code that gets this workspace cannot count on a private directory. The
        // session stays owned by the context and is merely pointed to.
        ws = Workspace {};
        ws->session = c.session.get();
        ws->project = *project;
        ws->user.UserInits = c.session->currentUser();
    } else if (!(ws = openWorkspace(c, rc))) {
        return rc;
    }
    // Needs a logged-on user, hence its place after both branches, and it comes before the file
    // arguments are looked at.
    if (ws->currentUser() != db::administratorInits())
        return c.refuse(flows::releaseAdministratorOnlyText());
    int refused = 0;
    const QStringList names = fileNamesOf(c, *ws, a->positional, refused);
    const BatchResult result = flows::releaseCheckOuts(*ws, names, c.ui);
    printEach(c, result.done, QStringLiteral("Released '%1'."));
    return exitOf(refused, result);
}

} // namespace

// Each entry holds the command word, its line in the command list, the function and, where there
// are options, their help. The usage texts in the functions above are separate strings, so a new
// option has to be entered in Args::parse, in the usage text and here.
void addFlowFileCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("add"),
                         QStringLiteral("add FILE|FOLDER... [--recursive] [--category C] [--description D]  put private files under control"),
                         addCommand,
                         QStringLiteral("--recursive  add the files of each FOLDER and its subfolders that match the project's filters\n"
                                        "--category C  the category (else the project's own, Miscellaneous)\n"
                                        "--description D  the description of every file added")}
             << Command {QStringLiteral("checkout"), QStringLiteral("checkout FILE...       check files out"), checkoutCommand}
             << Command {QStringLiteral("checkin"), QStringLiteral("checkin FILE...        check files in"), checkinCommand}
             << Command {QStringLiteral("get"), QStringLiteral("get FILE...            fetch new or changed files"), getCommand}
             << Command {QStringLiteral("sync"), QStringLiteral("sync [--category C]    fetch every new or changed file"), syncCommand,
                         QStringLiteral("--category C  only the files of this category")}
             << Command {QStringLiteral("revert"),
                         QStringLiteral("revert FILE...         put the last checked-in version back over private copies"), revertCommand}
             << Command {QStringLiteral("remove"), QStringLiteral("remove FILE...         take files out of the project"), removeCommand}
             << Command {QStringLiteral("move"), QStringLiteral("move FILE... --to CAT  move files to another category"), moveCommand,
                         QStringLiteral("--to CAT  the category to move to")}
             << Command {QStringLiteral("revert-to"), QStringLiteral("revert-to FILE VERSION  make an archived version current again"),
                         revertToCommand}
             << Command {QStringLiteral("release"),
                         QStringLiteral("release FILE... [--project NAME]  free files checked out by others (administrator)"),
                         releaseCommand, QStringLiteral("--project NAME  the project of the files (else the active project)")};
}

} // namespace orv::cli
