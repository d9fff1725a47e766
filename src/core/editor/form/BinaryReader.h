#pragma once

// Reading a binary form: its resource header and the primitive values of its object stream.

#include "FormCodes.h"

#include <QtEndian>

namespace orv::editor::form {

// The object stream inside a binary form; a bare stream starting with the signature is taken as
// it is. Throws ConvertError on a header that does not fit the data.
QByteArrayView objectStream(QByteArrayView data);

// A cursor over an object stream. Every read checks the bytes left and throws ConvertError,
// naming the stream offset, when they run short.
class BinaryReader
{
public:
    explicit BinaryReader(QByteArrayView stream, qint64 pos = 0)
        : m_data(stream)
        , m_pos(pos)
    { }

    [[noreturn]] void fail(const QString &what) const;

    qint64 pos() const { return m_pos; }
    qint64 size() const { return m_data.size(); }
    void unread() { --m_pos; }

    // The next byte, left in place.
    quint8 peek() const
    {
        need(1);
        return quint8(m_data[m_pos]);
    }
    quint8 byte()
    {
        need(1);
        return quint8(m_data[m_pos++]);
    }
    template<class T>
    T number()
    {
        need(sizeof(T));
        const T v = qFromLittleEndian<T>(m_data.data() + m_pos);
        m_pos += sizeof(T);
        return v;
    }
    QByteArrayView bytes(qint64 n)
    {
        need(n);
        const QByteArrayView v = m_data.sliced(m_pos, n);
        m_pos += n;
        return v;
    }
    QByteArrayView shortString() { return bytes(byte()); }

    // The payload of an integer whose code was read already.
    qint64 typedInteger(quint8 code);

private:
    void need(qint64 n) const
    {
        if (n < 0 || n > m_data.size() - m_pos)
            fail(QStringLiteral("Data ends early"));
    }

    QByteArrayView m_data;
    qint64 m_pos = 0;
};

} // namespace orv::editor::form
