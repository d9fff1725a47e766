#include "Verify.h"

#include "archive/FileNames.h"
#include "archive/MasterCopy.h"
#include "archive/StoredContent.h"
#include "db/RowLocks.h"
#include "db/TableAccess.h"
#include "flows/FileStatus.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace orv::tools {

namespace {

// The hidden names under which writers put files before their rename.
bool isTransferLeftover(const QString &name)
{
    return name.startsWith(QLatin1Char('.'))
           && (name.endsWith(QLatin1String(".tmp")) || name.endsWith(QLatin1String(".upload")) || name.endsWith(QLatin1String(".stage")));
}

struct Checker
{
    Session &session;
    bool repair;
    VerifyReport report;

    void fault(const QString &line, bool mended)
    {
        report.faults << line;
        if (mended)
            report.mended << line;
    }

    // Moves a stray file of the master directory aside; true when it was moved.
    bool setAside(const db::ProjectRow &project, const QString &path)
    {
        if (!repair)
            return false;
        const QString dir = lostAndFoundDir(project.MasterDir);
        if (!QDir().mkpath(dir))
            return false;
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
        QString target = QDir(dir).filePath(QFileInfo(path).fileName());
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            target += QLatin1Char('.') + stamp;
        if (!QDir().rename(path, target))
            return false;
        session.logEvent(QStringLiteral("Verify moved '%1' of project '%2' to '%3'.").arg(QFileInfo(path).fileName(), project.Description, target),
                         true);
        return true;
    }

    Status checkProject(const db::ProjectRow &project)
    {
        auto files = db::Table<db::FileRow>(session.db()).rows(db::Where().eq(QStringLiteral("ProjCode"), project.Code));
        if (!files)
            return fail(files.error());
        auto versions = db::Table<db::VersionRow>(session.db()).rows(db::Where().eq(QStringLiteral("ProjCode"), project.Code));
        if (!versions)
            return fail(versions.error());
        QSet<QString> named;
        for (const auto &f : *files) {
            auto path = archive::joinPath(project.MasterDir, f.Filename);
            if (!path) {
                fault(QStringLiteral("Project '%1': the file row '%2' does not name a file.").arg(project.Description, f.Filename), false);
                continue;
            }
            named.insert(f.Filename);
            named.insert(QFileInfo(archive::stagedPath(*path, f.VerNo)).fileName());
            // A staged copy of the stored version is what the next reader would put in place.
            if (QFileInfo::exists(archive::stagedPath(*path, f.VerNo))) {
                const QString line = QStringLiteral("Project '%1': '%2' has a half-finished staged copy.").arg(project.Description, f.Filename);
                if (repair)
                    archive::settleMasterCopy(*path, f.VerNo, false);
                const bool settled = repair && !QFileInfo::exists(archive::stagedPath(*path, f.VerNo));
                fault(line, settled);
                if (!settled) // the master copy is the staged one's until it is settled
                    continue;
            }
            if (!QFileInfo::exists(*path)) {
                fault(QStringLiteral("Project '%1': '%2' has no master copy.").arg(project.Description, f.Filename), false);
                continue;
            }
            qint64 plain = 0;
            const auto read = archive::readStored(*path, [&](const char *, qint64 n) -> Status {
                plain += n;
                return {};
            });
            if (!read)
                fault(QStringLiteral("Project '%1': the master copy of '%2' is not in stored form.").arg(project.Description, f.Filename), false);
            else if (flows::formatFileSize(plain) != f.Filesize)
                fault(QStringLiteral("Project '%1': the master copy of '%2' holds %3 bytes, its row says %4.")
                          .arg(project.Description, f.Filename, QString::number(plain), f.Filesize),
                      false);
        }
        for (const auto &v : *versions) {
            const QString name = archive::archivedFileName(v.Unique);
            named.insert(name);
            if (!QFileInfo::exists(QDir(project.MasterDir).filePath(name)))
                fault(QStringLiteral("Project '%1': version %2 of '%3' has no archived file.")
                          .arg(project.Description, db::formatVerNo(v.VerNo), v.Filename),
                      false);
        }
        const QDir master(project.MasterDir);
        const auto entries = master.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &e : entries) {
            const QString name = e.fileName();
            QString what;
            if (e.isSymLink())
                what = QStringLiteral("a link");
            else if (named.contains(name) || e.isDir())
                continue;
            else if (isTransferLeftover(name))
                what = QStringLiteral("a leftover of an interrupted transfer");
            else
                what = QStringLiteral("a file no row names");
            const QString line = QStringLiteral("Project '%1': '%2' in the master directory is %3.").arg(project.Description, name, what);
            fault(line, setAside(project, e.filePath()));
        }
        return {};
    }

    Status checkSessions()
    {
        auto live = db::SessionRegistry::liveSessionUsers(session.db());
        if (!live)
            return fail(live.error());
        auto users = db::Table<db::UserRow>(session.db()).rows(db::Where().eq(QStringLiteral("LoggedOn"), true));
        if (!users)
            return fail(users.error());
        for (const auto &u : *users) {
            if (live->contains(u.UserInits) || u.UserInits == session.currentUser())
                continue;
            bool cleared = false;
            if (repair) {
                auto n = db::Table<db::UserRow>(session.db())
                             .updateWhere(db::Where().eq(QStringLiteral("UserInits"), u.UserInits), {{QStringLiteral("LoggedOn"), false}});
                cleared = n && *n == 1;
            }
            fault(QStringLiteral("User '%1' is marked logged on but has no running copy.").arg(u.UserInits), cleared);
        }
        return {};
    }

    Status checkEngine()
    {
        if (session.db().backend() != db::Backend::Sqlite)
            return {};
        auto lines = session.db().firstColumn(QStringLiteral("PRAGMA integrity_check"));
        if (!lines)
            return fail(lines.error());
        for (const QString &l : *lines)
            if (l != QLatin1String("ok"))
                fault(QStringLiteral("Database: %1").arg(l), false);
        return {};
    }
};

} // namespace

QString lostAndFoundDir(const QString &masterDir)
{
    const QFileInfo info(QDir::cleanPath(masterDir));
    return QDir(info.path()).filePath(QStringLiteral("lost+found"));
}

Result<VerifyReport> verifyData(Session &session, std::optional<int> projectCode, bool repair)
{
    Checker c{session, repair, {}};
    ORV_TRY(c.checkEngine());
    db::Where w;
    if (projectCode)
        w.eq(QStringLiteral("Code"), *projectCode);
    auto projects = db::Table<db::ProjectRow>(session.db()).rows(w);
    if (!projects)
        return fail(projects.error());
    for (const auto &p : *projects)
        ORV_TRY(c.checkProject(p));
    ORV_TRY(c.checkSessions());
    return c.report;
}

} // namespace orv::tools
