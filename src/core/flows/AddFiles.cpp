#include "AddFiles.h"

#include "Broadcast.h"
#include "ControlEscape.h"
#include "FileStatus.h"
#include "archive/Attributes.h"
#include "archive/FileNames.h"
#include "archive/MasterCopy.h"
#include "archive/VersionStamp.h"
#include "db/TableAccess.h"
#include "EventLog.h"
#include "SyncGroup.h"

#include <QDateTime>
#include <QFileInfo>

namespace orv::flows {

namespace {

constexpr int FirstVersion = 100;

Result<std::optional<db::CatRow>> findCategory(const Workspace &ws, const QString &description)
{
    return db::Table<db::CatRow>(ws.db()).first(
        db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code).eq(QStringLiteral("Description"), description));
}

// A name cannot be a file and a folder of the project at once ("a" and "a/b"): the file of the
// project the name clashes with, or none.
Result<std::optional<QString>> folderClash(const Workspace &ws, const QString &fileName)
{
    for (QString folder = archive::folderOf(fileName); !folder.isEmpty(); folder = archive::folderOf(folder)) {
        auto row = ws.findFile(folder);
        if (!row)
            return fail(row.error());
        if (*row)
            return std::optional<QString>(folder);
    }
    // The files inside a folder of this name sort between "name/" and "name0" ('0' follows '/').
    auto inside = db::Table<db::FileRow>(ws.db()).first(db::Where()
                                                            .eq(QStringLiteral("ProjCode"), ws.project.Code)
                                                            .ge(QStringLiteral("Filename"), QString(fileName + QLatin1Char('/')))
                                                            .lt(QStringLiteral("Filename"), QString(fileName + QLatin1Char('0'))));
    if (!inside)
        return fail(inside.error());
    if (*inside)
        return std::optional<QString>((*inside)->Filename);
    return std::optional<QString>();
}

// Why a file cannot be added whatever is answered, or empty.
QString refusalOf(const Workspace &ws, const QString &fileName)
{
    if (const auto path = ws.privatePath(fileName); !path)
        return ws.badNameText(fileName, path.error());
    if (archive::isReservedName(archive::baseNameOf(fileName)))
        return reservedNameText(fileName);
    auto clash = folderClash(ws, fileName);
    if (!clash)
        return clash.error().text;
    if (*clash)
        return folderClashText(fileName, **clash);
    return {};
}

// What an add still does once its row is stored: the master copy goes in place, then the header
// into the private copy.
struct AddedFile
{
    archive::StagedMasterCopy staged;
    std::optional<archive::CommentedFile> commented;
    db::RowLock nameLock;
    QString privatePath;
};

void finishAdd(const Workspace &ws, AddedFile &added, db::Database::Outcome outcome, Interaction &ui)
{
    if (!added.staged.rowOutcome(outcome)) // a failure is told by the batch
        return;
    if (auto installed = added.staged.install(); !installed) // readers finish it from the stored row
        ui.error(installed.error().text);
    if (added.commented)
        (void)added.commented->commit(ui, {}); // reports its own failure; its event was written with the row
    if (ws.user.MakeReadOnly)
        (void)archive::makeReadOnly(added.privatePath);
}

FileResult addOne(const Workspace &ws, const QString &fileName, const db::CatRow &category, const QString &description, Interaction &ui)
{
    const auto copies = ws.copiesOf(fileName, ui);
    if (!copies || !privateCopyPresent(copies->privateCopy, fileName, ui))
        return FileResult::Skipped;
    const QString &privatePath = copies->privateCopy;
    // The master copy's folders are there before its row is: a row whose copy cannot be put in
    // place would stay unfinished.
    if (auto ready = ws.store().prepareKey(fileName); !ready) {
        ui.error(ready.error().text);
        return FileResult::Skipped;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The header goes into the private copy only once the row that names the file is stored.
    auto commented = contentsWithHeader(ws, privatePath, true, FirstVersion, now, ui);
    const QString newContents = commented ? commented->pendingPath() : privatePath;

    db::FileRow row;
    row.ProjCode = ws.project.Code;
    row.Filename = fileName;
    row.Filesize = formatFileSize(QFileInfo(newContents).size());
    row.LastEdit = ws.currentUser();
    row.Status = StateAvailable;
    row.VersionA = archive::getVersion(newContents);
    row.Description = description;
    row.CatCode = category.CatCode;
    row.VerNo = FirstVersion;
    row.CheckInDate = now.date();
    row.CheckInTime = now.time();

    auto staged = archive::StagedMasterCopy::upload(ws.store(), newContents, fileName, FirstVersion, ui);
    if (!staged)
        return FileResult::Skipped; // reported
    // Held until the copy is in place, so that a removal of the same name cannot delete it.
    auto nameLock = ws.lockName(fileName, ui);
    if (!nameLock)
        return FileResult::Skipped;
    // The row claims the name: of two users adding the same file at once, the one whose insert
    // fails never touches the staged copy.
    auto stored = [&]() -> Status {
        db::Transaction tx(ws.db());
        ORV_TRY(tx.started());
        ORV_TRY(db::Table<db::FileRow>(ws.db()).insert(row));
        ORV_TRY(staged->claim());
        // The events in their order of old, with the row they tell of: the header is written
        // into the private copy once the row is stored.
        if (commented)
            ws.log(commented->eventText(), false);
        ws.log(QStringLiteral("File '%1' added to project.").arg(fileName), true);
        ws.log(QStringLiteral("Uploaded file '%1' to server.").arg(fileName), false);
        auto committed = ws.commitFileRow(tx, row);
        if (!committed && committed.error().code == db::kCommitUncertain)
            staged->rowStored(); // perhaps stored: the upload stays
        return committed;
    }();
    if (!stored) {
        ui.error(
            stored.error().code == db::kUniqueViolation
                ? QStringLiteral("'%1' has just been added to the project\nby another user.\n\nThis file will be skipped.").arg(fileName)
                : stored.error().text);
        return FileResult::Skipped;
    }
    // Committed into a group, the rest waits until the group is stored; the name stays locked till then.
    auto added = std::make_shared<AddedFile>(AddedFile {std::move(*staged), std::move(commented), std::move(*nameLock), privatePath});
    ws.db().whenStored([&ws, &ui, added](db::Database::Outcome outcome) { finishAdd(ws, *added, outcome, ui); });
    return FileResult::Done;
}

} // namespace

QString reservedNameText(const QString &fileName)
{
    return QStringLiteral("'%1' cannot be added to the project:\nthe master directory keeps files of its own\n"
                          "(archived versions) under names of this form.\n\nPlease rename the file; it will be skipped.")
        .arg(fileName);
}

QString folderClashText(const QString &fileName, const QString &clash)
{
    return QStringLiteral("'%1' cannot be added to the project:\n'%2' is a file of it, and one name cannot\n"
                          "be both a file and a folder.\n\nThis file will be skipped.")
        .arg(fileName, clash);
}

QString controlCharacterNameText(const QString &fileName)
{
    return QStringLiteral("'%1' cannot be added to the project:\nits name holds a line break or another control character.\n\n"
                          "Please rename the file; it will be skipped.")
        .arg(escapeControls(fileName));
}

QString categoryGoneText()
{
    return QStringLiteral("The category you have selected\nno longer exists.\n\nThese file(s) will NOT be added\nto the archive.\n\n"
                          "Please contact your administrator.");
}

AddDialog addAllTo(const QString &category, const QString &description)
{
    return [category, description](const QString &, bool) { return AddAnswer {AddChoice::OkayToAll, category, description}; };
}

Result<QStringList> categoryChoices(const Workspace &ws)
{
    auto cats = db::Table<db::CatRow>(ws.db()).rows(db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code));
    if (!cats)
        return fail(cats.error());
    QStringList out;
    for (const auto &c : *cats)
        out << c.Description;
    return out;
}

