/*
 * Counts a byte string in the private copies of a set of files and replaces it in the files the
 * user checked. projectScope() or listScope() gives the targets, findInFiles() scans them in
 * batches, and a result row that passes mayCheckRow() may go on to replaceInFiles(). A replace
 * keeps one order: prepare() checks files out, the user confirms, rewriteFile() rewrites, and the
 * check-in releases them, also after a No. A map from file name to reason collects why a file was
 * not rewritten; the closing box and the events are built from it.
 */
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

// fileStatus() gets the record's own VersionA, so no private copy is read here and a status does
// not tell how current that copy is. A failed query comes back as the error; a project without
// files gives an empty list.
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

// No record is read again, so the statuses are as old as the rows passed in.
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

// ignoreCase has the opposite sense of the caseSensitive taken by findInFiles() and rewriteFile().
// A name without a private path becomes an outcome of 0 with that error, so both failures end in
// the same box.
qint64 findInFile(const flows::Workspace &ws, const QString &fileName, const QByteArray &find, bool ignoreCase, Interaction &ui)
{
    const auto path = ws.privatePath(fileName);
    const ScanOutcome o = path ? scanFile(*path, find, ignoreCase, {}) : ScanOutcome {0, path.error()};
    if (o.error)
        ui.error(findErrorText());
    return o.count;
}

