#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <functional>

namespace orv::editor {

// Form files of the development environment: a binary form (a resource header, then the "TPF0"
// object stream) and its text form.

// The most text a binary form is converted to, in characters (64 MiB): a small binary can hold a
// text thousands of times its size, so a longer text is refused.
inline constexpr qint64 FormTextLimit = qint64(64) << 20;

// Error codes of a conversion to text that stopped for another reason than the data.
enum FormTextStop { FormTextTooLarge = 1, FormTextCancelled = 2 };

struct FormTextOutput
{
    // Receives the text in pieces, in order; a CRLF is never split between two pieces.
    std::function<void(QStringView)> write;
    // Told now and then how many stream bytes are read of how many; false cancels.
    std::function<bool(qint64 done, qint64 total)> progress;
    qint64 limit = FormTextLimit;
};

// The text form of a binary form, with CRLF line ends, written to out as it is made. A bare
// stream without the resource header is read too. Bytes after the root object are ignored.
// Strings keep every byte: a byte outside 0x20..0x7F, and the apostrophe, is written as #n with
// n the byte value, so the text is plain ASCII and converts back to the same bytes. The error
// tells where decoding stopped, or has a FormTextStop code; out may have had part of the text.
Status formToText(QByteArrayView data, const FormTextOutput &out);
// The same, the text whole.
Result<QString> formToText(QByteArrayView data, qint64 limit = FormTextLimit);

// The binary form, with the resource header, of a text form. The error names the line.
Result<QByteArray> formToBinary(QStringView text);

// Writes a binary form over path, clearing a read-only mark first; the file is replaced whole
// through a temporary file beside it.
Status writeFormFile(const QString &path, const QByteArray &binary);

// The boxes shown when a conversion fails.
QString formDecodeFailedText();
QString formTextTooLargeText(); // names FormTextLimit
QString formSyntaxErrorText();
QString formSaveFailedText(const QString &path);
// Told after an edited form was written from its text.
QString formWrittenFromTextText(const QString &path);

} // namespace orv::editor
