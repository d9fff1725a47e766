/*
 * Words the captions, status lines and messages of file windows, and turns a size column into a
 * number. Access is judged from the status text alone: isReadWrite compares it, and accessWord and
 * statusLine build on that answer.
 */
#include "FileSource.h"

#include "db/Schema.h"

#include <limits>

namespace orv::editor {

namespace {
const QString checkedOutByYou = QStringLiteral("Checked Out By You");
}

QString sourceStatusText(FileSource source, const QString &listStatus)
{
    switch (source) {
    case FileSource::PrivateList:
        return QStringLiteral("Private");
    case FileSource::MasterList:
        return listStatus;
    case FileSource::External:
        return QStringLiteral("External");
    case FileSource::Archived:
        return QStringLiteral("Archived");
    }
    return {};
}

QString archivedCaption(const QString &fileName, int verNo)
{
    // Both values go in by one arg call, so a %2 inside the file name is not taken for a
    // placeholder.
    return QStringLiteral("%1 (version %2)").arg(fileName, db::formatVerNo(verNo));
}

bool isReadWrite(const QString &statusText)
{
    // The match is exact, case included; "Private" and "External" thus count as read-only.
    return statusText == checkedOutByYou;
}

QString accessWord(const QString &statusText)
{
    return isReadWrite(statusText) ? QStringLiteral("Read-Write") : QStringLiteral("Read-Only");
}

QString statusLine(const QString &statusText)
{
    return QStringLiteral("Status: %1, (%2)").arg(statusText, accessWord(statusText));
}

qint64 digitsOnly(const QString &column)
{
    qint64 n = 0;
    for (QChar c : column) {
        if (c < u'0' || c > u'9')
            continue;
        // Leaves room for one more digit up to 9 before multiplying, so a number too long for
        // qint64 stops at its maximum instead of overflowing.
        if (n > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

QString openedInternallyEventText(const QString &fileName)
{
    return QStringLiteral("Opened file '%1' internally.").arg(fileName);
}

QString unableToLoadText(const QString &path)
{
    return QStringLiteral("Unable to load file.\n\n%1").arg(path);
}

QString fileNotFoundText(const QString &path)
{
    return QStringLiteral("File '%1'\nnot found.").arg(path);
}

QString tooManyWindowsText()
{
    return QStringLiteral("You have exceeded the upper limit on\nopen file(s) at any one time.\n\nPlease close some windows.");
}

QString changedOnDiskText()
{
    return QStringLiteral("The file has changed on disk since this window opened it: the bytes shown may be partly old, partly new.");
}

} // namespace orv::editor
