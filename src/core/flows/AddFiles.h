#pragma once

#include "Workspace.h"

#include <functional>

namespace orv::flows {

// The add dialog's buttons.
enum class AddChoice { Okay = 10, OkayToAll = 20, Skip = 30, Abort = 40 };

struct AddAnswer
{
    AddChoice choice = AddChoice::Skip;
    QString category; // description, as chosen in the list
    QString description;
};

// Asked for each file until "to all" is chosen; `single` is true when only one file is selected
// (the dialog then offers neither "to all" nor "skip").
using AddDialog = std::function<AddAnswer(const QString &fileName, bool single)>;

// Answers every file with the same choices, as "Okay to All" does.
AddDialog addAllTo(const QString &category, const QString &description);

// Puts private files under version control at version 1.00 in the chosen category, with the
// "Created by" header where the project asks for it. A file already under control is passed over
// without a question; a name the master directory keeps for its own files, one with a control
// character, or one that is a file's folder or has a file for a folder, is refused. The master copy is in place before the row that names
// it is visible, and a failed upload adds nothing. Abort stops at once; a category removed meanwhile stops the batch with its message.
// Other users are told to refresh unless the batch was aborted.
BatchResult addFiles(const Workspace &ws, const QStringList &fileNames, const AddDialog &dialog, Interaction &ui);

// The add dialog's category list: the project's categories by name.
Result<QStringList> categoryChoices(const Workspace &ws);
// Where added files go unless another category is chosen: the project's own category (code 0,
// "Miscellaneous", which cannot be deleted), else the first by name; empty when there is none.
Result<QString> defaultCategory(const Workspace &ws);

QString categoryGoneText();
QString reservedNameText(const QString &fileName);
// A file and a folder of the same name ("a" and "a/b") cannot both be in a project.
QString folderClashText(const QString &fileName, const QString &clash);
// A name with a control character is refused: it could forge lines wherever it is shown.
QString controlCharacterNameText(const QString &fileName);

} // namespace orv::flows
