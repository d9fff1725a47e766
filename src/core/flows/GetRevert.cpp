#include "GetRevert.h"

#include "SyncGroup.h"
#include "archive/MasterCopy.h"
#include "archive/Transfer.h"
#include "archive/VersionStamp.h"
#include "EventLog.h"

namespace orv::flows {

namespace {

struct Copies
{
    db::FileRow row;
    QString privatePath;
};

// The row and both paths of a file, or the reason shown.
std::optional<Copies> locate(const Workspace &ws, const QString &fileName, Interaction &ui)
{
    const auto found = ws.fileForFlow(fileName, ui);
    if (!found)
        return std::nullopt;
    const auto paths = ws.copiesOf(fileName, ui);
    if (!paths)
        return std::nullopt;
    // A check-in that stopped between storing its row and putting its master copy in place is
    // finished first, so the copy fetched is never older than the row read.
    archive::settleMasterCopy(ws.store(), fileName, found->VerNo, false);
    return Copies {*found, paths->privateCopy};
}

BatchResult fetchAll(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    orv::EventBatch events(*ws.session);
    SyncGroup syncs;
    BatchResult result;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        ui.progress(i, fileNames.size());
        ui.pumpEvents();
        result.add(fileNames.at(i), fetchFile(ws, fileNames.at(i), ui));
    }
    syncs.close(ui);
    ui.progress(fileNames.size(), fileNames.size());
    return result;
}

} // namespace

QString revertQuestion()
{
    return QStringLiteral("This facility will revert your private version\nof the selected file(s) to the last checked in\n"
                          "version in the database.\n\nAre you sure you want to continue?");
}

Status fetchCurrentVersion(const Workspace &ws, const db::FileRow &row, const QString &privatePath, bool readOnly, Interaction &ui)
{
    // The copy takes its place with the current version's stamp and its attribute already set.
    ORV_TRY(ws.download(row.Filename, privatePath, ui, archive::PlainFinish {row.VersionA, readOnly}));
    ws.log(QStringLiteral("Got new/changed file '%1'.").arg(row.Filename), false);
    return {};
}

FileResult fetchFile(const Workspace &ws, const QString &fileName, Interaction &ui)
{
    const auto copies = locate(ws, fileName, ui);
    if (!copies || !fetchCurrentVersion(ws, copies->row, copies->privatePath, ws.user.MakeReadOnly, ui))
        return FileResult::Skipped; // reported
    return FileResult::Done;
}

BatchResult getFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    ui.status(QStringLiteral("Getting New/Changed File(s) ..."));
    return fetchAll(ws, fileNames, ui);
}

BatchResult synchronise(const Workspace &ws, const MasterList &list, Interaction &ui)
{
    ui.status(QStringLiteral("Getting New/Changed File(s) ..."));
    ws.log(QStringLiteral("Started synchronise."), false);
    QStringList wanted;
    for (const auto &row : list.rows)
        if (row.statusText.startsWith(QLatin1String("New")) || row.statusText.startsWith(QLatin1String("Cha")))
            wanted << row.filename;
    return fetchAll(ws, wanted, ui);
}

BatchResult revertFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    BatchResult result;
    if (!ui.confirm(revertQuestion())) {
        result.aborted = true;
        return result;
    }
    ui.status(QStringLiteral("Reverting Selected File(s) ..."));
    orv::EventBatch events(*ws.session);
    SyncGroup syncs;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        ui.progress(i, fileNames.size());
        ui.pumpEvents();
        const QString &fileName = fileNames.at(i);
        const auto copies = locate(ws, fileName, ui);
        if (!copies || !ws.download(fileName, copies->privatePath, ui)) {
            result.add(fileName, FileResult::Skipped);
            continue;
        }
        (void)archive::touchFile(copies->privatePath, ui);
        ws.log(QStringLiteral("Reverted file '%1' to last check-in.").arg(fileName), false);
        result.add(fileName, FileResult::Done);
    }
    syncs.close(ui);
    ui.progress(fileNames.size(), fileNames.size());
    return result;
}

} // namespace orv::flows
