#include "AutoLogOn.h"

#include "admin/Logon.h"
#include "db/PasswordDigest.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

namespace orv::app {

namespace {

const QString kGroup = QStringLiteral("AutoLogOn/");
const QString kInits = QStringLiteral("UserInits");
const QString kToken = QStringLiteral("UserToken");
const QString kPlainPassword = QStringLiteral("UserPW");
const QString kTokenVersion = QStringLiteral("v1");

QByteArray tokenKey(const db::UserRow &user)
{
    QByteArray key("orvane-autologon");
    char pair[8];
    qToBigEndian<qint32>(user.Password1, pair);
    qToBigEndian<qint32>(user.Password2, pair + 4);
    key.append(pair, sizeof pair);
    return key;
}

QByteArray tokenMac(const db::UserRow &user, const QByteArray &salt)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, tokenKey(user));
    mac.addData(user.UserInits.toUpper().toUtf8());
    mac.addData("\0", 1);
    mac.addData(salt);
    return mac.result();
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

AutoLogOnEntry readAutoLogOn(const QSettings &settings)
{
    return {settings.value(kGroup + kInits).toString().trimmed(), settings.value(kGroup + kToken).toString()};
}

Status enableAutoLogOn(QSettings &settings, const db::UserRow &user, const QString &typedPassword)
{
    if (!db::checkPassword(typedPassword, user.Password1, user.Password2))
        return fail(admin::invalidPasswordText());
    settings.setValue(kGroup + kInits, user.UserInits);
    settings.setValue(kGroup + kToken, makeAutoLogOnToken(user));
    settings.remove(kGroup + kPlainPassword);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return fail(QStringLiteral("Unable to save the settings '%1'.").arg(settings.fileName()));
    return {};
}

void disableAutoLogOn(QSettings &settings)
{
    settings.setValue(kGroup + kInits, QString());
    settings.setValue(kGroup + kToken, QString());
    settings.remove(kGroup + kPlainPassword);
    settings.sync();
}

QString makeAutoLogOnToken(const db::UserRow &user)
{
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    return kTokenVersion + QLatin1Char(':') + QString::fromLatin1(salt.toBase64()) + QLatin1Char(':')
        + QString::fromLatin1(tokenMac(user, salt).toBase64());
}

bool autoLogOnTokenMatches(const QString &token, const db::UserRow &user)
{
    const QStringList parts = token.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts.at(0) != kTokenVersion)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto mac = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !mac || (*salt).size() < 16)
        return false;
    return sameBytes(*mac, tokenMac(user, *salt));
}

Result<std::optional<db::UserRow>> tryAutoLogOn(db::Database &db, const AutoLogOnEntry &entry, Interaction &ui)
{
    const std::optional<db::UserRow> none;
    if (entry.inits.isEmpty())
        return none;
    auto user = admin::findVisibleUser(db, entry.inits);
    if (!user)
        return fail(user.error());
    if (!*user || !autoLogOnTokenMatches(entry.token, **user))
        return none;
    auto current = admin::finishPackAtLogon(db, **user);
    if (!current)
        return fail(current.error());
    if (!current->Enabled) {
        ui.error(admin::accountDisabledText());
        return none;
    }
    if (current->LoggedOn && !ui.confirm(admin::alreadyLoggedOnText(current->UserInits)))
        return none;
    return std::optional<db::UserRow>(*current);
}

} // namespace orv::app
