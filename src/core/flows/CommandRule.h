#pragma once

#include "Workspace.h"

namespace orv::flows {

// What the master list shows of one selected entry: its status text and "Last edit" initials.
struct MasterEntry
{
    QString statusText;
    QString lastEdit;
};

// The commands of the master view for a selection.
struct MasterCommands
{
    bool checkIn = false;
    bool checkOut = false;
    bool get = false;
    bool remove = false;
    bool request = false;
    bool revert = false;
    bool open = false;
    bool sendTo = false;
    bool properties = false;
};

// The master view's command-enabling rule, on the selected entries.
MasterCommands masterCommands(const QList<MasterEntry> &selected, const QString &currentUser);

enum class FlowCommand { CheckIn, CheckOut, Get, Revert, Remove };
bool isEnabled(const MasterCommands &commands, FlowCommand command);

// Named files split by the rule applied to each file on its own, as if it were the only one
// selected: the allowed ones in order, and a refusal text for each other one.
struct Gate
{
    QStringList allowed;
    QList<db::FileRow> rows; // of the allowed files, as read for the rule
    QStringList refusals;
};
Result<Gate> gateFiles(const Workspace &ws, FlowCommand command, const QStringList &fileNames);

QString notUnderControlText(const QString &fileName, const QString &project);
// Why a file of the given status is not run through the command.
QString refusalText(FlowCommand command, const QString &fileName, const QString &statusText);

} // namespace orv::flows
