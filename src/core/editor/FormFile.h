#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace orv::editor {

// Form files of the development environment: a binary form (a resource header, then the "TPF0"
// object stream) and its text form.

// The text form of a binary form, with CRLF line ends. A bare stream without the resource header
// is read too. Bytes after the root object are ignored. Strings keep every byte: a byte outside
// 0x20..0x7F, and the apostrophe, is written as #n with n the byte value, so the text is plain
// ASCII and converts back to the same bytes. The error tells where decoding stopped.
Result<QString> formToText(QByteArrayView data);

// The binary form, with the resource header, of a text form. The error names the line.
Result<QByteArray> formToBinary(QStringView text);

// Writes a binary form over path, clearing a read-only mark first; the file is replaced whole
// through a temporary file beside it.
Status writeFormFile(const QString &path, const QByteArray &binary);

// The boxes shown when a conversion fails.
QString formDecodeFailedText();
QString formSyntaxErrorText();
QString formSaveFailedText(const QString &path);

} // namespace orv::editor
