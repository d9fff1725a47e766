#include "FindReplace.h"

#include "ByteScan.h"
#include "archive/AtomicFile.h"
#include "archive/Attributes.h"
#include "archive/VersionStamp.h"
#include "db/TableAccess.h"
#include "flows/Broadcast.h"
#include "flows/CheckOutIn.h"
#include "flows/FileStatus.h"

#include <QFileInfo>

namespace orv::tools {

Result<QList<FindTarget>> projectScope(const flows::Workspace &ws)
{
    auto rows = db::Table<db::FileRow>(ws.db()).rows(db::Where().eq(QStringLiteral("ProjCode"), ws.project.Code));
    if (!rows)
        return fail(rows.error());
    QList<FindTarget> out;
    out.reserve(rows->size());
    for (const db::FileRow &row : *rows) // the primary key's order: by file name
        out.append({row.Filename, flows::fileStatus(row, row.VersionA, ws.currentUser()).text});
    return out;
}

QList<FindTarget> listScope(const QList<flows::MasterRow> &rows)
{
    QList<FindTarget> out;
    out.reserve(rows.size());
    for (const flows::MasterRow &row : rows)
        out.append({row.filename, row.statusText});
    return out;
}

namespace {

QString findErrorText()
{
    return QStringLiteral("Miscellaneous error occurred\nin FindInFiles().");
}

// Files counted at once between two progress steps: the cores share them, the window still repaints.
constexpr qsizetype kFindBatch = 64;

} // namespace

qint64 findInFile(const flows::Workspace &ws, const QString &fileName, const QByteArray &find, bool ignoreCase, Interaction &ui)
{
    const auto path = ws.privatePath(fileName);
    const ScanOutcome o = path ? scanFile(*path, find, ignoreCase, {}) : ScanOutcome {0, path.error()};
    if (o.error)
        ui.error(findErrorText());
    return o.count;
}

QString FindResult::summary() const
{
    return QStringLiteral("Searched %1 files, found: %2 instances in %3 files matching criteria.")
        .arg(searched)
        .arg(instances)
        .arg(rows.size());
}

FindResult findInFiles(const flows::Workspace &ws, const QList<FindTarget> &targets, const QByteArray &find, bool caseSensitive,
                       Interaction &ui)
{
    FindResult result;
    result.searched = int(targets.size());
    if (targets.isEmpty()) {
        ui.inform(QStringLiteral("No files found to search.\n\nYou can broaden the selection\nusing 'Options'."));
    } else {
        ui.status(QStringLiteral("Searching ..."));
        for (qsizetype from = 0; from < targets.size(); from += kFindBatch) {
            const qsizetype to = std::min(from + kFindBatch, targets.size());
            QStringList paths;
            QList<bool> named;
            for (qsizetype i = from; i < to; ++i) {
                const auto path = ws.privatePath(targets.at(i).filename);
                paths << path.value_or(QString());
                named << path.has_value();
            }
            const QList<ScanOutcome> counted = countInFiles(paths, find, !caseSensitive);
            for (qsizetype i = from; i < to; ++i) {
                const FindTarget &t = targets.at(i);
                const ScanOutcome &o = counted.at(i - from);
                if (o.error || !named.at(i - from))
                    ui.error(findErrorText());
                if (o.count > 0)
                    result.rows.append({t.filename, t.statusText, o.count});
                result.instances += o.count;
            }
            ui.progress(to, targets.size());
            ui.pumpEvents();
        }
    }
    ws.log(QStringLiteral("Batch find completed; searched for '%1'.").arg(QString::fromLocal8Bit(find)), true);
    ui.status(result.summary());
    return result;
}

bool mayCheckRow(const QString &statusText)
{
    return statusText == QLatin1String("Available");
}

QString onlyAvailableText()
{
    return QStringLiteral("You can only check files which\nare currently available.");
}

Result<qint64> rewriteFile(const QString &path, const QByteArray &find, const QByteArray &replacement, bool caseSensitive, qint64 chunkSize)
{
    auto out = archive::AtomicFile::create(path);
    if (!out)
        return fail(out.error());
    const ScanSink sink {[&](const char *d, qint64 n) { return out->write(d, n); }, [&] { return out->write(replacement); }};
    const ScanOutcome o = scanFile(path, find, !caseSensitive, sink, chunkSize > 0 ? chunkSize : kScanChunkSize);
    if (o.error)
        return fail(*o.error);
    if (o.count > 0) // a file without an occurrence keeps its bytes and its stamp
        ORV_TRY(out->commit());
    return o.count;
}

namespace {

QString notCurrentText(const QString &fileName)
{
    return QStringLiteral("Your private copy of '%1' is not the current version.\n\nGet the latest version before replacing in it;\nthis "
                          "file will be skipped.")
        .arg(fileName);
}

// Checks out a file for the batch when the private copy holds the version the record names;
// replacing in an older copy and checking it in would undo the changes made since.
enum class Prepared { Out, Refused, OutButStale };
Prepared prepare(const flows::Workspace &ws, const QString &fileName, Interaction &ui)
{
    const auto row = ws.fileForFlow(fileName, ui);
    const auto path = ws.privatePath(fileName);
    if (!row || !path)
        return Prepared::Refused;
    if (row->Status == flows::StateAvailable && archive::getVersion(*path) != row->VersionA) {
        ui.error(notCurrentText(fileName));
        return Prepared::Refused;
    }
    if (flows::checkOutFile(ws, fileName, ui) != flows::FileResult::Done)
        return Prepared::Refused;
    // Another user may have checked in a new version between the test and the check-out.
    const auto now = ws.findFile(fileName);
    if (!now || !*now || (*now)->VersionB != row->VersionA) {
        ui.error(notCurrentText(fileName));
        return Prepared::OutButStale;
    }
    return Prepared::Out;
}

} // namespace

ReplaceResult replaceInFiles(const flows::Workspace &ws, const QStringList &files, const QByteArray &find, const QByteArray &replacement,
                             bool caseSensitive, Interaction &ui)
{
    ReplaceResult r;
    if (replacement.isEmpty()
        && !ui.confirm(
            QStringLiteral("You have specified a blank replace string.\n\nThis will effectively remove any instance\nof the find "
                           "string.\n\nAre you sure you want to continue?")))
        return r;
    if (files.isEmpty()) {
        ui.error(QStringLiteral("You must check at least one\nfile for the replace procedure."));
        return r;
    }
    r.started = true;

    ui.status(QStringLiteral("Preparing for replace ..."));
    QStringList out;
    for (const QString &f : files) {
        ui.pumpEvents();
        switch (prepare(ws, f, ui)) {
        case Prepared::Out:
            out << f;
            break;
        case Prepared::Refused:
            r.refused << f;
            break;
        case Prepared::OutButStale:
            r.leftCheckedOut << f;
            break;
        }
    }

    const bool yes
        = ui.confirm(QStringLiteral("All the information required to perform\nthis batch replace has been collected.\n\nAll the file(s) "
                                    "checked in the results list\nhave been checked out so no other users can\nchange them.\n\nAre you "
                                    "sure you want to continue?"));
    QHash<QString, qint64> counts;
    QStringList toCheckIn;
    if (yes) {
        ui.status(QStringLiteral("Replacing ..."));
        for (const QString &f : out) {
            ui.pumpEvents();
            const QString path = *ws.privatePath(f);
            if (!QFileInfo(path).isFile() || archive::isSymLink(path)) {
                ui.error(QStringLiteral("Unable to load file '%1'\nfor replace procedure.\n\nThis file will be skipped.").arg(f));
                r.leftCheckedOut << f;
                continue;
            }
            auto n = archive::makeArchive(path).and_then([&] { return rewriteFile(path, find, replacement, caseSensitive); });
            if (!n) {
                ui.error(QStringLiteral("Unable to rewrite file '%1':\n%2\n\nIts private copy is left as it was.").arg(f, n.error().text));
                r.failed << f;
            } else {
                counts.insert(f, *n);
            }
            toCheckIn << f; // a failed rewrite leaves the copy unchanged: the check-in only releases it
        }
    } else {
        toCheckIn = out;
    }

    ui.status(QStringLiteral("Cleaning up ..."));
    for (const QString &f : toCheckIn) {
        ui.pumpEvents();
        const flows::FileResult in = flows::checkInFile(ws, f, ui);
        if (in == flows::FileResult::Skipped) {
            r.failed.removeAll(f);
            r.leftCheckedOut << f;
        } else if (counts.contains(f)) {
            const auto row = ws.findFile(f);
            r.replaced.append({f, counts.value(f), row && *row ? (*row)->VerNo : 0});
        }
    }

    if (yes) {
        ws.log(QStringLiteral("Batch replace completed; replaced with '%1'.").arg(QString::fromLocal8Bit(replacement)), true);
        ui.inform(
            QStringLiteral("Batch replace was completed successfully.\n\nAny files remaining in the results list\nhave NOT been changed."));
        if (auto told = flows::broadcastRefresh(*ws.session); !told)
            ui.error(told.error().text);
    } else {
        r.aborted = true;
        ws.log(QStringLiteral("Batch replace aborted by user."), false);
        ui.inform(QStringLiteral("Batch replace was aborted by user.\n\nNo files have been changed."));
    }
    return r;
}

} // namespace orv::tools
