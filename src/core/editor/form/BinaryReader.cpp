// Reading a binary form: its resource header and the primitive values of its object stream.

#include "BinaryReader.h"

namespace orv::editor::form {

// The result is a view into data, so the caller must keep data alive while it is used.
QByteArrayView objectStream(QByteArrayView data)
{
    if (data.startsWith(Signature))
        return data;
    auto bad = [](const QString &what) { throw ConvertError {what}; };
    if (data.size() < 3 || quint8(data[0]) != 0xFF || qFromLittleEndian<quint16>(data.data() + 1) != ResourceType)
        bad(QStringLiteral("Not a form resource."));
    const qsizetype nameEnd = data.indexOf('\0', 3);
    if (nameEnd < 0 || data.size() - (nameEnd + 1) < 6)
        bad(QStringLiteral("The resource header is cut off."));
    // Six bytes follow the name's zero: two that are skipped and a 32-bit size. With the name
    // "TFORM1" the zero is at 9, the size at 12 and the stream at 16.
    const qsizetype start = nameEnd + 7;
    const quint32 size = qFromLittleEndian<quint32>(data.data() + nameEnd + 3);
    if (size > quint64(data.size() - start))
        bad(QStringLiteral("The resource announces %1 bytes but holds %2.").arg(size).arg(data.size() - start));
    // Bytes after the announced size are accepted and cut off here.
    const QByteArrayView stream = data.sliced(start, size);
    if (!stream.startsWith(Signature))
        bad(QStringLiteral("The object stream signature is missing."));
    return stream;
}

void BinaryReader::fail(const QString &what) const
{
    throw ConvertError {QStringLiteral("%1 at stream offset %2.").arg(what).arg(m_pos)};
}

// The payloads are signed, so an 8-bit 0xFF gives -1. Any other code ends in fail(), which throws
// and so needs no return value.
qint64 BinaryReader::typedInteger(quint8 code)
{
    switch (code) {
    case vaInt8:
        return number<qint8>();
    case vaInt16:
        return number<qint16>();
    case vaInt32:
        return number<qint32>();
    case vaInt64:
        return number<qint64>();
    default:
        fail(QStringLiteral("Integer expected"));
    }
}

} // namespace orv::editor::form
