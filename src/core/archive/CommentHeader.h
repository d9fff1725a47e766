#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "Result.h"
#include "db/Rows.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace orv::archive {

// Whether the project writes comment headers into this file: comments are on and "*" + the
// file's extension (A-Z lowered) equals Filter1 or Filter2 exactly.
bool qualifiesForComments(const db::ProjectRow &project, const QString &fileName);

struct CommentHeader
{
    QString startCom;
    QString endCom;
    bool created = false; // added to the project, else a changed check-in
    int verNo = 100;      // hundredths
    QString user;
    QDateTime when; // local time
};

// The header line for a file, as bytes: startCom, the text, endCom, CR LF. Numbers and the date
// use the locale's decimal, date and time separators.
QByteArray commentLine(const CommentHeader &header, const QString &fileName, const QLocale &locale = QLocale());

// Writes the header line in front of the file's contents, replacing the file atomically, and
// returns the number of bytes added. A binary file is left alone with a warning (0 bytes added);
// a failure is reported and leaves the file as it was.
Result<qint64> addComments(const QString &path, const CommentHeader &header, Interaction &ui,
                           const EventSink &events, const QLocale &locale = QLocale());

} // namespace orv::archive
