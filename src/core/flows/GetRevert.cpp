#include "GetRevert.h"

#include "SyncGroup.h"
#include "archive/MasterCopy.h"
#include "archive/Transfer.h"
#include "archive/VersionStamp.h"
#include "EventLog.h"
#include "db/TableAccess.h"

#include <QHash>
#include <QSet>

namespace orv::flows {

namespace {

struct Copies
{
    db::FileRow row;
    QString privatePath;
};

// Both paths of a file whose row was read, or the reason shown.
std::optional<Copies> locateRow(const Workspace &ws, const db::FileRow &row, Interaction &ui)
{
    const auto paths = ws.copiesOf(row.Filename, ui);
    if (!paths)
        return std::nullopt;
    // A check-in that stopped between storing its row and putting its master copy in place is
    // finished first, so the copy fetched is never older than the row read.
    archive::settleMasterCopy(ws.store(), row.Filename, row.VerNo, false);
    return Copies {row, paths->privateCopy};
}

// The row and both paths of a file, or the reason shown.
std::optional<Copies> locate(const Workspace &ws, const QString &fileName, const RowsRead &read, Interaction &ui)
{
    const auto found = read.rowFor(ws, fileName, ui);
    if (!found)
        return std::nullopt;
    return locateRow(ws, *found, ui);
}

FileResult fetchLocated(const Workspace &ws, const std::optional<Copies> &copies, Interaction &ui)
{
    if (!copies || !fetchCurrentVersion(ws, copies->row, copies->privatePath, ws.user.MakeReadOnly, ui))
        return FileResult::Skipped; // reported
    return FileResult::Done;
}

// Runs fetch over the files in order with the progress, the events and the file syncs of one batch.
BatchResult fetchEach(const QStringList &fileNames, const Workspace &ws, Interaction &ui,
                      const std::function<FileResult(const QString &)> &fetch)
{
    orv::EventBatch events(*ws.session);
    SyncGroup syncs;
    BatchResult result;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        ui.progress(i, fileNames.size());
        ui.pumpEvents();
        result.add(fileNames.at(i), fetch(fileNames.at(i)));
    }
    syncs.close(ui);
    ui.progress(fileNames.size(), fileNames.size());
    return result;
}

// The rows of the named files, from one walk of the project's rows in key order; a name without a
// row is left out.
Result<QHash<QString, db::FileRow>> rowsOf(const Workspace &ws, const QStringList &fileNames)
{
    const QSet<QString> names(fileNames.cbegin(), fileNames.cend());
    QHash<QString, db::FileRow> rows;
    rows.reserve(names.size());
    const db::Where all = db::Where()
                              .eq(QStringLiteral("ProjCode"), ws.project.Code)
                              .fields({QStringLiteral("Filename"), QStringLiteral("VersionA"), QStringLiteral("VerNo")});
    ORV_TRY(db::Table<db::FileRow>(ws.db()).walk(all, [&](const db::FileRow &f) {
        if (names.contains(f.Filename))
            rows.insert(f.Filename, f);
        return true;
    }));
    return rows;
}

BatchResult getEach(const Workspace &ws, const RowsRead &read, Interaction &ui)
{
    const QStringList &fileNames = read.names();
    ui.status(QStringLiteral("Getting New/Changed File(s) ..."));
    return fetchEach(fileNames, ws, ui, [&](const QString &fileName) { return fetchLocated(ws, locate(ws, fileName, read, ui), ui); });
}

BatchResult revertEach(const Workspace &ws, const RowsRead &read, Interaction &ui)
{
    const QStringList &fileNames = read.names();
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
        const auto copies = locate(ws, fileName, read, ui);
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
    return fetchLocated(ws, locate(ws, fileName, RowsRead(), ui), ui);
}

BatchResult getFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    return getEach(ws, RowsRead(fileNames), ui);
}

BatchResult getRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui)
{
    return getEach(ws, RowsRead(rows), ui);
}

BatchResult synchronise(const Workspace &ws, const MasterList &list, Interaction &ui)
{
    ui.status(QStringLiteral("Getting New/Changed File(s) ..."));
    ws.log(QStringLiteral("Started synchronise."), false);
    QStringList wanted;
    for (const auto &row : list.rows)
        if (row.statusText.startsWith(QLatin1String("New")) || row.statusText.startsWith(QLatin1String("Cha")))
            wanted << row.filename;
    // Many files: their rows come from one walk rather than a lookup each.
    const auto rows = rowsOf(ws, wanted);
    if (!rows) {
        ui.error(rows.error().text);
        BatchResult result;
        result.skipped = wanted;
        return result;
    }
    return fetchEach(wanted, ws, ui, [&](const QString &fileName) {
        const auto row = rows->constFind(fileName);
        if (row == rows->cend()) {
            ui.error(noDatabaseEntryText(fileName));
            return FileResult::Skipped;
        }
        return fetchLocated(ws, locateRow(ws, *row, ui), ui);
    });
}

BatchResult revertFiles(const Workspace &ws, const QStringList &fileNames, Interaction &ui)
{
    return revertEach(ws, RowsRead(fileNames), ui);
}

BatchResult revertRows(const Workspace &ws, const QList<db::FileRow> &rows, Interaction &ui)
{
    return revertEach(ws, RowsRead(rows), ui);
}

} // namespace orv::flows
