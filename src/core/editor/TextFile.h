#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace orv::editor {

// A text file as an editor shows it: the text with '\n' line ends, and what is needed to write it
// back in the encoding and line ends it came with. Valid UTF-8 is read as UTF-8, anything else
// as Windows-1252. Text saved without a change gives the file's bytes back exactly.
class TextFile
{
public:
    static TextFile decode(const QByteArray &bytes);
    static Result<TextFile> load(const QString &path);

    const QString &text() const { return m_text; }
    bool isUtf8() const { return m_utf8; }
    QByteArray lineEnd() const { return m_lineEnd; }

    // The bytes of text written the way this file was; fails when a character has no byte in
    // Windows-1252.
    Result<QByteArray> encode(const QString &text) const;
    // Writes encode(text) to path through a temporary file renamed over it.
    Status save(const QString &path, const QString &text) const;

private:
    QString m_text;
    QByteArray m_original;
    bool m_utf8 = true;
    bool m_bom = false;
    QByteArray m_lineEnd = "\n";
};

QString asciiSaveFailedText(const QString &path);

} // namespace orv::editor
