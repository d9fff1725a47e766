/*
 * Derives a file's status from its row and the private copy's stamp, and formats the counts, sizes
 * and captions shown around it. The status kind drives the counters, while the beginning of its
 * text is what the command rule reads.
 */
#include "FileStatus.h"

#include "archive/VersionStamp.h"

#include <QLocale>

namespace orv::flows {

// Stamps matter only while the file is available. With VersionA 500, a private stamp of 500 gives
// Available, -1 gives New, and any other value, lower or higher, gives Changed. Once checked out,
// only the holder's initials decide.
FileStatus fileStatus(const db::FileRow &row, qint32 privateStamp, const QString &currentUser)
{
    if (row.Status == StateAvailable) {
        if (privateStamp != row.VersionA) {
            if (privateStamp == -1)
                return {DisplayStatus::New, QStringLiteral("New By '%1'").arg(row.LastEdit), 1};
            return {DisplayStatus::Changed, QStringLiteral("Changed By '%1'").arg(row.LastEdit), 1};
        }
        return {DisplayStatus::Available, QStringLiteral("Available"), 2};
    }
    if (row.LastEdit == currentUser)
        return {DisplayStatus::CheckedOutByYou, QStringLiteral("Checked Out By You"), 0};
    return {DisplayStatus::CheckedOutByOther, QStringLiteral("Checked Out By '%1'").arg(row.LastEdit), 3};
}

// Keeps a new version's stamp different from the previous one; if they were equal, a private copy
// of the old version would still show as Available. It may therefore change the file's time.
qint32 newVersionStamp(const QString &privatePath, qint32 previous, Interaction &ui)
{
    const qint32 stamp = archive::getVersion(privatePath);
    if (stamp == archive::NoStamp || stamp != previous)
        return stamp;
    // Stamps count in steps of two seconds, so a smaller move could give the same stamp again.
    const QDateTime next = archive::fromStamp(stamp).addSecs(2);
    if (!next.isValid() || !archive::setVersion(privatePath, archive::toStamp(next), ui))
        return stamp;
    // Read back from the file, so that the row records the stamp the copy really carries.
    return archive::getVersion(privatePath);
}

void StatusCounts::count(DisplayStatus s)
{
    switch (s) {
    case DisplayStatus::New:
    case DisplayStatus::Changed:
        ++changedNew;
        break;
    case DisplayStatus::Available:
        ++available;
        break;
    case DisplayStatus::CheckedOutByYou:
        ++byYou;
        break;
    case DisplayStatus::CheckedOutByOther:
        ++byOther;
        break;
    }
}

// With 5 available, 2 held by others and 1 by the user, this reads "5 Available, 3 File(s) Checked
// Out (X: 2/You: 1)".
QString StatusCounts::summary() const
{
    return QStringLiteral("%1 File(s). %2 Available, %3 File(s) Checked Out (X: %4/You: %5), %6 File(s) Changed/New.")
        .arg(total())
        .arg(available)
        .arg(byOther + byYou)
        .arg(byOther)
        .arg(byYou)
        .arg(changedNew);
}

QString formatFileSize(qint64 size)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions); // the C locale would drop the separators
    return locale.toString(size);
}

// Reads a formatted number back by skipping everything but the digits 0 to 9: "1,234 Bytes" gives
// 1234, and text without digits gives 0. A minus sign is skipped too, and the digits must fit in a
// qint64.
qint64 digitsToInt(const QString &text)
{
    qint64 value = 0;
    for (const QChar c : text)
        if (c >= u'0' && c <= u'9')
            value = value * 10 + (c.unicode() - u'0');
    return value;
}

QString filesGroupText(int count)
{
    return count > 0 ? QStringLiteral("%1 File(s)").arg(count) : QStringLiteral("[Empty]");
}

// Project "Tools" with no category and folder "src" gives "Tools - Project Root - Folder (src)".
QString masterCaption(const QString &projectDescription, const QString &category, const QString &folder)
{
    const QString label = category.isEmpty() ? QStringLiteral("Project Root") : QStringLiteral("Category (%1)").arg(category);
    const QString caption = QStringLiteral("%1 - %2").arg(projectDescription, label);
    return folder.isEmpty() ? caption : QStringLiteral("%1 - Folder (%2)").arg(caption, folder);
}

} // namespace orv::flows
