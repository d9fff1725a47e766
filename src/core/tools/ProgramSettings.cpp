/*
 * Lets a user edit the settings held in their own record. SettingsEdit::begin() fetches and locks
 * the row, values() turns it into what a dialog shows, and accept() writes the values back and
 * posts them. The free functions convert between stored compression levels and list positions, and
 * prove by writing a file that a backup directory is usable. accept() makes that proof before
 * posting, so a bad destination leaves the stored record as it was.
 */
#include "ProgramSettings.h"

#include "db/Setup.h"
#include "db/TableAccess.h"

#include <QDir>
#include <QTemporaryFile>

namespace orv::tools {

namespace {

// Runs parallel to compressionNames(): position 3 is level 6 and shows as "Good". A change to one
// needs the same change in the other.
constexpr int kLevels[] = {0, 1, 3, 6, 9};

QString *colourFieldOf(db::UserRow &row, size_t i)
{
    QString *fields[] = {&row.Colour1, &row.Colour2, &row.Colour3, &row.Colour4};
    return fields[i];
}

} // namespace

QStringList compressionNames()
{
    return {QStringLiteral("None"), QStringLiteral("Fast"), QStringLiteral("Quick"), QStringLiteral("Good"), QStringLiteral("Highest")};
}

std::optional<int> compressionIndex(int level)
{
    for (int i = 0; i < 5; ++i)
        if (kLevels[i] == level)
            return i;
    return std::nullopt;
}

int compressionLevel(int index)
{
    // Out-of-range positions are clamped, so -1 gives level 0 and 7 gives level 9.
    return kLevels[qBound(0, index, 4)];
}

QString normaliseBackupDestination(const QString &typed)
{
    return db::normaliseDirectory(typed);
}

QString backupDirectory(const QString &destination)
{
    return destination.isEmpty() ? QDir::homePath() : destination;
}

Status testBackupDestination(const QString &destination)
{
    const QString dir = backupDirectory(destination);
    if (!QFileInfo(dir).isDir())
        return fail(QFileInfo::exists(dir) ? QStringLiteral("Not a directory") : QStringLiteral("No such file or directory"));
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral("orvane.XXXXXX.$$$")));
    if (!probe.open())
        return fail(probe.errorString());
    static const char line[] = "testing access ...\n";
    // The size less one leaves out the terminating zero. flush() pushes the buffered bytes out, so
    // that a full disk shows up here as an error.
    if (probe.write(line, sizeof line - 1) != qint64(sizeof line - 1) || !probe.flush())
        return fail(probe.errorString()); // the probe removes its file as it goes
    probe.close();
    // Removed by hand, although the destructor would do it, so that a directory which refuses
    // deletion fails the test.
    if (!probe.remove())
        return fail(probe.errorString());
    return {};
}

QString destinationInvalidText(const QString &systemText)
{
    return db::directoryInvalidText(QStringLiteral("destination"), systemText);
}

Result<SettingsEdit> SettingsEdit::begin(Session &session, Interaction &ui)
{
    auto user = db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), session.currentUser()));
    if (!user)
        return fail(user.error());
    if (!*user)
        return fail(QStringLiteral("The record no longer exists; another user may have removed it."));
    auto edit = session.lockAndEdit(**user, ui);
    if (!edit)
        return fail(edit.error());
    return SettingsEdit(session, std::move(*edit));
}

ProgramSettings SettingsEdit::values() const
{
    const db::UserRow &row = m_edit.row;
    ProgramSettings s;
    s.autoJump = row.AutoJump;
    s.autoRefresh = row.AutoRefresh;
    s.makeReadOnly = row.MakeReadOnly;
    // The order 2, 1, 3, 0 lines the colours up with Colour1 to Colour4, the order in which
    // accept() stores them.
    for (size_t i = 0; i < 4; ++i)
        s.colours[i] = flows::statusImageColour(row, std::array {2, 1, 3, 0}[i]);
    s.destination = row.BackupDest;
    // A stored level outside the five becomes "no selection", and accept() then leaves that level
    // untouched.
    s.compression = compressionIndex(row.BackupComp);
    return s;
}

Result<bool> SettingsEdit::accept(const ProgramSettings &values, Interaction &ui)
{
    db::UserRow &row = m_edit.row;
    for (size_t i = 0; i < 4; ++i)
        *colourFieldOf(row, i) = flows::colourField(values.colours[i]);
    row.AutoJump = values.autoJump;
    row.AutoRefresh = values.autoRefresh;
    row.MakeReadOnly = values.makeReadOnly;
    row.BackupDest = normaliseBackupDestination(values.destination);
    // The row in memory already carries the new values here, but without post() they are not
    // saved; the next accept() assigns them afresh.
    if (auto tested = testBackupDestination(row.BackupDest); !tested) {
        ui.error(destinationInvalidText(tested.error().text));
        return false;
    }
    if (values.compression)
        row.BackupComp = compressionLevel(*values.compression);
    m_session->logEvent(QStringLiteral("Modified settings."), true);
    ORV_TRY(m_edit.post());
    return true;
}

} // namespace orv::tools
