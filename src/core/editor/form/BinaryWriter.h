#pragma once

// Writing a binary form: the object stream's values, each in the type the form designer chooses
// for it, and the resource header around the finished stream.

#include <QByteArray>
#include <QString>

namespace orv::editor::form {

class BinaryWriter
{
public:
    BinaryWriter();

    void code(quint8 c) { m_out += char(c); }
    // In the smallest of the 8-, 16-, 32- and 64-bit codes that holds it.
    void integer(qint64 v);
    // Length byte and bytes; the caller has checked the length (255 at most) and the letters.
    void shortString(const QString &latin1);
    // Narrow when every character fits a byte, else UTF-8 or UTF-16, whichever is shorter.
    void string(const QString &s);
    void binary(const QByteArray &bytes);
    void single(float v);
    void currency(qint64 v);
    void date(double v);
    void extended(long double v);
    // The prefix byte of an object with flags, and its position when it has one.
    void objectPrefix(quint8 flags, const qint64 *position);

    // The resource header naming rootClass, then the stream.
    QByteArray finish(const QString &rootClass) const;

private:
    template<class T>
    void put(T v);

    QByteArray m_out;
};

} // namespace orv::editor::form
