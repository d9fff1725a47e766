#pragma once

#include <QByteArray>
#include <QString>

namespace orv::test {

inline QByteArray b(const char *data, int size)
{
    return QByteArray(data, size);
}

// A root object "Form1: TForm1" holding one property P with the value bytes given.
inline QByteArray stream(const QByteArray &value, const QByteArray &prefix = {})
{
    return QByteArray("TPF0") + prefix
        + QByteArray("\x06TForm1\x05"
                     "Form1\x01P",
                     15)
        + value + QByteArray(2, '\0');
}

// The same object as form text.
inline QString oneProperty(const QString &value)
{
    return QStringLiteral("object Form1: TForm1\r\n  P = %1\r\nend\r\n").arg(value);
}

} // namespace orv::test
