#pragma once

#include "Result.h"
#include "TextCompare.h"
#include "db/Database.h"
#include "db/Rows.h"
#include "flows/Workspace.h"

namespace orv::editor {

// One side of a compare of a file's versions: the user's private copy, or version verNo of the
// file (the current one is its master copy, older ones archived versions).
struct CompareSide
{
    static CompareSide privateCopy() { return {true, 0}; }
    static CompareSide version(int verNo) { return {false, verNo}; }

    bool isPrivateCopy = true;
    int verNo = 0; // hundredths
};

// Two sides of one file compared, with the names that tell them apart.
struct VersionCompare
{
    QString fileName;
    QString oldName; // sideName() of each side
    QString newName;
    TextCompare result;
    // The bytes of each side when they are binary, for a view of both in hex; empty otherwise.
    QByteArray oldBytes;
    QByteArray newBytes;

    // "core.c<tab>1.02": a unified header's file name, then what it holds.
    QString oldLabel() const { return fileName + u'\t' + oldName; }
    QString newLabel() const { return fileName + u'\t' + newName; }
    QString unified() const { return result.unified(oldLabel(), newLabel()); }
    // "Compare core.c: 1.00 with private copy", a window's caption.
    QString title() const;
};

// The key in the project's store of version verNo of the file: its master copy (a copy left staged
// is put in place first) when verNo is the row's version, else that archived version's. A version
// without a row fails with the archive's "Unable to locate database entry" text.
Result<QString> storedVersionKey(const flows::Workspace &ws, const db::FileRow &row, int verNo);

// "1.02", "1.05 (current)" or "private copy".
QString sideName(const db::FileRow &row, const CompareSide &side);

// The most one side of a compare may hold: a larger side is refused before it is read whole.
constexpr qint64 kMaxCompareBytes = 16 * 1024 * 1024;
QString tooLargeToCompareText(const QString &fileName, const QString &sideName);

// The plain bytes of one side; a side past kMaxCompareBytes is refused.
Result<QByteArray> readSide(const flows::Workspace &ws, const db::FileRow &row, const CompareSide &side);

// Reads both sides and compares them, older first.
Result<VersionCompare> compareSides(const flows::Workspace &ws, const db::FileRow &row, const CompareSide &older, const CompareSide &newer);

} // namespace orv::editor
