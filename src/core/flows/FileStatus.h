#pragma once

#include "Interaction.h"
#include "db/Rows.h"

#include <QString>

namespace orv::flows {

// PRIMARY.Status
enum FileState { StateAvailable = 1, StateCheckedOut = 2 };

// A file as one user sees it, in the order the rules are tested.
enum class DisplayStatus { New, Changed, Available, CheckedOutByYou, CheckedOutByOther };

struct FileStatus
{
    DisplayStatus kind;
    QString text;
    int image; // 0 checked out by you, 1 changed or new, 2 available, 3 checked out by another user
};

// The status of a file for currentUser, whose private copy carries privateStamp (-1: no copy).
FileStatus fileStatus(const db::FileRow &row, qint32 privateStamp, const QString &currentUser);

inline bool isChangedOrNew(DisplayStatus s)
{
    return s == DisplayStatus::New || s == DisplayStatus::Changed;
}

// The stamp a new version's private copy gets: its own, moved on by one step (two seconds) when it
// equals `previous`, the stamp the copies of the version before carry. Otherwise a version made
// within two seconds of the last one would look current to every user who has the old one.
qint32 newVersionStamp(const QString &privatePath, qint32 previous, Interaction &ui);

// The counters of a master list refresh.
struct StatusCounts
{
    int available = 0;
    int byOther = 0;
    int byYou = 0;
    int changedNew = 0;

    void count(DisplayStatus s);
    int total() const { return available + byOther + byYou + changedNew; }
    // "%d File(s). %d Available, %d File(s) Checked Out (X: %d/You: %d), %d File(s) Changed/New."
    QString summary() const;
};

// A size as the lists and PRIMARY.Filesize show it: thousands separators, no decimals.
QString formatFileSize(qint64 size);
// The number made of a text's decimal digits in order; everything else is dropped.
qint64 digitsToInt(const QString &text);

// "[Empty]" or "%d File(s)": the files group node of a category.
QString filesGroupText(int count);
// The master view's caption: "%s - %s" with the project and "Project Root" or "Category (%s)";
// a folder of the category adds " - Folder (%s)".
QString masterCaption(const QString &projectDescription, const QString &category, const QString &folder = {});

} // namespace orv::flows
