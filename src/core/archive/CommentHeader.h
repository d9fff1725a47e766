#pragma once

#include "AtomicFile.h"
#include "EventSink.h"
#include "Interaction.h"
#include "Result.h"
#include "db/Rows.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace orv::archive {

// Whether the project writes comment headers into this file: comments are on and "*" + the
// file's extension (A-Z lowered) equals Filter1 or Filter2 exactly.
bool qualifiesForComments(const db::ProjectRow &project, const QString &fileName);

struct CommentHeader
{
    QString startCom;
    QString endCom;
    bool created = false; // added to the project, else a changed check-in
    int verNo = 100; // hundredths
    QString user;
    QDateTime when; // local time
};

// The header line for a file, as bytes: startCom, the text, endCom, CR LF. Numbers and the date
// use the locale's decimal, date and time separators.
QByteArray commentLine(const CommentHeader &header, const QString &fileName, const QLocale &locale = QLocale());

// A file with the header line in front of its contents, kept beside the file until commit() puts
// it in the file's place. Dropped without commit(), it leaves the file as it was: a new version
// takes its header only together with its stored copy.
class CommentedFile
{
public:
    // Writes the header line and the file's contents into the new file. A binary file gets the
    // warning and no new file; a failure is reported. Either way the file is as it was.
    static Result<std::optional<CommentedFile>> prepare(const QString &path, const CommentHeader &header, Interaction &ui,
                                                        const QLocale &locale = QLocale());

    // The new contents, to be read before commit().
    QString pendingPath() const { return m_file.tempPath(); }
    // The bytes the header line adds.
    qint64 added() const { return m_added; }
    // How the event names the file (a project file's path); the last component of its path unless set.
    void setName(const QString &name) { m_name = name; }
    // Replaces the file with the new contents (its last-write time is theirs) and writes the event
    // (none without a sink). A failure is reported under the file's name.
    Status commit(Interaction &ui, const EventSink &events);
    // The event commit writes.
    QString eventText() const;

private:
    CommentedFile(QString path, AtomicFile file, qint64 added)
        : m_path(std::move(path))
        , m_file(std::move(file))
        , m_added(added)
    { }
    QString m_path;
    QString m_name;
    AtomicFile m_file;
    qint64 m_added;
};

// Writes the header line in front of the file's contents at once and returns the number of bytes
// added: prepare() and commit(). A binary file adds 0 bytes.
Result<qint64> addComments(const QString &path, const CommentHeader &header, Interaction &ui, const EventSink &events,
                           const QLocale &locale = QLocale());

} // namespace orv::archive
