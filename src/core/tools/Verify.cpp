/*
 * Checks an installation's database and file stores against each other and, when asked, repairs
 * what it can. verifyData() prepares a Checker and runs its checks in turn: the engine and tables,
 * each selected project's files, then sessions and locks, interrupted packs and active projects.
 * Findings collect in one shared report, and a line is also listed as mended when its repair
 * succeeded. A check returns a failure only when it could not read what it needs, which ends the
 * run; a fault found in the data lets it go on.
 */
#include "Verify.h"

#include "archive/DirectoryStore.h"
#include "archive/FileNames.h"
#include "archive/MasterCopy.h"
#include "db/BuildTables.h"
#include "db/Pack.h"
#include "db/RowLocks.h"
#include "db/TableAccess.h"
#include "flows/FileStatus.h"
#include "flows/ReleaseCheckOut.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace orv::tools {

namespace {

// verifyData() fills the first four members by position, so their order matters. One Checker
// serves the whole run: position and report carry over from project to project.
struct Checker
{
    Session &session;
    bool repair;
    QDateTime youngSince; // files changed after this may still be written by another copy
    Interaction *ui;
    QSet<QString> accounts = {};
    qint64 position = 0;
    qint64 total = 0;
    VerifyReport report = {};

    void fault(const QString &line, bool mended)
    {
        // A mended fault stands in both lists under the same text, so faults is the full record
        // and mended a subset of it.
        report.faults << line;
        if (mended)
            report.mended << line;
    }

