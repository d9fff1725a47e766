#include "PasswordDigest.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace orv::db {

namespace {

// The second stored value of a password below seven characters. Derived from the whole password
// (not random), so that a short typed text must match both values: the first six characters of a
// longer password match Password1 alone and fail here.
qint32 shortPasswordCheck(const QByteArray &bytes)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayView("orvane-short-password"));
    h.addData(QByteArrayView("\0", 1));
    h.addData(bytes);
    return qFromBigEndian<qint32>(h.result().constData());
}

} // namespace

qint32 passwordDigest(const QByteArray &bytes)
{
    const int n = bytes.size() % 256;
    if (n == 0)
        return 0;
    quint16 a = 0, b = 0, c = 0;
    for (int i = 1; i <= n; ++i) {
        const quint16 d = static_cast<quint8>(bytes.at(i - 1));
        const quint16 e = static_cast<quint8>(bytes.at(n - i));
        a = static_cast<quint16>(a + ((37 % i) ^ d));
        b = static_cast<quint16>(d * static_cast<quint16>(b + a));
        c = static_cast<quint16>(e * static_cast<quint16>(a - b));
    }
    const quint32 r = (quint32(a) >> 2) | (quint32(b) << 16) | (quint32(c) << 8);
    return static_cast<qint32>(r);
}

qint32 passwordDigest(const QString &text)
{
    return passwordDigest(text.toLatin1());
}

bool isPasswordText(const QString &text)
{
    for (const QChar ch : text)
        if (ch.unicode() > 0xff)
            return false;
    return true;
}

QString passwordCharactersText()
{
    return QStringLiteral("The password you have specified holds\ncharacters that cannot be stored.\n\n"
                          "A password may hold only characters of the\nWestern European (Latin-1) set: letters\n"
                          "A-Z and a-z, digits, punctuation, blanks\nand accented letters such as \u00e9, \u00fc or \u00df.");
}

bool checkPassword(const QString &typed, qint32 password1, qint32 password2)
{
    // A character the stored form cannot hold would collapse into '?' and match another password.
    if (!isPasswordText(typed))
        return false;
    const QByteArray t = typed.toLatin1();
    const int n = t.size() % 256;
    if (n == 0)
        return password1 == 0;
    if (n <= 6)
        return passwordDigest(t.left(n)) == password1 && shortPasswordCheck(t.left(n)) == password2;
    return passwordDigest(t.mid(6, n - 6)) == password2 && passwordDigest(t.left(6)) == password1;
}

void storePassword(db::UserRow &row, const QString &password)
{
    Q_ASSERT(isPasswordText(password));
    const QByteArray p = password.toLatin1();
    if (p.isEmpty()) {
        storePasswordOff(row);
    } else if (p.size() < 7) {
        row.Password1 = passwordDigest(p);
        row.Password2 = shortPasswordCheck(p);
    } else {
        row.Password1 = passwordDigest(p.left(6));
        row.Password2 = passwordDigest(p.mid(6));
    }
}

void storePasswordOff(db::UserRow &row)
{
    row.Password1 = 0;
    row.Password2 = 0;
}

} // namespace orv::db