Result<QString> defaultCategory(const Workspace &ws)
{
    auto own = db::Table<db::CatRow>(ws.db()).first(
        db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code).eq(QStringLiteral("CatCode"), 0));
    if (!own)
        return fail(own.error());
    if (*own)
        return (*own)->Description;
    auto choices = categoryChoices(ws);
    if (!choices)
        return fail(choices.error());
    return choices->value(0);
}

BatchResult addFiles(const Workspace &ws, const QStringList &fileNames, const AddDialog &dialog, Interaction &outerUi)
{
    BatchResult result;
    orv::EventBatch events(*ws.session);
    // The names are locked as each file comes (most are new), and released together at the end.
    std::optional<db::LockBatch> locks;
    lockAllOf(ws, {}, locks);
    GroupedFiles ui(ws.db(), outerUi, result);
    std::optional<SyncGroup> syncs(std::in_place);
    ui.status(QStringLiteral("Adding Selected File(s) to Archive ..."));
    std::optional<AddAnswer> toAll;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        ui.progress(i, fileNames.size());
        ui.pumpEvents();
        const QString &fileName = fileNames.at(i);
        if (hasControlCharacter(fileName)) {
            ui.error(controlCharacterNameText(fileName));
            ui.add(fileName, FileResult::Skipped);
            continue;
        }
        auto existing = ws.findFile(fileName);
        if (!existing) {
            ui.error(existing.error().text);
            ui.add(fileName, FileResult::Skipped);
            continue;
        }
        if (*existing)
            continue; // already under control: passed over without a question
        if (const QString refused = refusalOf(ws, fileName); !refused.isEmpty()) { // before the question: it can never be added
            ui.error(refused);
            ui.add(fileName, FileResult::Skipped);
            continue;
        }

        if (!toAll)
            ui.commit(); // nobody waits on the dialog
        const AddAnswer answer = toAll ? *toAll : dialog(fileName, fileNames.size() == 1);
        if (answer.choice == AddChoice::OkayToAll)
            toAll = answer;
        if (answer.choice == AddChoice::Abort) {
            result.aborted = true;
            break;
        }
        if (answer.choice != AddChoice::Okay && answer.choice != AddChoice::OkayToAll) {
            ui.add(fileName, FileResult::Skipped);
            continue;
        }
        auto category = findCategory(ws, answer.category);
        if (!category) { // the lookup failed (a connection the server dropped): this file only
            ui.error(category.error().text);
            ui.add(fileName, FileResult::Skipped);
            continue;
        }
        if (!*category) {
            ui.error(categoryGoneText());
            result.aborted = true;
            break;
        }
        ui.add(fileName, addOne(ws, fileName, **category, answer.description, ui));
    }
    ui.close();
    syncs->close(ui);
    syncs.reset();
    if (locks)
        if (auto released = locks->releaseAll(); !released)
            ui.error(released.error().text);
    ui.progress(fileNames.size(), fileNames.size());
    // Files added before an abort are in the shared list too: the others are told of them.
    if (result.aborted && result.done.isEmpty())
        return result;
    if (auto told = broadcastRefresh(*ws.session); !told)
        ui.error(told.error().text);
    return result;
}

} // namespace orv::flows
