// Writing a binary form: the object stream's values, each in the type the form designer chooses
// for it, and the resource header around the finished stream.

#include "BinaryWriter.h"

#include "FloatText.h"
#include "FormCodes.h"

#include <QtEndian>

#include <bit>
#include <limits>

namespace orv::editor::form {

namespace {

// Writes little-endian on any host, as the reader expects.
template<class T>
void appendNumber(QByteArray &to, T v)
{
    char b[sizeof(T)];
    qToLittleEndian<T>(v, b);
    to.append(b, sizeof b);
}

} // namespace

// The stream begins with the signature, without which objectStream() would reject the finished
// form.
BinaryWriter::BinaryWriter()
    : m_out(Signature.data(), Signature.size())
{ }

template<class T>
void BinaryWriter::put(T v)
{
    appendNumber<T>(m_out, v);
}

// The ranges are signed and tried from the narrowest up: 127 takes vaInt8, 200 already takes
// vaInt16, and 40000 takes vaInt32.
void BinaryWriter::integer(qint64 v)
{
    if (v >= -128 && v <= 127) {
        code(vaInt8);
        put<qint8>(qint8(v));
    } else if (v >= -32768 && v <= 32767) {
        code(vaInt16);
        put<qint16>(qint16(v));
    } else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        code(vaInt32);
        put<qint32>(qint32(v));
    } else {
        code(vaInt64);
        put<qint64>(v);
    }
}

// Writes no value code, unlike string(). The length is a single byte, so 256 characters would be
// written as length 0.
void BinaryWriter::shortString(const QString &latin1)
{
    m_out += char(latin1.size());
    m_out += latin1.toLatin1();
}

void BinaryWriter::string(const QString &s)
{
    bool narrow = true;
    for (QChar c : s)
        narrow = narrow && c.unicode() <= 0xFF;
    // An empty string counts as narrow and becomes vaString with length 0.
    if (narrow) {
        if (s.size() <= 255) {
            code(vaString);
            m_out += char(s.size());
        } else {
            code(vaLString);
            put<quint32>(quint32(s.size()));
        }
        m_out += s.toLatin1();
        return;
    }
    const QByteArray utf8 = s.toUtf8();
    // UTF-16 takes two bytes per unit. U+20AC alone is 3 bytes in UTF-8 against 2, so it goes out
    // as vaWString; a tie goes there too.
    if (utf8.size() < 2 * s.size()) {
        code(vaUTF8String);
        put<quint32>(quint32(utf8.size()));
        m_out += utf8;
    } else {
        code(vaWString);
        // The length counts 16-bit units here, while the one for vaUTF8String counts bytes.
        put<quint32>(quint32(s.size()));
        for (QChar c : s)
            put<quint16>(c.unicode());
    }
}

void BinaryWriter::binary(const QByteArray &bytes)
{
    code(vaBinary);
    put<quint32>(quint32(bytes.size()));
    m_out += bytes;
}

void BinaryWriter::single(float v)
{
    code(vaSingle);
    // The bits are copied into an integer unchanged, so they take the same little-endian path as
    // the other numbers.
    put<quint32>(std::bit_cast<quint32>(v));
}

void BinaryWriter::currency(qint64 v)
{
    code(vaCurrency);
    put<qint64>(v);
}

void BinaryWriter::date(double v)
{
    code(vaDate);
    put<quint64>(std::bit_cast<quint64>(v));
}

void BinaryWriter::extended(long double v)
{
    code(vaExtended);
    m_out += toExtended(v);
}

// The flags go in the low bits: ffInherited with ffChildPos gives 0xF3. Without flags no prefix is
// written. Nothing here ties position to ffChildPos, so the caller must keep the two in step.
void BinaryWriter::objectPrefix(quint8 flags, const qint64 *position)
{
    if (flags)
        code(0xF0 | flags);
    if (position)
        integer(*position);
}

QByteArray BinaryWriter::finish(const QString &rootClass) const
{
    // Built in the order objectStream() reads it: 0xFF, type, upper-case name with a closing zero,
    // flags, stream size. The size is known only now, which is why the header is made last, in a
    // new array that leaves m_out as it was.
    QByteArray file;
    file += char(0xFF);
    appendNumber<quint16>(file, ResourceType);
    file += rootClass.toLatin1().toUpper() + '\0';
    appendNumber<quint16>(file, ResourceFlags);
    appendNumber<quint32>(file, quint32(m_out.size()));
    return file + m_out;
}

} // namespace orv::editor::form
