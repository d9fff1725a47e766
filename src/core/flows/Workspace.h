#pragma once

#include "EventSink.h"
#include "Interaction.h"
#include "Session.h"
#include "archive/CommentHeader.h"
#include "archive/Store.h"
#include "db/Database.h"
#include "db/Rows.h"
#include "db/RowLocks.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace orv::flows {

// The active project as the logged-on user works on it: its settings, the user's private directory
// and the user's own flags, read once when a flow starts.
struct Workspace
{
    Session *session = nullptr;
    db::ProjectRow project;
    QString localDir;
    db::UserRow user;
    // Whether a file window shows the file (by bare name); the desktop program fills it.
    std::function<bool(const QString &fileName)> openInEditor;

    // Fails with a readable text when the user has no active project or it no longer exists.
    static Result<Workspace> load(Session &session);

    db::Database &db() const { return session->db(); }
    const QString &currentUser() const { return session->currentUser(); }
    EventSink events() const { return session->eventSink(); }
    void log(const QString &text, bool important) const { session->logEvent(text, important); }
    bool isOpenInEditor(const QString &fileName) const { return openInEditor && openInEditor(fileName); }

    // Where the project's stored files live.
    const archive::Store &store() const;

    // Path of a file's private copy; a name that is not a valid file name, or whose folder is
    // reached through a link, is refused.
    Result<QString> privatePath(const QString &fileName) const;
    // Fetches a file's master copy (key = its name) to its private copy, making the private folders
    // it lacks; a failure is reported under the file's name.
    Status download(const QString &fileName, const QString &privateCopy, Interaction &ui,
                    const std::optional<archive::PlainFinish> &finish = std::nullopt) const;

    // A file's private copy and the key of its master copy in the store, for a flow; a name that
    // is not a bare file name, or a copy that is a symbolic link, gets its box and none. A link in
    // the master directory is also logged.
    struct CopyPaths
    {
        QString privateCopy;
        QString masterCopy; // the key, which is the file name
    };
    std::optional<CopyPaths> copiesOf(const QString &fileName, Interaction &ui) const;
    // The box for a name that is no bare file name: for a private file whose name is not UTF-8
    // text (listed under its escaped name), that reason; otherwise invalidNameText.
    QString badNameText(const QString &fileName) const;
    // The box for a name privatePath refused with why: a name too long or a folder that is a link
    // gets its own reason, any other badNameText.
    QString badNameText(const QString &fileName, const Error &why) const;

    Result<std::optional<db::FileRow>> findFile(const QString &fileName) const;
    // Commits tx, which stored the file row written. When the connection broke during the commit,
    // the row is read again to learn the outcome, and finding written counts as committed. An
    // outcome that stays unknown fails with db::kCommitUncertain: the caller then removes no file.
    // Committed into a group, the row is what tells the group's outcome if its commit is lost.
    Status commitFileRow(db::Transaction &tx, const db::FileRow &written) const;
    // The row of a file for a flow; a missing row (its text followed by skipNote) or a failed read
    // gets its box and none.
    std::optional<db::FileRow> fileForFlow(const QString &fileName, Interaction &ui, const QString &skipNote = {}) const;
    // Posts a file row taken under its lock together with the event that records the change, in
    // one transaction.
    Status postWithEvent(db::Edit<db::FileRow> &edit, const QString &event, bool important) const;
    // The row taken for editing under its lock; a lock not obtained gets its box and none.
    std::optional<db::Edit<db::FileRow>> lockForFlow(const db::FileRow &row, Interaction &ui) const;
    // The lock of a file name in the project whether or not its row exists (adding a file); a lock
    // not obtained gets its box and none.
    std::optional<db::RowLock> lockName(const QString &fileName, Interaction &ui) const;

private:
    mutable std::shared_ptr<const archive::Store> m_store; // opened on first use
};

// Whether the private copy is there to work on; when not, its box says the file is skipped.
bool privateCopyPresent(const QString &path, const QString &fileName, Interaction &ui);

// The contents of a new version (verNo, hundredths) of a private copy: the copy with the project's
// header line in front where the project writes one, waiting to be committed once the version is
// stored; otherwise none, and the copy itself is touched. A binary file or a failure is reported
// and gives none, the copy left as it was.
std::optional<archive::CommentedFile> contentsWithHeader(const Workspace &ws, const QString &privatePath, bool created, int verNo,
                                                         const QDateTime &now, Interaction &ui);