    // Puts a stray object of a project's store aside; true when it went.
    bool setAside(const db::ProjectRow &project, const archive::Store &store, const QString &key)
    {
        // Without repair the stray is only reported, and the false result keeps it out of the
        // mended list.
        if (!repair)
            return false;
        auto where = store.setAside(key);
        if (!where)
            return false;
        // An empty place means the object was removed rather than moved, so the event is worded
        // differently.
        session.logEvent(where->isEmpty() ? QStringLiteral("Verify removed '%1' of project '%2' from the database store.").arg(key, project.Description)
                                          : QStringLiteral("Verify moved '%1' of project '%2' to '%3'.").arg(key, project.Description, *where),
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
        const auto store = archive::openStore(session.db(), project);
        // Collects each key the rows account for; whatever the store holds beyond these is a
        // candidate stray in the last loop.
        QSet<QString> named;
        for (const auto &f : *files) {
            if (ui) {
                ui->progress(++position, total);
                ui->pumpEvents();
            }
            // Comes before the name check, so a row with an unusable file name can still be
            // released.
            if (f.Status == flows::StateCheckedOut && !accounts.contains(f.LastEdit))
                checkedOutByNobody(project, f);
            if (!archive::checkFileName(f.Filename)) {
                fault(QStringLiteral("Project '%1': the file row '%2' does not name a file.").arg(project.Description, f.Filename), false);
                continue;
            }
            named.insert(f.Filename);
            const QString staged = archive::stagedName(f.Filename, f.VerNo);
            // Added whether or not the staged copy exists, so that one which cannot be settled is
            // reported once and not again as a stray.
            named.insert(staged);
            // A staged copy of the stored version is what the next reader would put in place.
            if (store->exists(staged)) {
                const QString line
                    = QStringLiteral("Project '%1': '%2' has a half-finished staged copy.").arg(project.Description, f.Filename);
                if (repair)
                    archive::settleMasterCopy(*store, f.Filename, f.VerNo, false);
                // Success is judged by looking again whether the staged copy has gone, not by what
                // the settling call returned.
                const bool settled = repair && !store->exists(staged);
                fault(line, settled);
                if (!settled) // the master copy is the staged one's until it is settled
                    continue;
            }
            if (!store->exists(f.Filename)) {
                fault(QStringLiteral("Project '%1': '%2' has no master copy.").arg(project.Description, f.Filename), false);
                continue;
            }
            qint64 plain = 0;
            // The content is read through and only its length is kept, which also shows whether
            // the whole copy can be decoded.
            const auto read = store->readPlain(f.Filename, [&](const char *, qint64 n) -> Status {
                plain += n;
                return {};
            });
            if (!read)
                fault(QStringLiteral("Project '%1': the master copy of '%2' is not in stored form.").arg(project.Description, f.Filename),
                      false);
            else if (flows::formatFileSize(plain) != f.Filesize)
                fault(QStringLiteral("Project '%1': the master copy of '%2' holds %3 bytes, its row says %4.")
                          .arg(project.Description, f.Filename, QString::number(plain), f.Filesize),
                      false);
        }
        for (const auto &v : *versions) {
            // Archived files are named from the version's Unique value and only their presence is
            // tested; their content is not read.
            const QString name = archive::archivedFileName(v.Unique);
            named.insert(name);
            if (!store->exists(name))
                fault(QStringLiteral("Project '%1': version %2 of '%3' has no archived file.")
                          .arg(project.Description, db::formatVerNo(v.VerNo), v.Filename),
                      false);
        }
        QStringList mended;
        // The store returns its faults and the ones it mended as texts; the two are matched by
        // identical wording.
        auto inner = store->checkObjects(repair, &mended);
        if (!inner)
            return fail(inner.error());
        for (const QString &l : *inner)
            fault(QStringLiteral("Project '%1': %2").arg(project.Description, l), mended.contains(l));
        // Listed after the repairs above, so objects they removed no longer turn up here.
        auto entries = store->listAll();
        if (!entries)
            return fail(entries.error());
        const QString where = store->inDatabase() ? QStringLiteral("the database store") : QStringLiteral("the master directory");
        for (const archive::StoredEntry &e : *entries) {
            QString what;
            // Links are tested first and reported even if a row names them. The other entries are
            // passed over when they are named, are directories, belong to the engine or changed
            // too recently; only then does the name decide between a leftover and an unknown file.
            if (e.isLink)
                what = QStringLiteral("a link");
            else if (named.contains(e.key) || e.isDir || e.changed > youngSince || isEngineFile(e))
                continue;
            else if (archive::isTransferLeftover(e.key))
                what = QStringLiteral("a leftover of an interrupted transfer");
            else
                what = QStringLiteral("a file no row names");
            const QString line = QStringLiteral("Project '%1': '%2' in %3 is %4.").arg(project.Description, e.key, where, what);
            fault(line, setAside(project, *store, e.key));
        }
        return {};
    }

    // The embedded engine's file and its journal, in a master directory that is also the data
    // directory: never strays.
    bool isEngineFile(const archive::StoredEntry &e) const
    {
        // An entry without a path has no place on disk to compare with the engine's directory.
        if (session.db().backend() != db::Backend::Sqlite || e.path.isEmpty())
            return false;
        const QFileInfo engine(session.db().spec().databaseName);
        // The prefix match also covers the files SQLite puts beside its database, such as
        // "data.db-journal" or "data.db-wal" for "data.db".
        return QFileInfo(e.path).absolutePath() == engine.absolutePath() && e.key.startsWith(engine.fileName());
    }

    // A checked-out file whose holder has no account: released at the version checked out.
    void checkedOutByNobody(const db::ProjectRow &project, const db::FileRow &f)
    {
        const QString line = QStringLiteral("Project '%1': '%2' is checked out by '%3', who has no account.")
                                 .arg(project.Description, f.Filename, f.LastEdit);
        bool released = false;
        if (repair) {
            SilentInteraction silent;
            // The row was read earlier without a lock, so once it is locked its status and holder
            // are compared again. If someone has checked the file in or taken it over meanwhile,
            // nothing is released.
            auto edit = session.lockAndEdit(f, silent);
            if (edit && edit->row.Status == flows::StateCheckedOut && edit->row.LastEdit == f.LastEdit) {
                flows::makeAvailable(edit->row);
                // Counts as released only when the post succeeded; otherwise the fault is reported
                // as unmended and no event is logged.
                released = bool(edit->post());
            }
            if (released)
                session.logEvent(QStringLiteral("Verify released '%1' of project '%2', checked out by '%3', who has no account.")
                                     .arg(f.Filename, project.Description, f.LastEdit),
                                 true);
        }
        fault(line, released);
    }

    Status checkSessions()
    {
        auto own = session.registry();
        if (!own)
            return fail(own.error());
        auto sessions = db::SessionRegistry::sessions(session.db(), (*own)->id());
        if (!sessions)
            return fail(sessions.error());
        // The current user counts as live from the start, whatever the session list holds, so this
        // run never clears its own user's logon mark.
        QSet<QString> live {session.currentUser()};
        for (const auto &s : *sessions) {
            // One running copy is enough to make a user live, even if another copy of the same
            // user has stopped.
            if (!s.stopped) {
                live.insert(s.userInits);
                continue;
            }
            // The && keeps the drop from being called at all in a run that only checks; the same
            // pattern guards the orphan locks below.
            const bool dropped = repair && db::SessionRegistry::dropSession(session.db(), s.id);
            fault(QStringLiteral("The copy of user '%1' on '%2' (process %3) has stopped; its session holds %4 row lock(s).")
                      .arg(s.userInits, s.host, QString::number(s.pid), QString::number(s.locks)),
                  dropped);
        }
        // Asked for after the stopped sessions have been dropped, so the answer reflects the state
        // those repairs left.
        auto orphans = db::SessionRegistry::orphanLocks(session.db());
        if (!orphans)
            return fail(orphans.error());
        for (const auto &l : *orphans) {
            const bool dropped = repair && db::SessionRegistry::dropOrphanLock(session.db(), l);
            // The key is copied before its 0x1f separators are replaced, because dropOrphanLock()
            // needs the original. A two-part key of "AB" and "7" is shown as "AB, 7".
            fault(QStringLiteral("A row lock on %1 (%2) belongs to no session.")
                      .arg(l.table, QString(l.key).replace(QChar(0x1f), QStringLiteral(", "))),
                  dropped);
        }
        auto users = db::Table<db::UserRow>(session.db()).rows(db::Where().eq(QStringLiteral("LoggedOn"), true));
        if (!users)
            return fail(users.error());
        for (const auto &u : *users) {
            if (live.contains(u.UserInits))
                continue;
            bool cleared = false;
            if (repair) {
                auto n = db::Table<db::UserRow>(session.db())
                             .updateWhere(db::Where().eq(QStringLiteral("UserInits"), u.UserInits), {{QStringLiteral("LoggedOn"), false}});
                // Exactly one changed row counts as mended; a failed update or an account that has
                // vanished meanwhile does not.
                cleared = n && *n == 1;
            }
            fault(QStringLiteral("User '%1' is marked logged on but has no running copy.").arg(u.UserInits), cleared);
        }
        return {};
    }

    // Accounts a pack disabled and, cut short, never gave back their state.
    Status checkPack()
    {
        auto states = db::interruptedPackStates(session.db());
        if (!states)
            return fail(states.error());
        if (states->isEmpty())
            return {};
        auto users = db::Table<db::UserRow>(session.db()).rows();
        if (!users)
            return fail(users.error());
        QStringList lines;
        // Only accounts whose present state differs from the recorded one get a line; recorded
        // accounts that no longer exist are passed over.
        for (const auto &[inits, enabled] : *states)
            for (const auto &u : *users)
                if (u.UserInits == inits && u.Enabled != enabled)
                    lines << QStringLiteral("User '%1' was left disabled by an interrupted pack.").arg(inits);
        // The leftover record is a fault in itself, even when each account already has its state
        // back.
        if (lines.isEmpty())
            lines << QStringLiteral("An interrupted pack left its record of the accounts' states behind.");
        bool restored = false;
        if (repair) {
            // One call finishes the pack for all accounts, so the lines below share a single
            // outcome.
            auto finished = db::finishInterruptedPack(session.db());
            restored = finished && *finished;
        }
        for (const QString &l : lines)
            fault(l, restored);
        return {};
    }

    // Active projects that are gone: the user picks another at the next logon.
    Status checkActive(const QList<db::ProjectRow> &projects)
    {
        // Built from the full project list even when only one project is being verified; a
        // shortened list would make the other projects look deleted and their active rows would be
        // removed.
        QSet<int> codes;
        for (const auto &p : projects)
            codes.insert(p.Code);
        db::Table<db::ActiveRow> active(session.db());
        auto rows = active.rows();
        if (!rows)
            return fail(rows.error());
        for (const auto &a : *rows) {
            if (codes.contains(a.Code))
                continue;
            bool removed = false;
            if (repair) {
                // Both initials and code are matched, so a row the user has meanwhile pointed at
                // another project stays.
                auto n = active.remove(db::Where().eq(QStringLiteral("UserInits"), a.UserInits).eq(QStringLiteral("Code"), a.Code));
                removed = n && *n == 1;
            }
            fault(QStringLiteral("User '%1' has a deleted project (code %2) active.").arg(a.UserInits).arg(a.Code), removed);
        }
        return {};
    }

    Status checkEngine()
    {
        if (session.db().backend() == db::Backend::Sqlite) {
            // A sound SQLite database answers with the single row "ok"; other rows each describe a
            // problem and become faults that are not repaired here.
            auto lines = session.db().firstColumn(QStringLiteral("PRAGMA integrity_check"));
            if (!lines)
                return fail(lines.error());
            for (const QString &l : *lines)
                if (l != QLatin1String("ok"))
                    fault(QStringLiteral("Database: %1").arg(l), false);
        }
        // Runs for both backends, and its findings are likewise only reported.
        auto tables = db::checkTables(session.db());
        if (!tables)
            return fail(tables.error());
        for (const QString &l : *tables)
            fault(l, false);
        return {};
    }
};

} // namespace

QString lostAndFoundDir(const QString &masterDir)
{
    return archive::lostAndFoundDir(masterDir);
}

Result<VerifyReport> verifyData(Session &session, const VerifyOptions &options, Interaction *ui)
{
    auto stale = db::SessionRegistry::staleSeconds(session.db());
    if (!stale)
        return fail(stale.error());
    const QDateTime now = options.now.isValid() ? options.now : QDateTime::currentDateTime();
    // Files changed within the stale period are left out of the stray search. With a period of 120
    // seconds at 12:00:00 the limit is 11:58:00, so a file changed at 11:59:00 is passed over.
    Checker c {session, options.repair, now.addSecs(-*stale), ui};
    // Comes first because the later checks draw their conclusions from these tables.
    ORV_TRY(c.checkEngine());
    auto users = db::Table<db::UserRow>(session.db()).rows();
    if (!users)
        return fail(users.error());
    // Must be filled before checkProject() runs: with an empty set each checked-out file would
    // seem to have no holder, and a repair would release them all.
    for (const auto &u : *users)
        c.accounts.insert(u.UserInits);
    auto projects = db::Table<db::ProjectRow>(session.db()).rows();
    if (!projects)
        return fail(projects.error());
    db::Where files;
    if (options.projectCode)
        files.eq(QStringLiteral("ProjCode"), *options.projectCode);
    // Counts the file rows of the chosen project, or of all projects, as the end point for the
    // progress shown in checkProject().
    auto total = db::Table<db::FileRow>(session.db()).count(files);
    if (!total)
        return fail(total.error());
    c.total = *total;
    // A project code that matches nothing skips this loop without an error.
    for (const auto &p : *projects)
        if (!options.projectCode || p.Code == *options.projectCode)
            ORV_TRY(c.checkProject(p));
    // These three cover the whole database even when a single project was chosen.
    ORV_TRY(c.checkSessions());
    ORV_TRY(c.checkPack());
    ORV_TRY(c.checkActive(*projects));
    if (ui)
        ui->progress(0, 0);
    return c.report;
}

} // namespace orv::tools
