#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

#include <vector>

#include <sys/stat.h>

namespace orv::archive {

// A name as the directory holds it. Qt's listings leave out names that are not UTF-8 text (and
// QString cannot carry them back to the file), so whatever must see every file lists its bytes.
struct DirEntry
{
    QByteArray native; // the name's bytes
    QString name;      // the text of the name; for a name that is not UTF-8, its escaped form
    bool decodable = true;
    struct stat st; // lstat: a link is itself; st_mode 0 when the entry vanished while listed
};

// Every entry of dir but "." and "..", in the directory's own order; with undecodableOnly, only
// those whose names are not UTF-8 (what Qt's listings leave out), at no cost for the others.
Result<std::vector<DirEntry>> listDirectory(const QByteArray &dir, bool undecodableOnly = false);
Result<std::vector<DirEntry>> listDirectory(const QString &dir, bool undecodableOnly = false);

// Whether bytes are UTF-8 text that a QString carries back to the same bytes.
bool isUtf8Name(const QByteArray &native);

// A name for showing: UTF-8 text as it is; in a name that is not, each byte that is not part of a
// UTF-8 character, each control character and each backslash are written as \xNN, so that two
// different names never show the same.
QString escapedName(const QByteArray &native);

// The reason a name that is not UTF-8 text is refused: "its name is not ...".
QString notUtf8Reason();
// The box of a flow refusing such a file (the name escaped).
QString notUtf8NameText(const QString &escaped);

} // namespace orv::archive
