/*
 * Works out which commands a selection allows from its status texts and "Last edit" initials
 * alone. The rule folds the selection into all/none flags and combines them, and one lookup reads
 * the result for a single command. The gate puts each named file through that same rule as a
 * selection of one, so a command run by name obeys the master view. Refused names come back with a
 * text giving the reason.
 */
#include "CommandRule.h"

#include "MasterList.h"

namespace orv::flows {

MasterCommands masterCommands(const QList<MasterEntry> &selected, const QString &currentUser)
{
    MasterCommands c;
    // The flags below start true, so an empty selection would otherwise enable check-in and
    // check-out.
    if (selected.isEmpty())
        return c;
    bool allOut = true, noneOut = true; // A, D: status "Che..."
    bool allChanged = true, noneChanged = true; // B, E: "Cha..." or "New..."
    bool allMine = true, noneMine = true; // C, F: "Last edit" is the user
    for (const auto &e : selected) {
        // The rule hangs on how fileStatus words its texts: three letters are just enough to tell
        // "Checked" from "Changed". Rewording a status changes which commands are enabled.
        const QString head = e.statusText.left(3);
        const bool out = head == QLatin1String("Che");
        const bool changed = head == QLatin1String("Cha") || head == QLatin1String("New");
        const bool mine = e.lastEdit == currentUser;
        // A mixed selection clears both flags of a pair. With one "Available" and one "Checked Out
        // By You", allOut and noneOut both end false, so neither check-in nor check-out is
        // enabled.
        allOut &= out;
        noneOut &= !out;
        allChanged &= changed;
        noneChanged &= !changed;
        allMine &= mine;
        noneMine &= !mine;
    }
    c.checkIn = allOut && allMine;
    c.checkOut = noneOut && noneChanged;
    // Files held by others or changed/new files, but not a mixture of the two: that leaves both
    // allOut and allChanged false.
    c.get = (allOut && noneMine) || allChanged;
    c.remove = c.checkOut && !c.checkIn && !c.get;
    // Amounts to all checked out but not all by the user, so a mix of own and others' files
    // enables request while get stays off.
    c.request = allOut && !allChanged && !c.checkIn && !c.checkOut;
    c.revert = c.checkIn;
    c.open = c.sendTo = c.properties = true;
    return c;
}

bool isEnabled(const MasterCommands &commands, FlowCommand command)
{
    switch (command) {
    case FlowCommand::CheckIn:
        return commands.checkIn;
    case FlowCommand::CheckOut:
        return commands.checkOut;
    case FlowCommand::Get:
        return commands.get;
    case FlowCommand::Revert:
        return commands.revert;
    case FlowCommand::Remove:
        return commands.remove;
    }
    return false;
}

QString notUnderControlText(const QString &fileName, const QString &project)
{
    return QStringLiteral("'%1' is not under version control in project '%2'.").arg(fileName, project);
}

QString refusalText(FlowCommand command, const QString &fileName, const QString &statusText)
{
    QString verb, rule;
    switch (command) {
    case FlowCommand::CheckIn:
        verb = QStringLiteral("checked in");
        rule = QStringLiteral("only files \"Checked Out By You\" can be checked in");
        break;
    case FlowCommand::CheckOut:
        verb = QStringLiteral("checked out");
        rule = QStringLiteral("only \"Available\" files can be checked out");
        break;
    case FlowCommand::Get:
        verb = QStringLiteral("fetched");
        rule = QStringLiteral("only new or changed files, or files checked out by others, are fetched");
        break;
    case FlowCommand::Revert:
        verb = QStringLiteral("reverted");
        rule = QStringLiteral("only files \"Checked Out By You\" can be reverted");
        break;
    case FlowCommand::Remove:
        verb = QStringLiteral("removed");
        rule = QStringLiteral("only \"Available\" files can be removed");
        break;
    }
    // One arg call fills all four places in a single pass, so a file name that itself contains
    // "%2" is left as it is.
    return QStringLiteral("'%1' cannot be %2: its status is \"%3\" (%4).").arg(fileName, verb, statusText, rule);
}

// A failed lookup ends the whole gate with its error, while a name without a row is merely refused
// and the loop goes on. Entries of allowed and rows are added in pairs, so the same index means
// the same file in both.
Result<Gate> gateFiles(const Workspace &ws, FlowCommand command, const QStringList &fileNames)
{
    Gate gate;
    for (const QString &name : fileNames) {
        auto file = ws.findFile(name);
        if (!file)
            return fail(file.error());
        if (!*file) {
            gate.refusals << notUnderControlText(name, ws.project.Description);
            continue;
        }
        const MasterRow row = masterRowFor(ws, **file);
        const MasterCommands enabled = masterCommands({{row.statusText, row.lastEdit}}, ws.currentUser());
        if (isEnabled(enabled, command)) {
            gate.allowed << name;
            gate.rows << **file;
        } else {
            gate.refusals << refusalText(command, name, row.statusText);
        }
    }
    return gate;
}

} // namespace orv::flows
