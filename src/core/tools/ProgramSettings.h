#pragma once

#include "Interaction.h"
#include "Result.h"
#include "Session.h"
#include "db/Edit.h"
#include "db/Rows.h"
#include "flows/StatusImages.h"

#include <array>
#include <optional>

namespace orv::tools {

// What the settings dialog edits in the user's own record.
struct ProgramSettings
{
    bool autoJump = false;
    bool autoRefresh = true;
    bool makeReadOnly = true;
    std::array<flows::Rgb, 4> colours; // Colour1 .. Colour4
    QString destination;
    std::optional<int> compression; // nothing when the list has no selection
};

// The compression list: "None", "Fast", "Quick", "Good", "Highest" for 0, 1, 3, 6, 9.
QStringList compressionNames();
std::optional<int> compressionIndex(int level); // nothing for a level outside the five
int compressionLevel(int index);

// The destination as typed: trimmed, one trailing separator removed, made absolute.
QString normaliseBackupDestination(const QString &typed);
// The directory a destination names: the user's home directory when it is empty.
QString backupDirectory(const QString &destination);
// Writes a line to a uniquely named file in the destination's directory and removes it again,
// also after a failed write.
Status testBackupDestination(const QString &destination);
QString destinationInvalidText(const QString &systemText);

// The current user's record held under its row lock from opening until accept or cancel.
class SettingsEdit
{
public:
    static Result<SettingsEdit> begin(Session &session, Interaction &ui);
    ProgramSettings values() const;
    // Colours, the destination's write test (its box on failure: the edit stays open and false is
    // returned), the level when one is chosen, "Modified settings.", then the post.
    Result<bool> accept(const ProgramSettings &values, Interaction &ui);
    void cancel() { m_edit.cancel(); }
    bool held() const { return m_edit.held(); }

private:
    SettingsEdit(Session &session, db::Edit<db::UserRow> edit)
        : m_session(&session)
        , m_edit(std::move(edit))
    { }
    Session *m_session;
    db::Edit<db::UserRow> m_edit;
};

} // namespace orv::tools
