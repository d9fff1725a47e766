/*
 * Holds what the file flows share: the active project with its user and folder, checked paths, row
 * lookup and locking, and the loops that run a flow over many files. A flow usually gets its row
 * from fileForFlow or RowsRead, its paths from copiesOf, and then an edit from lockForFlow, each
 * of which shows its own error and returns nothing on failure. Locking batches add GroupedFiles,
 * which stands in for the user interface and commits waiting work before a message or question
 * appears. Results collect in BatchResult, where a failed group commit moves files to skipped.
 */
#include "Workspace.h"

#include "Broadcast.h"
#include "SyncGroup.h"
#include "archive/DirectoryListing.h"
#include "archive/FileHandle.h"
#include "archive/FileNames.h"
#include "archive/VersionStamp.h"
#include "db/TableAccess.h"
#include "EventLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace orv::flows {

QString noActiveProjectText(const QString &user)
{
    return QStringLiteral("User '%1' has no active project set.").arg(user);
}

QString noDatabaseEntryText(const QString &fileName)
{
    return QStringLiteral("Unable to find corresponding database\nentry for '%1'.").arg(fileName);
}

QString invalidNameText(const QString &fileName)
{
    return QStringLiteral("'%1' is not a valid file name.\n\nThis file will be skipped.").arg(fileName);
}

QString privateLinkText(const QString &fileName)
{
    return QStringLiteral("Your private copy of '%1'\nis a symbolic link, not a file of its own.\n\nThis file will be skipped.")
        .arg(fileName);
}

QString masterLinkText(const QString &fileName)
{
    return QStringLiteral("The master copy of '%1'\nis a symbolic link, not a stored file.\n\nThis file will be skipped; please ask\n"
                          "your administrator to remove the link.")
        .arg(fileName);
}

QString fullNameOf(const Workspace &ws, const QString &inits)
{
    auto user = db::Table<db::UserRow>(ws.db()).first(db::Where().eq(QStringLiteral("UserInits"), inits));
    return user && *user ? (*user)->Fullname : QStringLiteral("[Unknown]");
}

// Goes from the session's active row to the project it names and then to the user. A missing
// active row or project fails with a text naming the user; a missing user row does not.
Result<Workspace> Workspace::load(Session &session)
{
    Workspace ws;
    ws.session = &session;
    auto active = session.activeRow();
    if (!active)
        return fail(active.error());
    if (!*active)
        return fail(noActiveProjectText(session.currentUser()));
    auto project = db::Table<db::ProjectRow>(session.db()).first(db::Where().eq(QStringLiteral("Code"), (*active)->Code));
    if (!project)
        return fail(project.error());
    if (!*project)
        return fail(QStringLiteral("The active project of user '%1' no longer exists.").arg(session.currentUser()));
    auto user = db::Table<db::UserRow>(session.db()).first(db::Where().eq(QStringLiteral("UserInits"), session.currentUser()));
    if (!user)
        return fail(user.error());
    if (*user)
        ws.user = **user;
    // Set even when no user row was found: the other fields then keep their defaults, but the
    // initials are right.
    ws.user.UserInits = session.currentUser();
    ws.project = **project;
    ws.localDir = (*active)->LocalDir;
    return ws;
}

// The EINVAL given for an unreadable name is the mark by which badNameText tells this failure from
// others.
Result<QString> Workspace::privatePath(const QString &fileName) const
{
    // The replacement character is what a name that is not UTF-8 reads as: joined, it would name
    // another file, or none.
    if (fileName.contains(QChar::ReplacementCharacter))
        return fail(invalidNameText(fileName), EINVAL);
    return archive::joinFilePath(localDir, fileName);
}

// Folders are only needed for a name with a slash: "a/b.txt" has its folder made under the private
// directory first, "b.txt" goes straight to the store. A folder error is both shown and returned.
Status Workspace::download(const QString &fileName, const QString &privateCopy, Interaction &ui,
                           const std::optional<archive::PlainFinish> &finish) const
{
    if (fileName.contains(QLatin1Char('/')))
        if (auto made = archive::makeFoldersFor(localDir, fileName); !made) {
            ui.error(made.error().text);
            return fail(made.error());
        }
    return store().download(fileName, privateCopy, ui, events(), finish);
}

const archive::Store &Workspace::store() const
{
    // Opened at the first use and kept, so a workspace whose flow never touches stored files does
    // not open it.
    if (!m_store)
        m_store = archive::openStore(db(), project);
    return *m_store;
}