// The rows of a batch's files as the caller has just read them, by name. A flow given them looks no
// file up again before its lock (under which the row is read and tested anyway); a file not among
// them is looked up as usual.
class RowsRead
{
public:
    RowsRead() = default;
    explicit RowsRead(const QStringList &fileNames) : m_names(fileNames) {} // none read: each looked up
    explicit RowsRead(const QList<db::FileRow> &rows);
    const QStringList &names() const { return m_names; }
    // The row read for fileName, else Workspace::fileForFlow's.
    std::optional<db::FileRow> rowFor(const Workspace &ws, const QString &fileName, Interaction &ui, const QString &skipNote = {}) const;

private:
    QStringList m_names;
    QHash<QString, db::FileRow> m_rows;
};

// What a flow did with one file. A skipped file has had its message shown.
enum class FileResult { Done, Unchanged, Skipped };

// What a batch did; the files in the order they were handled.
struct BatchResult
{
    QStringList done;
    QStringList unchanged;
    QStringList skipped;
    bool aborted = false; // declined or stopped before the end

    void add(const QString &fileName, FileResult r);
    // The files whose rows were not stored after all (their group failed to commit).
    void notStored(const QStringList &fileNames);
    bool allDone() const { return skipped.isEmpty() && !aborted; }
};

// The files of a batch whose transactions are committed in groups (db::CommitGroup). The batch's
// flows are given it as their Interaction: a box first commits what is pending, so no other user
// waits while it is up. A group that fails to commit is reported once, its files counted as
// skipped. Close it after the last file, before anything else is stored.
class GroupedFiles final : public Interaction
{
public:
    GroupedFiles(db::Database &db, Interaction &ui, BatchResult &result);
    ~GroupedFiles() override; // commits, before the members the waiting steps may use go

    // Counts a file's result; commits the group when it is due.
    void add(const QString &fileName, FileResult r);
    void commit();
    // Commits what is pending and ends the group: what is stored afterwards commits on its own.
    void close();

    void inform(const QString &text) override;
    void warn(const QString &text) override;
    void error(const QString &text) override;
    bool confirm(const QString &text) override;
    bool retry(const QString &text) override;
    void status(const QString &text) override { m_ui.status(text); }
    void progress(qint64 position, qint64 maximum) override { m_ui.progress(position, maximum); }
    void pumpEvents() override { m_ui.pumpEvents(); }

private:
    std::optional<db::CommitGroup> m_group;
    Interaction &m_ui;
    BatchResult &m_result;
    QStringList m_waiting; // files whose rows wait in the open group
};

// Opens the lock batch of a batch of files: the locks of the named files of the project, those
// that are free, taken together before the first file; the ones the files release are kept until
// the batch drops them all together. Left empty when the session has no lock registry (each file
// then takes its own lock as it comes).
void lockAllOf(const Workspace &ws, const QStringList &fileNames, std::optional<db::LockBatch> &locks);

// Runs one flow over each file in order with the status text and progress, pumping events
// between files, then flags every other user to refresh.
void runBatch(const Workspace &ws, const QStringList &fileNames, const QString &statusText, Interaction &ui, BatchResult &result,
              const std::function<FileResult(const QString &)> &perFile);

// runBatch for flows that edit each file's row under its lock: the locks of all the files are taken
// together before the first file and dropped together after the last (lockAllOf), and the files'
// transactions are committed in groups (GroupedFiles), so a file costs no durable commit of its
// own. perFile is given the GroupedFiles as its Interaction.
void runLockingBatch(const Workspace &ws, const QStringList &fileNames, const QString &statusText, Interaction &ui, BatchResult &result,
                     const std::function<FileResult(const QString &, Interaction &)> &perFile);

// runLockingBatch of the master view's archive updates over the files of read, perFile given each
// file and the rows read.
BatchResult updateArchive(const Workspace &ws, const RowsRead &read, Interaction &ui,
                          FileResult (*perFile)(const Workspace &, const QString &, const RowsRead &, Interaction &));

// A user's full name, or "[Unknown]" for an account that is gone.
QString fullNameOf(const Workspace &ws, const QString &inits);

QString noActiveProjectText(const QString &user);
QString noDatabaseEntryText(const QString &fileName); // "Unable to find corresponding database ..."
QString invalidNameText(const QString &fileName);
QString privateLinkText(const QString &fileName);
QString masterLinkText(const QString &fileName);

} // namespace orv::flows