// Files with counts 2, 0 and 5 give "Searched 3 files, found: 7 instances in 2 files ...": rows
// holds just the files with a hit.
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
        // 150 targets run as 0-63, 64-127 and 128-149; after each batch the progress moves and
        // waiting events are handled.
        for (qsizetype from = 0; from < targets.size(); from += kFindBatch) {
            const qsizetype to = std::min(from + kFindBatch, targets.size());
            QStringList paths;
            QList<bool> named;
            for (qsizetype i = from; i < to; ++i) {
                const auto path = ws.privatePath(targets.at(i).filename);
                // A name without a path still takes a place, as an empty string, because outcomes
                // are matched to targets by position: counted.at(i - from) belongs to
                // targets.at(i). named remembers which places have no path, so that they are
                // reported.
                paths << path.value_or(QString());
                named << path.has_value();
            }
            const QList<ScanOutcome> counted = countInFiles(paths, find, !caseSensitive);
            for (qsizetype i = from; i < to; ++i) {
                const FindTarget &t = targets.at(i);
                const ScanOutcome &o = counted.at(i - from);
                if (o.error || !named.at(i - from))
                    ui.error(findErrorText());
                // An error does not drop the file: whatever was counted beside it is still listed
                // and added.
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

// The comparison is exact, case included. The text in a result row may be out of date when the
// replace starts, so prepare() looks at the record again.
bool mayCheckRow(const QString &statusText)
{
    return statusText == QLatin1String("Available");
}

QString onlyAvailableText()
{
    return QStringLiteral("You can only check files which\nare currently available.");
}

// The scan reads path while out collects the new contents, and a return before commit() leaves
// path as it was. A chunkSize of 0 or less means kScanChunkSize.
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

// The blank line matters: ReasonKeeper keeps just the part before it, so the first paragraph has
// to make sense as a reason by itself.
QString notCurrentText(const QString &fileName)
{
    return QStringLiteral("Your private copy of '%1' is not the current version.\n\nGet the latest version before replacing in it;\nthis "
                          "file will be skipped.")
        .arg(fileName);
}

// Passes every box on and keeps the last one's first paragraph, the reason a flow gave for
// skipping a file.
class ReasonKeeper : public Interaction
{
public:
    explicit ReasonKeeper(Interaction &ui)
        : m_ui(ui)
    { }
    void inform(const QString &text) override
    {
        keep(text);
        m_ui.inform(text);
    }
    void warn(const QString &text) override
    {
        keep(text);
        m_ui.warn(text);
    }
    void error(const QString &text) override
    {
        keep(text);
        m_ui.error(text);
    }
    bool confirm(const QString &text) override { return m_ui.confirm(text); }
    bool retry(const QString &text) override { return m_ui.retry(text); }
    void status(const QString &text) override { m_ui.status(text); }
    void progress(qint64 position, qint64 maximum) override { m_ui.progress(position, maximum); }
    void pumpEvents() override { m_ui.pumpEvents(); }
    // The reason kept since the last call, or fallback.
    QString take(const QString &fallback)
    {
        const QString reason = std::exchange(m_reason, QString());
        return reason.isEmpty() ? fallback : reason;
    }

private:
    // Line breaks inside the first paragraph become single spaces, so the reason fits on one line
    // of a list or an event. A later box overwrites an earlier one.
    void keep(const QString &text) { m_reason = text.section(QStringLiteral("\n\n"), 0, 0).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified(); }
    Interaction &m_ui;
    QString m_reason;
};

// Checks out a file for the batch when the private copy holds the version the record names;
// replacing in an older copy and checking it in would undo the changes made since.
enum class Prepared { Out, Refused, OutButStale };
// The record is read before the check-out because its VersionA is the reference for both version
// tests. OutButStale differs from Refused in that the check-out has already happened and is not
// undone here.
Prepared prepare(const flows::Workspace &ws, const QString &fileName, Interaction &ui)
{
    const auto row = ws.fileForFlow(fileName, ui);
    const auto path = ws.privatePath(fileName);
    if (!row || !path)
        return Prepared::Refused;
    // The stamp of the private copy is compared just for an available file; in any other state the
    // decision is left to checkOutFile().
    if (row->Status == flows::StateAvailable && archive::getVersion(*path) != row->VersionA) {
        ui.error(notCurrentText(fileName));
        return Prepared::Refused;
    }
    if (flows::checkOutFile(ws, fileName, ui) != flows::FileResult::Done)
        return Prepared::Refused;
    // Another user may have checked in a new version between the test and the check-out.
    const auto now = ws.findFile(fileName);
    // VersionB after the check-out has to match the VersionA read before it. A failed lookup or a
    // vanished record counts as stale too, because the match cannot be shown.
    if (!now || !*now || (*now)->VersionB != row->VersionA) {
        ui.error(notCurrentText(fileName));
        return Prepared::OutButStale;
    }
    return Prepared::Out;
}

const QString kStillOut = QStringLiteral(" (still checked out by you)");

// The lines of a box that names files, at most kListedLines of them.
constexpr int kListedLines = 20;
// 25 lines give the first 20 and then "... and 5 more.".
QString listed(const QStringList &lines)
{
    QString out = lines.mid(0, kListedLines).join(QLatin1Char('\n'));
    if (lines.size() > kListedLines)
        out += QStringLiteral("\n... and %1 more.").arg(lines.size() - kListedLines);
    return out;
}

QString confirmText(qsizetype out, qsizetype checked, const QStringList &skipped)
{
    const QString head = QStringLiteral("All the information required to perform\nthis batch replace has been collected.\n\n");
    const QString tail = QStringLiteral("\n\nAre you sure you want to continue?");
    if (skipped.isEmpty())
        return head + QStringLiteral("All the file(s) checked in the results list\nhave been checked out so no other users can\nchange them.")
            + tail;
    // listed(skipped) goes into the last arg(), so a % in a file name or reason is not taken for a
    // marker still to be filled.
    return head
        + QStringLiteral("%1 of the %2 file(s) checked in the results list\nhave been checked out so no other users can\nchange them. "
                         "These will be skipped:\n\n%3")
              .arg(out)
              .arg(checked)
              .arg(listed(skipped))
        + tail;
}

} // namespace

QStringList ReplaceResult::skippedLines() const
{
    QStringList out;
    for (const Skipped &s : skipped)
        out << QStringLiteral("%1: %2").arg(s.filename, s.reason);
    return out;
}

ReplaceResult replaceInFiles(const flows::Workspace &ws, const QStringList &files, const QByteArray &find, const QByteArray &replacement,
                             bool caseSensitive, Interaction &outer)
{
    ReplaceResult r;
    // Both early returns come before the first check-out and leave started false, so there is
    // nothing to release.
    if (replacement.isEmpty()
        && !outer.confirm(
            QStringLiteral("You have specified a blank replace string.\n\nThis will effectively remove any instance\nof the find "
                           "string.\n\nAre you sure you want to continue?")))
        return r;
    if (files.isEmpty()) {
        outer.error(QStringLiteral("You must check at least one\nfile for the replace procedure."));
        return r;
    }
    r.started = true;
    ReasonKeeper ui(outer);
    // One reason per file: a later insert replaces the earlier one, so a check-in failure
    // overrides what the rewrite recorded. The lists shown are made by walking files, since the
    // hash has no order of its own.
    QHash<QString, QString> reasons;
    auto skip = [&](const QString &f, const QString &reason) { reasons.insert(f, reason); };

    ui.status(QStringLiteral("Preparing for replace ..."));
    QStringList out;
    for (const QString &f : files) {
        ui.pumpEvents();
        // Clears what an earlier file's boxes left behind, so that take() below returns a reason
        // of this file or the fallback.
        ui.take({});
        switch (prepare(ws, f, ui)) {
        case Prepared::Out:
            out << f;
            break;
        case Prepared::Refused:
            r.refused << f;
            skip(f, ui.take(QStringLiteral("it could not be checked out")));
            break;
        case Prepared::OutButStale:
            r.leftCheckedOut << f;
            skip(f, ui.take({}) + kStillOut);
            break;
        }
    }
    QStringList notOut;
    for (const QString &f : files)
        if (reasons.contains(f))
            notOut << QStringLiteral("%1: %2").arg(f, reasons.value(f));

    // With no file checked out there is nothing to ask and nothing to replace.
    const bool yes = !out.isEmpty() && ui.confirm(confirmText(out.size(), files.size(), notOut));
    QHash<QString, qint64> counts;
    QStringList toCheckIn;
    if (yes) {
        ui.status(QStringLiteral("Replacing ..."));
        for (const QString &f : out) {
            ui.pumpEvents();
            const QString path = *ws.privatePath(f);
            // The copy may have gone since prepare(), for instance while the confirmation was
            // open. The continue keeps the file off toCheckIn, so it stays checked out.
            if (!QFileInfo(path).isFile() || archive::isSymLink(path)) {
                ui.error(QStringLiteral("Unable to load file '%1'\nfor replace procedure.\n\nThis file will be skipped.").arg(f));
                r.leftCheckedOut << f;
                skip(f, QStringLiteral("the private copy could not be read") + kStillOut);
                continue;
            }
            // The rewrite runs only if makeArchive() succeeded; an error of either step arrives in
            // n.
            auto n = archive::makeArchive(path).and_then([&] { return rewriteFile(path, find, replacement, caseSensitive); });
            if (!n) {
                ui.error(QStringLiteral("Unable to rewrite file '%1':\n%2\n\nIts private copy is left as it was.").arg(f, n.error().text));
                r.failed << f;
                skip(f, QStringLiteral("it could not be rewritten: %1").arg(n.error().text));
            } else if (*n == 0) {
                skip(f, QStringLiteral("the find text no longer occurs in it"));
            } else {
                // counts holds just the files really rewritten; the check-in below uses it to tell
                // them from files that are merely released.
                counts.insert(f, *n);
            }
            toCheckIn << f; // a file left as it was is only released by its check-in
        }
    } else {
        toCheckIn = out;
    }

    ui.status(QStringLiteral("Cleaning up ..."));
    for (const QString &f : toCheckIn) {
        ui.pumpEvents();
        ui.take({});
        const flows::FileResult in = flows::checkInFile(ws, f, ui);
        if (in == flows::FileResult::Skipped) {
            // A file whose rewrite failed moves from failed to leftCheckedOut here, so it is not
            // in both lists.
            r.failed.removeAll(f);
            r.leftCheckedOut << f;
            // After a No there was nothing to rewrite, so no reason is recorded. A rewritten file
            // whose check-in is skipped reads "it was rewritten but not checked in: ... (still
            // checked out by you)".
            if (yes)
                skip(f, (counts.contains(f) ? QStringLiteral("it was rewritten but not checked in: ") : QString())
                            + ui.take(QStringLiteral("it could not be checked in")) + kStillOut);
            counts.remove(f);
        } else if (counts.contains(f)) {
            // Read again because the check-in gives the file a new version number. When the record
            // cannot be read the number is 0 and the file still counts as replaced.
            const auto row = ws.findFile(f);
            r.replaced.append({f, counts.value(f), row && *row ? (*row)->VerNo : 0});
        }
    }
    for (const QString &f : files)
        if (reasons.contains(f))
            r.skipped.append({f, reasons.value(f)});

    // Aborted means that files were out and the user said No. When no file could be checked out,
    // yes is false as well, but the other branch then reports the reasons.
    if (!out.isEmpty() && !yes) {
        r.aborted = true;
        ws.log(QStringLiteral("Batch replace aborted by user."), false);
        ui.inform(QStringLiteral("Batch replace was aborted by user.\n\nNo files have been changed."));
    } else {
        const QString with = QString::fromLocal8Bit(replacement);
        for (const auto &s : std::as_const(r.skipped))
            ws.log(QStringLiteral("Batch replace skipped file '%1': %2.").arg(s.filename, s.reason), true);
        if (r.skipped.isEmpty()) {
            ws.log(QStringLiteral("Batch replace completed; replaced with '%1'.").arg(with), true);
            ui.inform(QStringLiteral(
                "Batch replace was completed successfully.\n\nAny files remaining in the results list\nhave NOT been changed."));
        } else if (!r.replaced.isEmpty()) {
            ws.log(QStringLiteral("Batch replace completed for %1 of %2 file(s); replaced with '%3'.")
                       .arg(r.replaced.size())
                       .arg(files.size())
                       .arg(with),
                   true);
            ui.warn(QStringLiteral("Batch replace was completed for %1 of %2 file(s).\n\nThese file(s) have NOT been changed:\n\n%3")
                        .arg(r.replaced.size())
                        .arg(files.size())
                        .arg(listed(r.skippedLines())));
        } else {
            ws.log(QStringLiteral("Batch replace changed no file."), true);
            ui.warn(QStringLiteral("Batch replace changed no file.\n\nThese file(s) have NOT been changed:\n\n%1").arg(listed(r.skippedLines())));
        }
    }
    // Check-outs and check-ins change what the others see, whatever became of the files.
    if (!out.isEmpty() || !r.leftCheckedOut.isEmpty())
        if (auto told = flows::broadcastRefresh(*ws.session); !told)
            ui.error(told.error().text);
    // A failed broadcast only raises a box: the check-ins are done and the result stands.
    return r;
}

} // namespace orv::tools
