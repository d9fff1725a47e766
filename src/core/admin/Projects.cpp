/*
 * Lists, finds, adds, amends and deletes projects. A ProjectEdit starts from defaults or from a
 * locked row; the caller changes row, and accept normalises it, runs checkProject and writes it,
 * through the locked edit or, for a new project, through insertNew. A write shares one transaction
 * with its event, and leaving before the commit undoes both. Deletion has its own path: count,
 * question, lock, recount and removal of the rows, then of the archived files. Refused and
 * declined steps have been shown when they return; engine errors have not.
 */
#include "Projects.h"

#include "DirectoryRules.h"
#include "Logon.h"
#include "archive/FileNames.h"
#include "archive/Store.h"
#include "db/Setup.h"
#include "db/TableAccess.h"

namespace orv::admin {

namespace {

// Names of the window's controls, handed to refuse and ask so that Refusal::field tells the window
// which box to focus; they have to match the objectNames there.
const QString kName = QStringLiteral("dedNAME");
const QString kMasterDir = QStringLiteral("dedMASTERDIR");
const QString kClient = QStringLiteral("dedCLIENT");
const QString kOriginator = QStringLiteral("cmbORIG");
const QString kStartCom = QStringLiteral("dedSTARTCOM");
const QString kEndCom = QStringLiteral("dedENDCOM");
const QString kAfter = QStringLiteral("dedAFTER");
const QString kEvents = QStringLiteral("cmbEVENTS");
const QString kPeriod = QStringLiteral("cmbPERIOD");

// Widths count characters and are tested after normaliseProject, so outer spaces do not use them
// up.
constexpr int kNameWidth = 50;
constexpr int kClientWidth = 50;
constexpr int kDirWidth = 255;
constexpr int kFilterWidth = 10;
constexpr int kCommentWidth = 20;
// The largest signed 16-bit value, used as the ceiling for project codes and for PurgeAfter.
constexpr int kShortMax = 32767;
constexpr int kMaxCodeAttempts = 20;

// Takes the same 0-based index as projectFilter: filter 0 belongs to the control dedFILTER1.
QString filterBox(int i)
{
    return QStringLiteral("dedFILTER%1").arg(i + 1);
}

// For tables that refer to a project by ProjCode. The project's own row is keyed by Code and needs
// a different condition.
db::Where ofProject(int code)
{
    return db::Where().eq(QStringLiteral("ProjCode"), code);
}

// Status 2 marks a checked-out file. deleteProject counts twice: before its question and again
// inside its transaction.
Result<int> checkedOutIn(db::Database &db, int code)
{
    return db::Table<db::FileRow>(db).count(ofProject(code).eq(QStringLiteral("Status"), 2));
}

QString checkedOutText(int count)
{
    return QStringLiteral("There are %1 file(s) currently\nchecked out in this project.\n\nThese must be checked in before the\n"
                          "project can be deleted.")
        .arg(count);
}

// The checks of accept, in order. own is the code of the project being edited, -1 when adding;
// stored is its row as it was.
Outcome<> checkProject(Session &session, const db::ProjectRow &row, int own, const db::ProjectRow &stored, Interaction &ui)
{
    db::Database &db = session.db();
    // Expects a row that went through normaliseProject: the tests for empty text rely on trimming,
    // so a name of blanks counts as missing. The first refusal or No ends the checks.
    if (row.Description.isEmpty())
        return refuse(ui, kName, QStringLiteral("You must specifiy a name\nfor this project."));
    if (row.Description.size() > kNameWidth)
        return refuse(ui, kName, tooLongText(QStringLiteral("project name"), kNameWidth));
    auto projects = allProjects(db);
    ORV_TRY_DB(projects);
    // The project's own row is skipped, so it may keep its name or change just the case of it.
    // With own at -1 no row is skipped, as codes start at 0.
    for (const auto &p : *projects)
        if (p.Code != own && p.Description.compare(row.Description, Qt::CaseInsensitive) == 0)
            return refuse(ui, kName, QStringLiteral("There is already a project with\nthe name '%1'.").arg(p.Description));

    // The store is chosen when the project is made; moving the stored files is the migration's.
    if (own >= 0 && archive::inDatabaseStore(row) != archive::inDatabaseStore(stored))
        return refuse(ui, kMasterDir,
                      QStringLiteral("The store of a project cannot be changed here:\nits stored files would be left behind.\n\n"
                                     "Please ask your administrator to move them."));
    // These four checks are for the file store alone; a project in the database store goes
    // straight on to the client.
    if (!archive::inDatabaseStore(row)) {
        if (row.MasterDir.isEmpty())
            return refuse(ui, kMasterDir,
                          QStringLiteral("You have not specified a master directory\nfor this project.\n\nThis should point to the "
                                         "location of all\nthe shared files for this project."));
        if (row.MasterDir.size() > kDirWidth)
            return refuse(ui, kMasterDir, tooLongText(QStringLiteral("master directory"), kDirWidth));
        if (auto written = db::testWriteAccess(row.MasterDir); !written)
            return refuse(ui, kMasterDir, directoryInvalidText(QStringLiteral("master"), written.error().text));
        // The result has two layers: a failed lookup returns as Failed, while a text that is not
        // empty is a clash to show and refuse.
        auto clash = masterDirectoryClash(session, row.MasterDir, own);
        ORV_TRY_DB(clash);
        if (!clash->isEmpty())
            return refuse(ui, kMasterDir, *clash);
    }

    // ask gives an empty result for Yes, so no holds a value, and is returned, just when the
    // question was declined.
    if (row.Client.isEmpty())
        if (auto no
            = ask(ui, kClient, QStringLiteral("You have not specified a client\nfor this project.\n\nAre you sure you want to continue?")))
            return *no;
    if (row.Client.size() > kClientWidth)
        return refuse(ui, kClient, tooLongText(QStringLiteral("client name"), kClientWidth));
    if (row.Originator.isEmpty()) {
        if (auto no
            = ask(ui, kOriginator,
                  QStringLiteral("You have not specified a head\nprogrammer for this project.\n\nAre you sure you want to continue?")))
            return *no;
    } else if (own < 0 || row.Originator != stored.Originator) {
        // A head programmer whose account was deleted since stays as recorded; a new choice must be a user.
        auto head = findVisibleUser(db, row.Originator);
        ORV_TRY_DB(head);
        if (!*head)
            return refuse(ui, kOriginator, QStringLiteral("The head programmer '%1' is not\na user of the system.").arg(row.Originator));
    }

    bool anyFilter = false;
    // Empty boxes may lie between filled ones and are skipped.
    for (int i = 0; i < kProjectFilters; ++i) {
        const QString f = projectFilter(row, i);
        if (f.isEmpty())
            continue;
        anyFilter = true;
        QStringList shown;
        // Compares with earlier boxes alone, so the later of two equal filters is reported:
        // "*.cpp" in boxes 1 and 3 puts the focus on dedFILTER3. One match is enough.
        for (int j = 0; j < i; ++j)
            if (projectFilter(row, j).compare(f, Qt::CaseInsensitive) == 0) {
                shown << filterRepeatedText();
                break;
            }
        // The width includes the "*.", so "*.abcdefgh", with 10 characters, just fits.
        if (!f.startsWith(QLatin1String("*.")))
            shown << filterFormatText();
        else if (f.size() > kFilterWidth)
            shown << tooLongText(QStringLiteral("file filter"), kFilterWidth);
        if (!shown.isEmpty()) {
            for (const auto &text : shown)
                ui.error(text);
            // Built by hand because refuse would show the text again in another box.
            return tl::unexpected(Refusal {Refusal::Kind::Refused, filterBox(i), shown.join(QStringLiteral("\n\n"))});
        }
    }
    if (!anyFilter)
        if (auto no = ask(ui, filterBox(0), noFiltersQuestion()))
            return *no;

    if (row.StartCom.size() > kCommentWidth)
        return refuse(ui, kStartCom, tooLongText(QStringLiteral("start string"), kCommentWidth));
    if (row.EndCom.size() > kCommentWidth)
        return refuse(ui, kEndCom, tooLongText(QStringLiteral("end string"), kCommentWidth));
    // The after value is required just where version control and the decay are both on.
    if (row.VControl && row.Purge == PurgeAfter && row.PurgeAfter < 1)
        return refuse(ui, kAfter,
                      QStringLiteral("You have enabled version control and\nvariable time decay.\n\nYou must specify an after "
                                     "value which\nis greater than zero."));
    if (row.PurgeAfter > kShortMax)
        return refuse(ui, kAfter, QStringLiteral("The after value can be at most %1.").arg(kShortMax));
    // Period and logging level are checked against their enums before they are stored. Purge needs
    // no such test: normaliseProject has already turned other values than PurgeAfter into
    // PurgeNever.
    if (row.PurgePeriod != PurgeRevisions && row.PurgePeriod != PurgeDays)
        return refuse(ui, kPeriod, QStringLiteral("The purge period must be revisions or days."));
    if (row.EventLogging < LogNone || row.EventLogging > LogComprehensive)
        return refuse(ui, kEvents, QStringLiteral("The event logging level must be none,\nminimal or comprehensive."));
    return {};
}

} // namespace

QString projectCodeText(int code)
{
    // Pads to three digits and lets longer codes grow: 7 gives "PR007", 1234 gives "PR1234".
    return QStringLiteral("PR%1").arg(code, 3, 10, QLatin1Char('0'));
}

QString projectGoneText()
{
    return QStringLiteral("The project specified no\nlonger exists.");
}

QString filterRepeatedText()
{
    return QStringLiteral("You have specified at least one\nfile filter more than once.");
}

QString filterFormatText()
{
    return QStringLiteral("The file filters must be\nin the format '*.'.");
}

QString noFiltersQuestion()
{
    return QStringLiteral("You have not specified any file filters\nfor this project.\n\nYou will not be able to see any files in\n"
                          "the private directory without turning the\nwildcards off.\n\nAre you sure you want to continue?");
}

Result<QList<db::ProjectRow>> allProjects(db::Database &db)
{
    return db::Table<db::ProjectRow>(db).rows();
}

Result<std::optional<db::ProjectRow>> findProject(db::Database &db, int code)
{
    return db::Table<db::ProjectRow>(db).first(db::Where().eq(QStringLiteral("Code"), code));
}

// An exact match ends the search at once, while the first caseless match is held back until the
// list is through. With "Alpha" and "ALPHA" stored, "ALPHA" finds that very one, and "alpha" the
// one that comes first in DescOrder.
Result<std::optional<db::ProjectRow>> findProjectByName(db::Database &db, const QString &name)
{
    auto projects = db::Table<db::ProjectRow>(db).rows(db::Where().orderBy(QStringLiteral("DescOrder")));
    if (!projects)
        return fail(projects.error());
    std::optional<db::ProjectRow> caseless;
    for (const auto &p : *projects) {
        if (p.Description == name)
            return std::optional<db::ProjectRow>(p);
        if (!caseless && p.Description.compare(name, Qt::CaseInsensitive) == 0)
            caseless = p;
    }
    return caseless;
}

// Reaches Filter1 to Filter5 by index so that loops can run over them; i must be 0 to 4. The
// reference points into row and must not outlive it.
QString &projectFilter(db::ProjectRow &row, int i)
{
    QString *filters[kProjectFilters] = {&row.Filter1, &row.Filter2, &row.Filter3, &row.Filter4, &row.Filter5};
    return *filters[i];
}

QString projectFilter(const db::ProjectRow &row, int i)
{
    // The cast lets both overloads share one table of fields. The row is not changed, since the
    // text is returned as a copy.
    return projectFilter(const_cast<db::ProjectRow &>(row), i);
}

void normaliseProject(db::ProjectRow &row)
{
    row.Description = row.Description.trimmed();
    // For a database store MasterDir is left as it is, not treated as a path.
    if (!archive::inDatabaseStore(row))
        row.MasterDir = db::normaliseDirectory(row.MasterDir);
    row.Client = row.Client.trimmed();
    // Upper case is the form findVisibleUser searches for, and checkProject compares this text
    // with the stored head programmer.
    row.Originator = row.Originator.trimmed().toUpper();
    for (int i = 0; i < kProjectFilters; ++i)
        projectFilter(row, i) = projectFilter(row, i).trimmed().toLower();
    row.StartCom = row.StartCom.trimmed();
    row.EndCom = row.EndCom.trimmed();
    // Emptied here, so text left in the switched-off boxes cannot fail the width checks.
    if (!row.Comments) {
        row.StartCom.clear();
        row.EndCom.clear();
    }
    // A Purge of 7, say, is stored as PurgeNever. An after value of 40000 left behind by a
    // switched-off purge becomes 0 here and so does not run into the limit of kShortMax.
    if (row.Purge != PurgeAfter) {
        row.Purge = PurgeNever;
        row.PurgeAfter = 0;
        row.PurgePeriod = PurgeRevisions;
    }
}

// An empty edit means a new project, which is what adding() tests. The session is kept as a
// pointer and has to outlive this object.
ProjectEdit::ProjectEdit(Session &session, std::optional<db::Edit<db::ProjectRow>> edit, db::ProjectRow start)
    : row(std::move(start))
    , m_session(&session)
    , m_edit(std::move(edit))
{ }

// Takes no lock and chooses no code; insertNew picks the code at accept.
ProjectEdit ProjectEdit::add(Session &session)
{
    db::ProjectRow defaults;
    defaults.Comments = false;
    defaults.VControl = false;
    defaults.Purge = PurgeNever;
    defaults.PurgeAfter = 0;
    defaults.PurgePeriod = PurgeRevisions;
    defaults.EventLogging = LogMinimal;
    return ProjectEdit(session, std::nullopt, defaults);
}

Outcome<ProjectEdit> ProjectEdit::edit(Session &session, int code, Interaction &ui)
{
    auto project = findProject(session.db(), code);
    ORV_TRY_DB(project);
    if (!*project)
        return refuse(ui, QString(), projectGoneText());
    auto edit = session.lockAndEdit(**project, ui);
    ORV_TRY_DB(edit);
    // The copy has to be taken before edit is moved from on the next line.
    db::ProjectRow start = edit->row;
    return ProjectEdit(session, std::move(*edit), std::move(start));
}

Outcome<db::ProjectRow> ProjectEdit::accept(Interaction &ui)
{
    // After a successful accept or a cancel a further accept stops here instead of writing twice.
    if (!m_open)
        return failed(Error {QStringLiteral("The project is no longer being edited.")});
    normaliseProject(row);
    // A refusal returns with m_open still true and row already normalised, so the user can correct
    // the boxes and accept again.
    ORV_TRY_STEP(
        checkProject(*m_session, row, adding() ? -1 : m_edit->original().Code, adding() ? db::ProjectRow {} : m_edit->original(), ui));
    if (adding())
        return insertNew(ui);
    row.Code = m_edit->original().Code; // the key is not the window's to change
    db::Transaction tx(m_session->db());
    ORV_TRY_DB(tx.started());
    // Event and post share the transaction, so neither is stored without the other.
    ORV_TRY_DB(m_session->logEvent(QStringLiteral("Amended project '%1'.").arg(row.Description), true));
    m_edit->row = row;
    ORV_TRY_DB(m_edit->post());
    ORV_TRY_DB(tx.commit());
    // Cleared after the commit, so an accept that failed on the way leaves the edit open.
    m_open = false;
    return row;
}

// The code is one more than the highest; a copy that took the same code meanwhile makes the insert
// fail on the key, and the next code is tried.
Outcome<db::ProjectRow> ProjectEdit::insertNew(Interaction &ui)
{
    db::Database &db = m_session->db();
    db::Table<db::ProjectRow> projects(db);
    for (int attempt = 0; attempt < kMaxCodeAttempts; ++attempt) {
        // With 41 as the highest code the new one is 42; an empty table gives 0. The highest is
        // read again for each attempt: if two copies both try 42, the loser then finds 42 and goes
        // on to 43.
        auto highest = projects.first(db::Where().descending());
        ORV_TRY_DB(highest);
        const int code = *highest ? (*highest)->Code + 1 : 0;
        if (code > kShortMax)
            return refuse(ui, kName, QStringLiteral("No more projects can be added:\nevery project code is in use."));
        row.Code = code;
        // The transaction lives for one turn of the loop, so the next attempt starts with a new
        // one.
        db::Transaction tx(db);
        ORV_TRY_DB(tx.started());
        auto posted = projects.insert(row);
        if (!posted && posted.error().code == db::kUniqueViolation)
            continue; // rolled back; try the next code
        // Errors other than a duplicate key end the attempts and go to the caller.
        ORV_TRY_DB(posted);
        // Inserted in the same transaction as the project, so a project is not stored without its
        // category 0.
        db::CatRow misc;
        misc.ProjCode = code;
        misc.Description = miscellaneousCategory();
        misc.CatCode = 0;
        ORV_TRY_DB(db::Table<db::CatRow>(db).insert(misc));
        ORV_TRY_DB(m_session->logEvent(QStringLiteral("Appended new project '%1'.").arg(row.Description), true));
        ORV_TRY_DB(tx.commit());
        m_open = false;
        return row;
    }
    // Reached when kMaxCodeAttempts inserts in a row met a duplicate key.
    return failed(Error {QStringLiteral("Unable to find a free project code; please try again.")});
}

// A new project has no locked row to give back, so there just m_open changes. row keeps what was
// typed.
void ProjectEdit::cancel()
{
    if (m_edit)
        m_edit->cancel();
    m_open = false;
}

Outcome<> deleteProject(Session &session, int code, Interaction &ui)
{
    db::Database &db = session.db();
    auto found = findProject(db, code);
    ORV_TRY_DB(found);
    if (!*found)
        return refuse(ui, QString(), projectGoneText());
    const db::ProjectRow project = **found;

    ui.status(QStringLiteral("Counting checked out files ..."));
    auto out = checkedOutIn(db, code);
    ORV_TRY_DB(out);
    // Spares the user the question when the answer is already known; the count that decides is
    // made inside the transaction.
    if (*out > 0)
        return refuse(ui, QString(), checkedOutText(*out));
    if (auto no = ask(ui, QString(),
                      QStringLiteral("Are you sure you want to delete\nthis project?\n\nWarning: this operation cannot be\n"
                                     "undone; all project files will be deleted.")))
        return *no;

    // Nobody else may be editing the project while it goes.
    auto lock = session.lockAndEdit(project, ui);
    // lock is not read again, but it is kept as a variable so that it lasts until the function
    // returns.
    ORV_TRY_DB(lock);
    QList<db::VersionRow> versions;
    // versions and outNow are filled inside the block and used after it, so neither the error box
    // nor the removal of files holds the transaction open.
    int outNow = 0;
    {
        db::Transaction tx(db);
        ORV_TRY_DB(tx.started());
        // Files may have been checked out while the question was open.
        auto recount = checkedOutIn(db, code);
        ORV_TRY_DB(recount);
        outNow = *recount;
        if (outNow == 0) {
            // The version rows carry the names of the archived files, so they are read before they
            // are removed.
            auto rows = db::Table<db::VersionRow>(db).rows(ofProject(code));
            ORV_TRY_DB(rows);
            versions = *rows;
            // These removals, the event and the project row go in one commit; a failure at one of
            // them leaves the project whole.
            ORV_TRY_DB(db::Table<db::CatRow>(db).remove(ofProject(code)));
            ORV_TRY_DB(db::Table<db::FileRow>(db).remove(ofProject(code)));
            ORV_TRY_DB(db::Table<db::VersionRow>(db).remove(ofProject(code)));
            ORV_TRY_DB(session.logEvent(QStringLiteral("Deleted project '%1'.").arg(project.Description), true));
            ORV_TRY_DB(db::Table<db::ProjectRow>(db).remove(db::Where().eq(QStringLiteral("Code"), code)));
            ORV_TRY_DB(tx.commit());
        }
    }
    // Here the block ended without a commit and nothing was removed.
    if (outNow > 0)
        return refuse(ui, QString(), checkedOutText(outNow));

    // The archived files go once no row names them any more; one that will not go is reported.
    QStringList left;
    const auto store = archive::openStore(db, project);
    // A file that stays neither stops the loop nor brings the project back: its rows are already
    // gone, and the function still ends in success after the warning.
    for (const auto &v : versions)
        if (auto gone = store->remove(archive::archivedFileName(v.Unique)); !gone)
            left << gone.error().text;
    if (!left.isEmpty())
        ui.warn(QStringLiteral("These archived versions could not be deleted:\n\n") + left.join(QLatin1Char('\n')));
    ui.inform(QStringLiteral("Successfully deleted project.\n\nNote: development files that this\nproject controlled have been left."));
    return {};
}

} // namespace orv::admin
