/*
 * Implements the commands that show a project's state: its master list, uncontrolled private
 * files, category tree, a file's versions and the content of one version. Each checks the form of
 * its arguments, opens the workspace (which logs on), fetches its data and writes it as text or,
 * where offered, as JSON. Commands that take a single file share fileUnderControl, which does the
 * logon, the name translation and the row lookup in one step. Names and other free text are
 * escaped in text listings, while JSON and file content go out exactly.
 */
#include "FlowCli.h"

#include "archive/StoredContent.h"
#include "archive/VersionHistory.h"
#include "db/Schema.h"
#include "editor/VersionCompare.h"
#include "flows/CommandRule.h"
#include "flows/MasterList.h"
#include "flows/NavigatorTree.h"
#include "flows/PrivateList.h"

#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace orv::cli {

namespace {

// Fields are joined as they are, so callers escape free text first; a tab inside a name would
// otherwise look like another column.
QString joined(const QStringList &fields)
{
    return fields.join(QLatin1Char('\t'));
}

int statusCommand(Context &c)
{
    // Positional arguments are not counted, because any number of folders may be given.
    auto a = Args::parse(c.args, {QStringLiteral("--category")}, {});
    if (!a)
        return c.usage(QStringLiteral("usage: orvane-cli status [FOLDER/...] [--category CAT] [--json]"));
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    // Needs the workspace, since folder arguments are read against its private directory; a
    // refusal has already been printed when this gives none.
    const auto folders = foldersOf(c, *ws, a->positional);
    if (!folders)
        return ExitRefused;
    // A read of the list: no window is refreshed, so no event is written and nothing is committed.
    auto list = flows::buildMasterList(*ws, a->value(QStringLiteral("--category")));
    if (!list)
        return c.refuse(list.error().text);
    // By name, the view's first column; sorting pointers keeps a list of thousands quick.
    std::vector<const flows::MasterRow *> rows;
    // rows holds pointers into list->rows, so that list must stay unchanged until the output is
    // done.
    rows.reserve(list->rows.size());
    // r has to be a reference: with a copy, the stored pointer would dangle after each turn of the
    // loop.
    for (const auto &r : list->rows)
        if (inAnyFolder(r.filename, *folders))
            rows.push_back(&r);
    // Column 0 is the name; rows that compare equal keep the order the list gave them.
    std::stable_sort(rows.begin(), rows.end(), [](const auto *x, const auto *y) { return flows::masterRowLess(*x, *y, 0); });
    if (c.json) {
        QJsonArray out;
        for (const auto *r : rows)
            out.append(QJsonObject {{QStringLiteral("name"), r->filename},
                                    {QStringLiteral("size"), r->filesize},
                                    {QStringLiteral("version"), r->version},
                                    {QStringLiteral("lastEdit"), r->lastEdit},
                                    {QStringLiteral("status"), r->statusText}});
        c.printJson(out);
        return ExitOk;
    }
    // Written in parts: a list of thousands of files needs no copy of itself in memory.
    constexpr qsizetype partRows = 512;
    QString out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto *r = rows[i];
        appendEscaped(out, r->filename);
        out += QLatin1Char('\t') % r->filesize % QLatin1Char('\t') % r->version % QLatin1Char('\t');
        appendEscaped(out, r->lastEdit);
        out += QLatin1Char('\t') % r->statusText % QLatin1Char('\n');
        // Counts from one so that a part goes out after each full 512 rows. With 1300 rows, parts
        // go out after rows 512 and 1024, and the last 276 are left for the print below.
        if ((i + 1) % partRows == 0) {
            c.printPart(out);
            out.clear();
        }
    }
    // Prints the rows left over together with the summary; out is empty when there are no rows or
    // an exact multiple of 512. The counts are those of the list as built, before the folder
    // filter.
    c.print(out + list->counts.summary());
    return ExitOk;
}

