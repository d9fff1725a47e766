/*
 * Turns a password into two 32-bit digests, one over its first 6 Latin-1 bytes and one over the
 * rest, and compares typed text with such a pair.
 */
#include "PasswordDigest.h"

#include <QRandomGenerator>

namespace orv::admin {

qint32 passwordDigest(const QByteArray &bytes)
{
    const int n = bytes.size() % 256;
    if (n == 0)
        return 0;
    quint16 a = 0, b = 0, c = 0;
    for (int i = 1; i <= n; ++i) {
        const quint16 d = static_cast<quint8>(bytes.at(i - 1));
        const quint16 e = static_cast<quint8>(bytes.at(n - i));
        // d runs forwards and e backwards through the bytes, and the sums wrap at 16 bits. The
        // single byte 65 gives a = 65, b = 4225 and c = 57280.
        a = static_cast<quint16>(a + ((37 % i) ^ d));
        b = static_cast<quint16>(d * static_cast<quint16>(b + a));
        c = static_cast<quint16>(e * static_cast<quint16>(a - b));
    }
    // The shifted parts overlap and are merged with OR: the byte 65 ends as 0x10DFC010.
    const quint32 r = (quint32(a) >> 2) | (quint32(b) << 16) | (quint32(c) << 8);
    return static_cast<qint32>(r);
}

qint32 passwordDigest(const QString &text)
{
    return passwordDigest(text.toLatin1());
}

bool checkPassword(const QString &typed, qint32 password1, qint32 password2)
{
    const QByteArray t = typed.toLatin1();
    const int n = t.size() % 256;
    if (n <= 6)
        return passwordDigest(t.left(n)) == password1;
    return passwordDigest(t.mid(6, n - 6)) == password2 && passwordDigest(t.left(6)) == password1;
}

void storePassword(db::UserRow &row, const QString &password)
{
    const QByteArray p = password.toLatin1();
    if (p.size() < 7) {
        row.Password1 = passwordDigest(p);
        row.Password2 = static_cast<qint32>(QRandomGenerator::securelySeeded().generate());
    } else {
        // The split must stay the one in checkPassword: "abcdefgh" is digested as "abcdef" and
        // "gh".
        row.Password1 = passwordDigest(p.left(6));
        row.Password2 = passwordDigest(p.mid(6));
    }
}

void storePasswordOff(db::UserRow &row)
{
    row.Password1 = 0;
    row.Password2 = 0;
}

} // namespace orv::admin