// Looks for the directory entry behind an unreadable name, to give the text that explains it. The
// directory is listed only when the name holds one of the two telltale characters; without a
// match, or if the listing fails, the general text is used.
QString Workspace::badNameText(const QString &fileName) const
{
    // Escaped names hold a backslash; names read without escaping, the replacement character.
    if (fileName.contains(QLatin1Char('\\')) || fileName.contains(QChar::ReplacementCharacter))
        if (const auto found = archive::listDirectory(localDir, true))
            for (const archive::DirEntry &e : *found)
                if (e.name == fileName || QFile::decodeName(e.native) == fileName)
                    return archive::notUtf8NameText(e.name);
    return invalidNameText(fileName);
}

QString Workspace::badNameText(const QString &fileName, const Error &why) const
{
    // Other codes are real failures whose own text says more, so only the skip note is added to
    // it.
    if (why.code == EINVAL)
        return badNameText(fileName);
    return why.text % QStringLiteral("\n\nThis file will be skipped.");
}

// The gate before a flow touches either copy: it gives both paths, or shows why not and returns
// nothing. The name is tested first because the link tests need a usable path.
std::optional<Workspace::CopyPaths> Workspace::copiesOf(const QString &fileName, Interaction &ui) const
{
    auto priv = privatePath(fileName);
    if (!priv) {
        ui.error(badNameText(fileName, priv.error()));
        return std::nullopt;
    }
    // Acting on a link would write, read or change the file it leads to.
    if (archive::isSymLink(*priv)) {
        ui.error(privateLinkText(fileName));
        return std::nullopt;
    }
    if (store().isLink(fileName)) {
        // Also written as an important event, unlike a private link, since the master directory is
        // shared and the user is sent to the administrator.
        log(QStringLiteral("Symbolic link '%1' found in master directory.").arg(fileName), true);
        ui.error(masterLinkText(fileName));
        return std::nullopt;
    }
    return CopyPaths {*priv, fileName};
}

std::optional<db::FileRow> Workspace::fileForFlow(const QString &fileName, Interaction &ui, const QString &skipNote) const
{
    auto found = findFile(fileName);
    if (!found || !*found) {
        // skipNote goes only on the text for a missing row; a failed lookup shows the database
        // error as it is.
        ui.error(found ? noDatabaseEntryText(fileName) + skipNote : found.error().text);
        return std::nullopt;
    }
    return **found;
}

// Names keep the caller's order, and the map serves rowFor. A name given twice stays twice in the
// list, but the later row replaces the earlier one in the map.
RowsRead::RowsRead(const QList<db::FileRow> &rows)
{
    m_names.reserve(rows.size());
    m_rows.reserve(rows.size());
    for (const db::FileRow &row : rows) {
        m_names << row.Filename;
        m_rows.insert(row.Filename, row);
    }
}

std::optional<db::FileRow> RowsRead::rowFor(const Workspace &ws, const QString &fileName, Interaction &ui, const QString &skipNote) const
{
    // A row held here may be older than the database, so flows test the locked row again before
    // they change it.
    if (const auto found = m_rows.constFind(fileName); found != m_rows.cend())
        return *found;
    return ws.fileForFlow(fileName, ui, skipNote);
}

// The row passed in serves to find and lock the record. Callers go on with edit->row, since
// another user may have changed the file after the first read.
std::optional<db::Edit<db::FileRow>> Workspace::lockForFlow(const db::FileRow &row, Interaction &ui) const
{
    auto edit = session->lockAndEdit(row, ui);
    if (!edit) {
        ui.error(edit.error().text);
        return std::nullopt;
    }
    return std::move(*edit);
}

// The event is logged between post and commit: a refused post returns before it, so no event tells
// of a change that was not made.
Status Workspace::postWithEvent(db::Edit<db::FileRow> &edit, const QString &event, bool important) const
{
    db::Transaction tx(db());
    ORV_TRY(tx.started());
    ORV_TRY(edit.post());
    log(event, important);
    return tx.commit();
}

// Locks by project code and file name alone, so the name can be held even when no row exists for
// it yet. The row built here is only a carrier for the key and is not stored.
std::optional<db::RowLock> Workspace::lockName(const QString &fileName, Interaction &ui) const
{
    auto lock = [&]() -> Result<db::RowLock> {
        auto registry = session->registry();
        if (!registry)
            return fail(registry.error());
        db::FileRow row;
        row.ProjCode = project.Code;
        row.Filename = fileName;
        return db::Edit<db::FileRow>::lockKeyOf(**registry, row, ui);
    }();
    if (!lock) {
        ui.error(lock.error().text);
        return std::nullopt;
    }
    return std::move(*lock);
}

bool privateCopyPresent(const QString &path, const QString &fileName, Interaction &ui)
{
    // A folder of that name does not count as the private copy.
    if (QFileInfo(path).isFile())
        return true;
    ui.error(QStringLiteral("Unable to find private copy\nof file '%1'.\n\nThis file will be skipped.").arg(fileName));
    return false;
}

