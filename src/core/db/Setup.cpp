/*
 * Prepares a location for use as the shared database and registers it as the alias. setupAlias
 * drives the work: it normalises the entry, tests that a directory can be written to, opens the
 * database, and builds tables and accounts where none exist. The registration comes last, after
 * the steps that can fail on the location itself. The other functions are its building blocks, and
 * failures travel back as an Error with a text to show and, for system calls, the errno code.
 */
#include "Setup.h"

#include "BuildTables.h"
#include "EngineConfig.h"
#include "Rows.h"
#include "TableAccess.h"
#include "db/PasswordDigest.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace orv::db {

namespace {

// The errno value is passed in, so that a caller can save it before a further system call
// overwrites it.
Error systemError(int err)
{
    return Error {QString::fromLocal8Bit(std::strerror(err)), err};
}

} // namespace

Status testWriteAccess(const QString &dir)
{
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(QStringLiteral("orvane.$$$")));
    // A link planted under the test file's name is not written through.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return fail(systemError(errno));
    static const char line[] = "testing access ...\n";
    // The size less 1 leaves out the terminating zero byte. A short write counts as a failure.
    const bool wrote = ::write(fd, line, sizeof line - 1) == static_cast<ssize_t>(sizeof line - 1);
    // Kept now because close may set errno again.
    const int writeErr = errno;
    // close stands first in the condition so that the descriptor is released even when the write
    // failed. Its result matters too: some file systems, such as NFS, report a failed write only
    // on close.
    if (::close(fd) != 0 || !wrote) {
        // The write's error takes precedence over one from close. A short write need not set
        // errno, so EIO stands in for a 0.
        const int err = wrote ? errno : writeErr;
        ::unlink(path.constData());
        return fail(systemError(err ? err : EIO));
    }
    // Another copy testing the same directory at the same moment may have removed the file
    // already; the write went through, so the directory is writable.
    if (::unlink(path.constData()) != 0 && errno != ENOENT)
        return fail(systemError(errno));
    return {};
}

QString directoryInvalidText(const QString &role, const QString &systemText)
{
    // Both texts go into one arg call, so a percent sign in the system's text is not taken for a
    // placeholder.
    return QStringLiteral(
               "The %1 directory specified is invalid.\n\nThe system returned this error while\ntrying to read/write to it:\n\n>> %2.")
        .arg(role, systemText);
}

QString normaliseDirectory(const QString &entry)
{
    QString d = entry.trimmed();
    // The size test keeps the root "/" from becoming empty. "/data/" becomes "/data", and only one
    // separator goes.
    if (d.size() > 1 && (d.endsWith(QLatin1Char('/')) || d.endsWith(QLatin1Char('\\'))))
        d.chop(1);
    // Relative to this copy's working directory, a name would lead elsewhere for every other copy.
    if (!d.isEmpty() && !d.contains(QLatin1String("://")) && QDir::isRelativePath(d))
        d = QDir::cleanPath(QDir::current().absoluteFilePath(d));
    return d;
}

Status createDefaultAccounts(Database &db)
{
    Table<UserRow> users(db);
    UserRow adm;
    adm.UserInits = administratorInits();
    adm.Fullname = QStringLiteral("Administrator");
    adm.Colour1 = QStringLiteral("008000");
    adm.Colour2 = QStringLiteral("00FFFF");
    adm.Colour3 = QStringLiteral("0000FF");
    adm.Colour4 = QStringLiteral("FF8000");
    // Copied from adm to take over its colours; the fields that differ are set below.
    UserRow kopa = adm;
    kopa.UserInits = QStringLiteral("KOPA");
    kopa.Fullname = QStringLiteral("Tolvar Software Support");
    kopa.EMailAddress = EngineConfig::supportEmail();
    const QString supportPassword = EngineConfig::supportPassword();
    // Checked before the transaction starts, so a refused password leaves no account behind.
    if (!db::isPasswordText(supportPassword))
        return fail(db::passwordCharactersText());
    db::storePassword(kopa, supportPassword);
    // Both accounts are committed together.
    Transaction tx(db);
    ORV_TRY(tx.started());
    ORV_TRY(users.insert(adm));
    ORV_TRY(users.insert(kopa));
    return tx.commit();
}

Result<QString> setupAlias(const QString &entry)
{
    const QString location = normaliseDirectory(entry);
    if (location.isEmpty())
        return fail(QStringLiteral("You have not specified an alias directory.\n\nThis should point to the shared directory\n"
                                   "where the datafiles are stored."));
    auto spec = parseLocation(location);
    if (!spec)
        return fail(spec.error());
    // Only the SQLite backend keeps its data in a directory, so only there is a write test made.
    if (spec->backend == Backend::Sqlite) {
        if (auto w = testWriteAccess(location); !w)
            return fail(directoryInvalidText(QStringLiteral("alias"), w.error().text), w.error().code);
    }
    auto db = Database::open(*spec, Database::OpenMode::Create);
    if (!db)
        return fail(db.error());
    auto exists = (*db)->hasSharedTables();
    if (!exists)
        return fail(exists.error());
    QString message;
    // A database that already has the shared tables keeps its accounts as they are; only the
    // engine's own tables are seen to.
    if (*exists) {
        ORV_TRY(ensureEngineTables(**db));
        message = QStringLiteral("Successfully setup Orvane alias.\n\n");
    } else {
        // The tables must be there before the accounts, which are rows of one of them.
        ORV_TRY(buildTables(**db));
        ORV_TRY(createDefaultAccounts(**db));
        message = QStringLiteral("Successfully setup Orvane alias and\nbuilt default datafiles.\n\n");
    }
    // Registered once the location is usable, so a failed setup leaves no alias behind.
    if (!EngineConfig::registerAlias(location))
        return fail(QStringLiteral("Unable to save the engine configuration '%1'.").arg(EngineConfig::filePath()));
    message += QStringLiteral("Connected to database engine.");
    // The two differ only when the address given contained a password, so other users don't see
    // the notice.
    if (locationWithoutPassword(location) != location)
        message += QStringLiteral("\n\nThe database password is not stored: later\nstarts take it from $ORVANE_DB_PASSWORD\nor ~/.pgpass.");
    return message;
}

} // namespace orv::db
