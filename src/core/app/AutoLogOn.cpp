/*
 * Logs an account on without its password being typed, by checking a token from the settings
 * against the account row and a private key file. enableAutoLogOn checks the password, has
 * makeAutoLogOnToken build the token and stores it with the initials. Later tryAutoLogOn takes the
 * entry from readAutoLogOn, looks the account up and has the token recomputed. Both paths go
 * through tokenMac and readKey, so a change to the bytes hashed there makes the tokens already
 * stored stop matching. A key is made while enabling, not while checking.
 */
#include "AutoLogOn.h"

#include "admin/Logon.h"
#include "db/EngineConfig.h"
#include "db/PasswordDigest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QtEndian>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orv::app {

namespace {

const QString kGroup = QStringLiteral("AutoLogOn/");
const QString kInits = QStringLiteral("UserInits");
const QString kToken = QStringLiteral("UserToken");
const QString kPlainPassword = QStringLiteral("UserPW");
const QString kTokenVersion = QStringLiteral("v2");
constexpr qsizetype kKeySize = 32;

QString keyFailureText(const QString &path, const QString &reason)
{
    return QStringLiteral("Unable to use the automatic logon key '%1': %2.").arg(path, reason);
}

// The key as it stands: a regular file of this user that nobody else may read, of kKeySize bytes.
Result<QByteArray> readKey(const QString &path)
{
    // O_NOFOLLOW makes the open fail when the path itself is a symbolic link. The errno goes into
    // the error because makeAutoLogOnToken tells a missing key (ENOENT) from other failures by it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return fail(keyFailureText(path, qt_error_string(errno)), errno);
    struct stat st = {};
    QByteArray key(kKeySize, Qt::Uninitialized);
    ssize_t got = -1;
    // The checks use the open descriptor, so the file examined is the one read. Mode 0600 & 077 is
    // 0 and passes; 0640 & 077 is 040 and is refused. On refusal got stays -1 and ends in the size
    // test below.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 && st.st_size == kKeySize)
        got = ::read(fd, key.data(), size_t(kKeySize));
    ::close(fd);
    if (got != kKeySize)
        return fail(keyFailureText(path, QStringLiteral("not a private file of %1 bytes").arg(kKeySize)));
    return key;
}

// Makes the key in a file of its own (mode 0600) and links it into place: no reader sees half a
// key, and of two copies making one at once the first wins and both use its key.
Result<QByteArray> makeKey(const QString &path)
{
    const QString dir = QFileInfo(path).absolutePath();
    // A directory that already exists keeps its permissions; one made here is cut down to its
    // owner.
    if (!QFileInfo::exists(dir)
        && (!QDir().mkpath(dir) || !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)))
        return fail(keyFailureText(path, QStringLiteral("the directory cannot be made")));
    QByteArray key(kKeySize, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), kKeySize / 4);
    QByteArray temp = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(keyFailureText(path, qt_error_string(errno)), errno);
    // fsync comes before the link, so the key's bytes are on disk before the final name can point
    // to them.
    const bool written = ::write(fd, key.constData(), size_t(kKeySize)) == kKeySize && ::fsync(fd) == 0;
    const int writeError = errno;
    ::close(fd);
    // link never replaces an existing file. EEXIST means another copy got there first, which
    // counts as success. errno is saved at once because unlink may change it.
    const bool linked = written && (::link(temp.constData(), QFile::encodeName(path).constData()) == 0 || errno == EEXIST);
    const int linkError = errno;
    ::unlink(temp.constData());
    if (!linked)
        return fail(keyFailureText(path, qt_error_string(written ? linkError : writeError)), written ? linkError : writeError);
    // Read back rather than returning the local bytes: after EEXIST the file holds the other
    // copy's key.
    return readKey(path);
}

// The password pair goes in as eight big-endian bytes, so the result does not depend on the
// machine's byte order; a Password1 of 1 gives 00 00 00 01. The initials are upper-cased, so their
// case does not matter, and the zero byte marks where they end and the salt begins.
QByteArray tokenMac(const QByteArray &key, const db::UserRow &user, const QByteArray &salt)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    char pair[8];
    qToBigEndian<qint32>(user.Password1, pair);
    qToBigEndian<qint32>(user.Password2, pair + 4);
    mac.addData(pair, sizeof pair);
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
    // Gathers the differing bits of every byte pair; it stays 0 only when all are equal.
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
    // Made before any setting is touched, so a key failure leaves the previous entry as it was.
    auto token = makeAutoLogOnToken(user);
    if (!token)
        return fail(token.error());
    settings.setValue(kGroup + kInits, user.UserInits);
    settings.setValue(kGroup + kToken, *token);
    settings.remove(kGroup + kPlainPassword);
    // setValue only changes values in memory at first; sync writes them, so that status can report
    // a failed write.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        return fail(QStringLiteral("Unable to save the settings '%1'.").arg(settings.fileName()));
    return {};
}

void disableAutoLogOn(QSettings &settings)
{
    // Blank initials are what tryAutoLogOn takes as switched off. The key file stays for a later
    // enable.
    settings.setValue(kGroup + kInits, QString());
    settings.setValue(kGroup + kToken, QString());
    settings.remove(kGroup + kPlainPassword);
    settings.sync();
}

QString autoLogOnKeyPath()
{
    return QFileInfo(db::EngineConfig::filePath()).dir().filePath(QStringLiteral("autologon.key"));
}

Result<QString> makeAutoLogOnToken(const db::UserRow &user)
{
    const QString path = autoLogOnKeyPath();
    auto key = readKey(path);
    // Only a missing file leads to a new key. One that is unreadable or fails readKey's checks is
    // reported, not replaced.
    if (!key && key.error().code == ENOENT)
        key = makeKey(path);
    if (!key)
        return fail(key.error());
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    // The 16-byte salt gives 24 base64 characters and the 32-byte MAC 44, so with "v2" and two
    // colons a token has 72. Base64 has no colon, so splitting on it gives back exactly three
    // parts.
    return kTokenVersion + QLatin1Char(':') + QString::fromLatin1(salt.toBase64()) + QLatin1Char(':')
        + QString::fromLatin1(tokenMac(*key, user, salt).toBase64());
}

bool autoLogOnTokenMatches(const QString &token, const db::UserRow &user)
{
    const QStringList parts = token.split(QLatin1Char(':'));
    if (parts.size() != 3 || parts.at(0) != kTokenVersion)
        return false;
    // Decoding stops at a bad character instead of skipping it, so altered text is not quietly
    // accepted. The MAC's length is left to sameBytes.
    const auto salt = QByteArray::fromBase64Encoding(parts.at(1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto mac = QByteArray::fromBase64Encoding(parts.at(2).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !mac || (*salt).size() < 16)
        return false;
    const auto key = readKey(autoLogOnKeyPath());
    return key && sameBytes(*mac, tokenMac(*key, user, *salt));
}

// There are three results: an error when a database step fails, an empty optional when the normal
// logon should follow, or the account row. The token is checked before the boxes, so a stale entry
// shows nothing.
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
    // From here on the checks use the row this returns, not the one looked up above.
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