int privateCommand(Context &c)
{
    auto a = Args::parse(c.args, {}, {QStringLiteral("--all")});
    if (!a || !a->positional.isEmpty())
        return c.usage(QStringLiteral(
            "usage: orvane-cli private [--all] [--json]\n--all lists every file, not only those matching the project's filters."));
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    auto list = flows::refreshPrivateList(*ws, a->has(QStringLiteral("--all")));
    if (!list)
        return c.refuse(list.error().text);
    if (c.json) {
        QJsonArray rows;
        for (const auto &r : list->rows) {
            QJsonObject row {{QStringLiteral("name"), r.name}, {QStringLiteral("size"), r.size}};
            // The key is present only for a file that has a refusal, so a reader of the JSON tests
            // for the key and not for an empty text.
            if (!r.refusal.isEmpty())
                row.insert(QStringLiteral("refused"), r.refusal);
            rows.append(row);
        }
        c.printJson(rows);
        return ExitOk;
    }
    // A refused file gets a third field with the reason; other lines have two. The size here is
    // the display text, whereas the JSON carries the size value.
    for (const auto &r : list->rows)
        c.print(r.refusal.isEmpty() ? joined({shown(r.name), r.sizeText})
                                    : joined({shown(r.name), r.sizeText, QStringLiteral("refused: ") + shown(r.refusal)}));
    // The hint appears only in the text form and follows the rows.
    c.print(list->hint);
    return ExitOk;
}

int treeCommand(Context &c)
{
    // The command takes no arguments of its own, so the raw list is tested without parsing; --json
    // was taken out earlier as a global option.
    if (!c.args.isEmpty())
        return c.usage(QStringLiteral("usage: orvane-cli tree [--json]"));
    int rc = ExitOk;
    const auto ws = openWorkspace(c, rc);
    if (!ws)
        return rc;
    auto tree = flows::refreshNavigatorTree(*ws);
    if (!tree)
        return c.refuse(tree.error().text);
    // Built from the inside out, because append stores a copy: versions must be complete before
    // their file is added, and files before their category.
    if (c.json) {
        QJsonArray cats;
        for (const auto &cat : tree->categories) {
            QJsonArray files;
            for (const auto &f : cat.files) {
                QJsonArray versions;
                for (int v : f.versions)
                    versions.append(db::formatVerNo(v));
                files.append(QJsonObject {{QStringLiteral("name"), f.name}, {QStringLiteral("versions"), versions}});
            }
            cats.append(QJsonObject {{QStringLiteral("category"), cat.description}, {QStringLiteral("files"), files}});
        }
        c.printJson(cats);
        return ExitOk;
    }
    c.print(shown(tree->projectDescription));
    for (const auto &cat : tree->categories) {
        c.print(QStringLiteral("  ") + shown(cat.description));
        c.print(QStringLiteral("    ") + shown(cat.groupText()));
        for (const auto &f : cat.files) {
            c.print(QStringLiteral("      ") + shown(f.name));
            for (int v : f.versions)
                c.print(QStringLiteral("        ") + db::formatVerNo(v));
        }
    }
    return ExitOk;
}

int versionsCommand(Context &c)
{
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 1)
        return c.usage(QStringLiteral("usage: orvane-cli versions FILE [--json]"));
    int rc = ExitOk;
    const auto file = fileUnderControl(c, a->positional.first(), rc);
    if (!file)
        return rc;
    // The names refer into *file, which therefore has to live until the end of the command.
    const auto &[ws, name, row] = *file;
    // The history supplies the archived versions only; the current one comes from the file's own
    // row.
    auto history = archive::versionsOf(ws.db(), ws.project.Code, name);
    if (!history)
        return c.refuse(history.error().text);
    QJsonArray rows;
    // Shows one version in either form: with --json it collects an object for the single array
    // printed at the end, otherwise it prints the line at once. An invalid date or time becomes an
    // empty string, so its column stays in place but blank.
    auto show = [&](int verNo, const QDate &date, const QTime &time, bool current) {
        const QString d = date.toString(Qt::ISODate), t = time.toString(QStringLiteral("HH:mm:ss"));
        if (c.json)
            rows.append(QJsonObject {{QStringLiteral("version"), db::formatVerNo(verNo)},
                                     {QStringLiteral("date"), d},
                                     {QStringLiteral("time"), t},
                                     {QStringLiteral("current"), current}});
        else
            c.print(joined({db::formatVerNo(verNo), d, t, current ? QStringLiteral("current") : QStringLiteral("archived")}));
    };
    for (const auto &v : *history)
        show(v.VerNo, v.CheckInDate, v.CheckInTime, false);
    // The current version comes last, after all archived ones, and is the only entry marked
    // current.
    show(row.VerNo, row.CheckInDate, row.CheckInTime, true);
    if (c.json)
        c.printJson(rows);
    return ExitOk;
}

