#pragma once

#include "flows/MasterList.h"
#include "flows/Workspace.h"

#include <QByteArray>
#include <QList>

namespace orv::tools {

// Where a batch find looks (the "Search In" option).
enum class SearchIn { EntireProject = 0, SelectedCategory = 1, SelectedFiles = 2 };

// One file to search, with the status text it is listed under.
struct FindTarget
{
    QString filename;
    QString statusText;
};

// The project scope: every file of the active project by file name, its status taken from the
// file record alone ("Available", "Checked Out By You", "Checked Out By '%s'").
Result<QList<FindTarget>> projectScope(const flows::Workspace &ws);
// The list scopes: the given master rows in their order, with their "Status" column.
QList<FindTarget> listScope(const QList<flows::MasterRow> &rows);

// Occurrences of find in the private copy of fileName. A copy that cannot be read shows
// "Miscellaneous error occurred\nin FindInFiles()." and counts what was found before the failure.
qint64 findInFile(const flows::Workspace &ws, const QString &fileName, const QByteArray &find, bool ignoreCase, Interaction &ui);

struct FindRow
{
    QString filename;
    QString statusText;
    qint64 count = 0;
};

struct FindResult
{
    QList<FindRow> rows; // files with at least one occurrence, in scan order
    int searched = 0;
    qint64 instances = 0;
    // "Searched %d files, found: %d instances in %d files matching criteria."
    QString summary() const;
};

// The batch find over targets: progress per file, then the event "Batch find completed; ...".
// No targets: "No files found to search. ..." and an empty result.
FindResult findInFiles(const flows::Workspace &ws, const QList<FindTarget> &targets, const QByteArray &find, bool caseSensitive,
                       Interaction &ui);

// A result row may be checked for replacement only while its status is exactly "Available".
bool mayCheckRow(const QString &statusText);
QString onlyAvailableText(); // "You can only check files which\nare currently available."

// What a batch replace did with each file, in list order.
struct ReplaceResult
{
    struct Done
    {
        QString filename;
        qint64 count = 0;
        int verNo = 0; // hundredths, after the check-in
    };
    // A file of the batch that was not rewritten, and why.
    struct Skipped
    {
        QString filename;
        QString reason;
    };
    QList<Done> replaced;
    QStringList refused; // not checked out: held by someone, or the private copy is not current
    QStringList leftCheckedOut; // checked out but the private copy was missing: still checked out
    QStringList failed; // the rewrite failed: the old copy kept and released unchanged
    QList<Skipped> skipped; // every file not rewritten (the three above, and files without an occurrence), in list order
    bool started = false; // false: declined or nothing to do before any check-out
    bool aborted = false; // the final confirmation was answered No
    bool allDone() const { return started && !aborted && skipped.isEmpty(); }
    // The skipped files as lines "name: reason".
    QStringList skippedLines() const;
};

// The batch replace on the checked files: each is checked out, its private copy rewritten with
// every occurrence of find replaced, and checked in again as a new version; every other user is
// then told to refresh. The boxes and confirmations of the batch are raised through ui; they, the
// closing box and the events name each file skipped and why, and speak of completion only for the
// files rewritten.
ReplaceResult replaceInFiles(const flows::Workspace &ws, const QStringList &files, const QByteArray &find, const QByteArray &replacement,
                             bool caseSensitive, Interaction &ui);

// Rewrites one file with every occurrence replaced, through a temporary file renamed over it:
// the old contents stay whole when anything fails. Returns the number of occurrences.
Result<qint64> rewriteFile(const QString &path, const QByteArray &find, const QByteArray &replacement, bool caseSensitive,
                           qint64 chunkSize = 0);

} // namespace orv::tools
