#pragma once

#include <QString>

namespace orv::editor {

// Where a file window's file came from.
enum class FileSource { PrivateList = 0, MasterList = 1, External = 2, Archived = 3 };

// The status text of a window: the list's own status column for the master list.
QString sourceStatusText(FileSource source, const QString &listStatus);
// "Read-Write" for a file checked out to the user, else "Read-Only".
bool isReadWrite(const QString &statusText);
QString accessWord(const QString &statusText);
// "Status: <status>, (<access>)"
QString statusLine(const QString &statusText);
// The digits of a size column read as one number: "1,234 bytes" gives 1234.
qint64 digitsOnly(const QString &column);

// The caption of a window on an archived version: "unit1.pas (version 1.02)".
QString archivedCaption(const QString &fileName, int verNo);

QString openedInternallyEventText(const QString &fileName);
QString unableToLoadText(const QString &path);
QString fileNotFoundText(const QString &path);
QString tooManyWindowsText();
// Shown on the hex page once its file changed on disk after the window opened it.
QString changedOnDiskText();

} // namespace orv::editor