// Writes the bytes of one stored version to stdout with no escaping or added line break, so the
// output can be redirected into a file.
int catCommand(Context &c)
{
    auto a = Args::parse(c.args, {QStringLiteral("--version")}, {});
    if (!a || a->positional.size() != 1)
        return c.usage(QStringLiteral("usage: orvane-cli cat FILE [--version V]"));
    int rc = ExitOk;
    const auto file = fileUnderControl(c, a->positional.first(), rc);
    if (!file)
        return rc;
    const auto &[ws, name, row] = *file;
    // Without --version the current master copy is printed.
    int verNo = row.VerNo;
    if (a->has(QStringLiteral("--version"))) {
        bool ok = false;
        verNo = db::parseVerNo(a->value(QStringLiteral("--version")), &ok);
        // This check comes after the logon and the file lookup, so an unknown file is reported
        // before a malformed version number.
        if (!ok)
            return c.usage(versionOptionText(QStringLiteral("--version")));
    }
    // Finds the key under which the store holds this version; a failed lookup is refused before
    // anything is written.
    const auto stored = editor::storedVersionKey(ws, row, verNo);
    if (!stored)
        return c.refuse(stored.error().text);
    auto done = ws.store().readPlain(*stored, [](const char *data, qint64 size) -> Status {
        // The length is passed along, so zero bytes in the content are written like any others. A
        // short write, for instance on a full disk, becomes a failed Status and ends up in the
        // refusal below.
        if (std::fwrite(data, 1, size_t(size), stdout) != size_t(size))
            return fail(QStringLiteral("Cannot write to the standard output."));
        return {};
    });
    // Flushed before the result is looked at, so content already buffered goes out ahead of an
    // error text on stderr.
    std::fflush(stdout);
    if (!done)
        return c.refuse(done.error().text);
    return ExitOk;
}

} // namespace

std::optional<NamedFile> fileUnderControl(Context &c, const QString &arg, int &rc)
{
    // On failure openWorkspace has printed the refusal and set rc, so nothing more is needed here.
    auto ws = openWorkspace(c, rc);
    if (!ws)
        return std::nullopt;
    int refused = 0;
    // With one argument the result is either one name or one refusal; names.first() is therefore
    // valid once refused is known to be 0.
    const QStringList names = fileNamesOf(c, *ws, {arg}, refused);
    if (refused) {
        rc = ExitRefused;
        return std::nullopt;
    }
    auto row = ws->findFile(names.first());
    // Two things can go wrong: the lookup itself fails, and then row carries the error text, or it
    // succeeds without finding a row, which means the file is not under control.
    if (!row || !*row) {
        rc = c.refuse(row ? flows::notUnderControlText(names.first(), ws->project.Description) : row.error().text);
        return std::nullopt;
    }
    // The workspace is moved into the result, so ws must not be used after this; rc still holds
    // ExitOk from the logon.
    return NamedFile {std::move(*ws), names.first(), **row};
}

QString versionOptionText(const QString &option)
{
    return QStringLiteral("%1 takes a version number such as 1.02.").arg(option);
}

void addFlowCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("status"), QStringLiteral("status [--category CAT]  the master list: files, versions and status"),
                         statusCommand,
                         QStringLiteral("--category CAT  only the files of this category\n"
                                        "FOLDER/  only the files in this folder of the private directory and its subfolders")}
             << Command {QStringLiteral("private"),
                         QStringLiteral("private [--all]        files of the private directory not under control"), privateCommand,
                         QStringLiteral("--all  also the files the project's filters leave out")}
             << Command {QStringLiteral("tree"), QStringLiteral("tree                   categories, files and archived versions"),
                         treeCommand}
             << Command {QStringLiteral("versions"), QStringLiteral("versions FILE          a file's archived and current versions"),
                         versionsCommand}
             << Command {QStringLiteral("cat"), QStringLiteral("cat FILE [--version V]  print the master copy or an archived version"),
                         catCommand, QStringLiteral("--version V  the archived version V (such as 1.02)")};
    // Adds the commands that act on files after these listing ones, so a caller gets both groups
    // from one call.
    addFlowFileCommands(commands);
}

} // namespace orv::cli