// An empty result means the file is to be used as it stands: either its type takes no header, in
// which case it is touched, or preparing one gave nothing or failed. Callers cannot tell these
// apart, and the failure has been shown by then.
std::optional<archive::CommentedFile> contentsWithHeader(const Workspace &ws, const QString &privatePath, bool created, int verNo,
                                                         const QDateTime &now, Interaction &ui)
{
    if (!archive::qualifiesForComments(ws.project, QFileInfo(privatePath).fileName())) {
        (void)archive::touchFile(privatePath, ui); // reports its own failure
        return std::nullopt;
    }
    const archive::CommentHeader header {ws.project.StartCom, ws.project.EndCom, created, verNo, ws.currentUser(), now};
    auto prepared = archive::CommentedFile::prepare(privatePath, header, ui); // reports its own failure
    if (!prepared || !*prepared)
        return std::nullopt;
    (*prepared)->setName(QDir(ws.localDir).relativeFilePath(privatePath)); // the file's path, as every event names it
    return std::move(**prepared);
}

Result<std::optional<db::FileRow>> Workspace::findFile(const QString &fileName) const
{
    return db::Table<db::FileRow>(db()).first(
        db::Where().eq(QStringLiteral("ProjCode"), project.Code).eq(QStringLiteral("Filename"), fileName));
}

namespace {

// Whether the file's stored row is the one written (after a commit whose outcome was lost).
Result<bool> storedAsWritten(const Workspace &ws, const db::FileRow &written)
{
    // A row that is gone gives false, not an error; only a failed lookup is an error.
    auto stored = ws.findFile(written.Filename);
    if (!stored)
        return fail(stored.error());
    const auto &row = *stored;
    return row && row->VerNo == written.VerNo && row->LastEdit == written.LastEdit && row->VersionA == written.VersionA
        && row->Status == written.Status && row->Filesize == written.Filesize && row->CheckInDate == written.CheckInDate;
}

} // namespace

// Settles a commit that may or may not have reached the database by reading the row back. Stored
// as written counts as success, a different row as an ordinary failure, and if the read fails too,
// the uncertain code is kept with both texts joined.
Status Workspace::commitFileRow(db::Transaction &tx, const db::FileRow &written) const
{
    auto committed = tx.commit();
    // The probe carries its own copy of the row but only a pointer to this workspace, which must
    // therefore still exist whenever the probe is run.
    if (committed)
        db().probeGroup([this, written] { return storedAsWritten(*this, written); });
    if (committed || committed.error().code != db::kCommitUncertain)
        return committed;
    auto stored = storedAsWritten(*this, written);
    if (!stored)
        return fail(committed.error().text + QStringLiteral("\n") + stored.error().text, db::kCommitUncertain);
    if (*stored)
        return {};
    return fail(committed.error().text); // not stored: an ordinary failure
}

void BatchResult::add(const QString &fileName, FileResult r)
{
    switch (r) {
    case FileResult::Done:
        done << fileName;
        break;
    case FileResult::Unchanged:
        unchanged << fileName;
        break;
    case FileResult::Skipped:
        skipped << fileName;
        break;
    }
}

// Takes back successes whose group commit failed. A name in neither list is left alone, so one
// already skipped is not listed twice.
void BatchResult::notStored(const QStringList &fileNames)
{
    for (const QString &name : fileNames)
        if (done.removeOne(name) || unchanged.removeOne(name))
            skipped << name;
}

// Starts with an open group. The database, the user interface and the result are the caller's and
// must outlive this object.
GroupedFiles::GroupedFiles(db::Database &db, Interaction &ui, BatchResult &result)
    : m_group(std::in_place, db)
    , m_ui(ui)
    , m_result(result)
{ }

// Covers a path that leaves without calling close; after an explicit close this does nothing,
// because commit returns at once when there is no group.
GroupedFiles::~GroupedFiles()
{
    close();
}

void GroupedFiles::close()
{
    commit();
    m_group.reset();
}

// The file is counted at once but stays in the waiting list until a commit succeeds, so that it
// can be taken back. Skipped files have nothing to lose and do not wait.
void GroupedFiles::add(const QString &fileName, FileResult r)
{
    m_result.add(fileName, r);
    if (r != FileResult::Skipped)
        m_waiting << fileName;
    if (m_group && m_group->due())
        commit();
}

void GroupedFiles::commit()
{
    if (!m_group)
        return;
    auto committed = m_group->commit();
    // Emptied whatever the outcome, so a later commit neither reports nor takes back these files
    // again.
    const QStringList waiting = std::exchange(m_waiting, {});
    if (committed)
        return;
    m_result.notStored(waiting);
    QStringList quoted;
    for (const QString &name : waiting)
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    // Shown through m_ui directly: going through error() would start another commit from inside
    // this one. With files waiting, their names follow the error text, as in 'a.txt', 'b.txt'.
    m_ui.error(waiting.isEmpty() ? committed.error().text
                                 : committed.error().text + QStringLiteral("\n\nNot stored: ") + quoted.join(QStringLiteral(", ")));
}

