// The public surface of the form-file converter: the two directions, the file write and the
// texts of the boxes shown when a conversion fails. The work is done under form/.

#include "FormFile.h"

#include "archive/AtomicFile.h"
#include "archive/Attributes.h"
#include "form/BinaryReader.h"
#include "form/TextParser.h"
#include "form/TextWriter.h"

#include <QFileInfo>

namespace orv::editor {

// Turns the exceptions of the form code into a Status at this border. The code travels with the
// text, which lets a caller tell the size limit or a cancel from broken data. Only ConvertError is
// caught; other exceptions pass through.
Status formToText(QByteArrayView data, const FormTextOutput &out)
{
    try {
        form::streamToText(form::objectStream(data), out);
        return {};
    } catch (const form::ConvertError &e) {
        return fail(e.text, e.code);
    }
}

Result<QString> formToText(QByteArrayView data, qint64 limit)
{
    QString text;
    // The pieces are appended in order, and the empty progress function leaves no way to cancel. A
    // failure returns here, so a partial text is dropped.
    ORV_TRY(formToText(data, {[&](QStringView piece) { text += piece; }, {}, limit}));
    return text;
}

Result<QByteArray> formToBinary(QStringView text)
{
    try {
        return form::textToBinary(text);
    } catch (const form::ConvertError &e) {
        return fail(e.text);
    }
}

Status writeFormFile(const QString &path, const QByteArray &binary)
{
    // A new file has no read-only mark to clear, so this step is for an existing path.
    if (QFileInfo::exists(path))
        ORV_TRY(archive::makeArchive(path));
    auto file = archive::AtomicFile::create(path);
    if (!file)
        return fail(file.error());
    ORV_TRY(file->write(binary));
    // Reached only after the whole content was written; a failed write returns before the old file
    // is replaced.
    return file->commit();
}

QString formDecodeFailedText()
{
    return QStringLiteral("File appeared to be a Borland form.\n\nUnable to decode object.");
}

QString formTextTooLargeText()
{
    // Shifting by 20 turns the limit into MiB, a character counted as one byte: 67108864 gives 64.
    return QStringLiteral("The text form of this form is larger than %1 MiB,\nthe most that is converted.").arg(FormTextLimit >> 20);
}

QString formSyntaxErrorText()
{
    return QStringLiteral("Syntax error encountered while\ncompiling form.");
}

QString formSaveFailedText(const QString &path)
{
    return QStringLiteral("Failed to compile/save form.\n\n'%1'.").arg(path);
}

QString formWrittenFromTextText(const QString &path)
{
    return QStringLiteral("The form was converted from its text and written to\n'%1'.\n\n"
                          "The text form cannot hold every value exactly: floating-point\n"
                          "numbers may have lost their lowest digits, and wide strings whose\n"
                          "letters fit one byte were written as plain strings.")
        .arg(path);
}

} // namespace orv::editor
