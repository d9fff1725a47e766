/*
 * Offers three commands: one turns a binary form file into text, one turns such text back into a
 * binary form file, and one prints a unified diff of two versions of a file. Each checks its
 * arguments before doing any work and then writes either plain output or one JSON object. The two
 * form commands work on ordinary paths and need no logon, while the diff goes through
 * fileUnderControl, which logs on and finds the file's row. The diff also keeps to its own exit
 * codes, so it cannot simply pass on the code of a refusal.
 */
#include "FlowCli.h"

#include "db/Schema.h"
#include "editor/FormFile.h"
#include "editor/TextFile.h"
#include "editor/VersionCompare.h"

#include <QFile>
#include <QJsonDocument>

namespace orv::cli {

namespace {

void printObject(const Context &c, const QJsonObject &o)
{
    // Compact form keeps the object on one line; toJson returns UTF-8, so fromUtf8 gives the text
    // back without loss.
    c.print(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// A form that cannot be shown as text: past the size limit, or not decodable.
int refuseFormText(Context &c, const Error &e)
{
    // The size-limit text stands on its own; other failures get the general decoding message first
    // and the detail below it.
    if (e.code == editor::FormTextTooLarge)
        return c.refuse(e.text);
    return c.refuse(editor::formDecodeFailedText() + QStringLiteral("\n") + e.text);
}

int formText(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli form-text FILE [--json]");
    // No options are declared because --json is global and already sits in c.json when the command
    // runs.
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 1)
        return c.usage(usageText);
    const QString path = a->positional.first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return c.refuse(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (c.json) {
        // JSON needs the text as one string value, so this branch builds all of it in memory
        // instead of taking it in pieces.
        const auto text = editor::formToText(data);
        if (!text)
            return refuseFormText(c, text.error());
        QString shown = *text;
        // Only CR LF pairs change; a lone CR or LF stays as it is.
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        printObject(c, {{QStringLiteral("file"), path}, {QStringLiteral("text"), shown}});
        return ExitOk;
    }
    // Written as it is made: the text can be many times the size of the form.
    const auto written = editor::formToText(data,
                                            {[&c](QStringView piece) {
                                                 // The piece is only a view, so it is copied before
                                                 // the line breaks are replaced.
                                                 QString shown = piece.toString();
                                                 shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                                                 // printPart adds no line break, so the pieces join
                                                 // up exactly as they were made.
                                                 c.printPart(shown);
                                             },
                                             {}});
    // Pieces printed before a failure stay on stdout; the exit code and the text on stderr tell
    // the caller that the output is incomplete.
    if (!written)
        return refuseFormText(c, written.error());
    return ExitOk;
}

// Loads, converts in memory and only then writes, so an unreadable source or a syntax error ends
// the command before OUT is touched.
int formBinary(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli form-binary TEXTFILE OUT [--json]");
    auto a = Args::parse(c.args, {}, {});
    if (!a || a->positional.size() != 2)
        return c.usage(usageText);
    const QString source = a->positional[0];
    const QString out = a->positional[1];
    const auto text = editor::TextFile::load(source);
    if (!text)
        return c.refuse(QStringLiteral("Cannot read '%1': %2").arg(source, text.error().text));
    const auto binary = editor::formToBinary(text->text());
    if (!binary)
        return c.refuse(editor::formSyntaxErrorText() + QStringLiteral("\n") + binary.error().text);
    if (const auto written = editor::writeFormFile(out, *binary); !written)
        return c.refuse(editor::formSaveFailedText(out) + QStringLiteral("\n") + written.error().text);
    // In the text form the size is filled in before the path, so a path that contains "%1" is not
    // itself taken for a placeholder.
    if (c.json)
        printObject(c, {{QStringLiteral("file"), out}, {QStringLiteral("size"), binary->size()}});
    else
        c.print(QStringLiteral("Wrote %1 bytes to '%2'.").arg(binary->size()).arg(out));
    return ExitOk;
}

// Exit codes as diff gives them: equal, different, and trouble (a usage error or a refusal).
constexpr int DiffEqual = 0;
// Has the same value as ExitRefused, so the code that refuse() returns must not leave the diff
// command: a script would read it as "different".
constexpr int DiffDifferent = 1;
// Has the same value as ExitUsage, which is why usage() results can be returned unchanged.
constexpr int DiffTrouble = 2;

// Gives the word for the "outcome" field of the JSON object. The switch has no default, so a
// compiler can warn when an outcome is added without a word; a value outside the enum gives an
// empty string.
QString outcomeWord(editor::TextCompare::Outcome outcome)
{
    using Outcome = editor::TextCompare::Outcome;
    switch (outcome) {
    case Outcome::Equal:
        return QStringLiteral("equal");
    case Outcome::Different:
        return QStringLiteral("different");
    case Outcome::SameText:
        return QStringLiteral("same-text");
    case Outcome::Binary:
        return QStringLiteral("binary");
    }
    return {};
}

int diffCommand(Context &c)
{
    const QString usageText = QStringLiteral("usage: orvane-cli diff FILE [--version V] [--against V2] [--json]");
    const QString versionOption = QStringLiteral("--version"), againstOption = QStringLiteral("--against");
    auto a = Args::parse(c.args, {versionOption, againstOption}, {});
    // Args lets an option repeat and value() takes the first one, so a second --version or
    // --against is turned down here instead of being silently ignored.
    if (!a || a->positional.size() != 1 || a->values(versionOption).size() > 1 || a->values(againstOption).size() > 1)
        return c.usage(usageText);
    std::optional<int> from, to;
    // Pairs each option with the variable it fills and writes through the pointer. With only
    // "--version 1.02", from is set and to stays empty, which later selects the default side.
    for (const auto &[option, verNo] : {std::pair {versionOption, &from}, std::pair {againstOption, &to}}) {
        if (!a->has(option))
            continue;
        bool ok = false;
        *verNo = db::parseVerNo(a->value(option), &ok);
        // A bad version number ends the command before any logon.
        if (!ok)
            return c.usage(versionOptionText(option));
    }
    // rc is filled in by the call but not returned, since a refusal's code would mean "different"
    // here.
    int rc = ExitOk;
    const auto file = fileUnderControl(c, a->positional.first(), rc);
    if (!file)
        return DiffTrouble; // the refusal is printed
    // The names refer to members of *file, so file must outlive them.
    const auto &[ws, name, row] = *file;
    // Without a version, the current master copy; without another, the private copy.
    const auto older = editor::CompareSide::version(from.value_or(row.VerNo));
    // With no options this compares master to private copy; --version 1.01 alone compares 1.01 to
    // the private copy; --against 1.02 alone compares the master to 1.02.
    const auto newer = to ? editor::CompareSide::version(*to) : editor::CompareSide::privateCopy();
    const auto compared = editor::compareSides(ws, row, older, newer);
    // refuse() is called for its message only; its return value is dropped in favour of
    // DiffTrouble.
    if (!compared) {
        c.refuse(compared.error().text);
        return DiffTrouble;
    }
    const QString text = compared->unified();
    if (c.json)
        printObject(c,
                    {{QStringLiteral("file"), name},
                     {QStringLiteral("from"), compared->oldName},
                     {QStringLiteral("to"), compared->newName},
                     {QStringLiteral("outcome"), outcomeWord(compared->result.outcome())},
                     {QStringLiteral("removed"), compared->result.removedCount()},
                     {QStringLiteral("added"), compared->result.addedCount()},
                     {QStringLiteral("diff"), text}});
    else
        c.printPart(text);
    // Only Equal gives 0. SameText and Binary also count as different, so a script that needs to
    // tell them apart must read the JSON outcome.
    return compared->result.outcome() == editor::TextCompare::Outcome::Equal ? DiffEqual : DiffDifferent;
}

} // namespace

// Nothing runs here: each entry stores its function for later. The synopsis needs at least two
// spaces before the description, and the exit codes named for diff must match the constants above.
void addEditorCommands(QList<Command> &commands)
{
    commands << Command {QStringLiteral("form-text"), QStringLiteral("form-text FILE         print the text form of a binary form file"),
                         formText, QStringLiteral("--json  the file name and its text as one object")}
             << Command {QStringLiteral("form-binary"),
                         QStringLiteral("form-binary TEXTFILE OUT  write the binary form of a text form file"), formBinary,
                         QStringLiteral("--json  the file written and its size as one object")}
             << Command {QStringLiteral("diff"),
                         QStringLiteral("diff FILE [--version V] [--against V2]  a unified diff of two versions of a file; "
                                        "exit 0 equal, 1 different, 2 trouble"),
                         diffCommand,
                         QStringLiteral("--version V  compare from version V (such as 1.02) instead of the current master copy\n"
                                        "--against V2  compare with version V2 instead of the private copy\n"
                                        "--json  both sides, the outcome, the counts of lines and the diff as one object")};
}

} // namespace orv::cli