// Like the other messages and questions below, commits first, so no group stays open while the
// user reads; if that commit fails, its error appears before this text.
void GroupedFiles::inform(const QString &text)
{
    commit();
    m_ui.inform(text);
}

void GroupedFiles::warn(const QString &text)
{
    commit();
    m_ui.warn(text);
}

void GroupedFiles::error(const QString &text)
{
    commit();
    m_ui.error(text);
}

bool GroupedFiles::confirm(const QString &text)
{
    // Files handled so far are stored before the answer is known, so declining does not undo them.
    commit();
    return m_ui.confirm(text);
}

bool GroupedFiles::retry(const QString &text)
{
    commit();
    return m_ui.retry(text);
}

// Takes the free locks of the whole list in one go. The batch lives in the caller's optional, so
// the locks outlast this function; if the registry cannot be had, the optional stays empty.
void lockAllOf(const Workspace &ws, const QStringList &fileNames, std::optional<db::LockBatch> &locks)
{
    // A failure to take them here only costs time: each file then takes its own lock.
    auto registry = ws.session->registry();
    if (!registry)
        return;
    locks.emplace(**registry);
    const db::Table<db::FileRow> files(ws.db());
    // One row serves as a template: the project code stays and only the name changes for each key.
    db::FileRow row;
    row.ProjCode = ws.project.Code;
    QList<QVariantList> keys;
    keys.reserve(fileNames.size());
    for (const QString &name : fileNames) {
        row.Filename = name;
        keys << files.keyValues(row);
    }
    (void)locks->takeFree(files.access().def().name, keys);
}

namespace {

// Progress is reported before each file and once at the end: three files give 0, 1, 2 and then 3
// of 3. Pending events are handled between files, which keeps the window responsive.
void runFiles(const QStringList &fileNames, const QString &statusText, Interaction &ui,
              const std::function<void(const QString &)> &perFile)
{
    ui.status(statusText);
    SyncGroup syncs;
    for (qsizetype i = 0; i < fileNames.size(); ++i) {
        ui.progress(i, fileNames.size());
        ui.pumpEvents();
        perFile(fileNames.at(i));
    }
    // Closed before the last progress step, so the bar is full only after the syncs have been
    // dealt with.
    syncs.close(ui);
    ui.progress(fileNames.size(), fileNames.size());
}

// A failed broadcast is shown but changes no result, as the files are already done.
void tellOthers(const Workspace &ws, Interaction &ui)
{
    if (auto told = broadcastRefresh(*ws.session); !told)
        ui.error(told.error().text);
}

} // namespace

// For flows that lock and post file by file: they talk to ui directly, and each result is final as
// soon as it is returned. Others are told once, after the last file.
void runBatch(const Workspace &ws, const QStringList &fileNames, const QString &statusText, Interaction &ui, BatchResult &result,
              const std::function<FileResult(const QString &)> &perFile)
{
    orv::EventBatch events(*ws.session);
    runFiles(fileNames, statusText, ui, [&](const QString &name) { result.add(name, perFile(name)); });
    tellOthers(ws, ui);
}

// The nesting sets the order: the group is committed and closed, then the locks are released, then
// others are told. Released earlier, a lock would let another user at a row whose change is not
// yet committed.
void runLockingBatch(const Workspace &ws, const QStringList &fileNames, const QString &statusText, Interaction &ui, BatchResult &result,
                     const std::function<FileResult(const QString &, Interaction &)> &perFile)
{
    orv::EventBatch events(*ws.session);
    {
        std::optional<db::LockBatch> locks;
        lockAllOf(ws, fileNames, locks);
        {
            GroupedFiles grouped(ws.db(), ui, result);
            // The flow is handed grouped in place of ui, so its messages and questions commit the
            // waiting files first.
            runFiles(fileNames, statusText, grouped, [&](const QString &name) { grouped.add(name, perFile(name, grouped)); });
            grouped.close();
        }
        // No batch exists when the registry could not be had; each file then took its own lock.
        if (locks)
            if (auto released = locks->releaseAll(); !released)
                ui.error(released.error().text);
    }
    tellOthers(ws, ui);
}

// Adapts a flow that takes already read rows to the locking batch. Declining or failing on one
// file shows up in the returned lists and does not end the loop.
BatchResult updateArchive(const Workspace &ws, const RowsRead &read, Interaction &ui,
                          FileResult (*perFile)(const Workspace &, const QString &, const RowsRead &, Interaction &))
{
    BatchResult result;
    runLockingBatch(ws, read.names(), QStringLiteral("Updating Archive ..."), ui, result,
                    [&](const QString &name, Interaction &grouped) { return perFile(ws, name, read, grouped); });
    return result;
}

} // namespace orv::flows
