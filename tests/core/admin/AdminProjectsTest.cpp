/*
 * Adds, amends and deletes projects through ProjectEdit and deleteProject, then reads the tables
 * and the master directory to see what is left. Tests start from a row that would be accepted, or
 * from rows written directly, and change just what they are about. Questions are answered by a
 * ScriptedInteraction, which says No unless its default is set to confirm. Together they hold down
 * how codes are given, which check answers first, what is tidied before storing and what a
 * deletion takes along.
 */
#include "AdminFixture.h"

#include "archive/FileNames.h"

using namespace orv;
using namespace orv::admin;
using RK = Refusal::Kind;

namespace {

class AdminProjectsTest : public test::AdminTest
{
protected:
    // A project that passes every check without a question.
    db::ProjectRow complete(const QString &name)
    {
        db::ProjectRow p;
        p.Description = name;
        p.MasterDir = dir(name);
        p.Client = QStringLiteral("Client");
        p.Originator = QStringLiteral("ADM");
        p.Filter1 = QStringLiteral("*.pas");
        p.EventLogging = LogMinimal;
        return p;
    }

    // Without s the edit runs in the fixture's own session.
    Outcome<db::ProjectRow> add(const db::ProjectRow &p, ScriptedInteraction &ui, Session *s = nullptr)
    {
        ProjectEdit edit = ProjectEdit::add(s ? *s : *m_session);
        edit.row = p;
        return edit.accept(ui);
    }
};

TEST_P(AdminProjectsTest, CodesStartAtZeroAndContinueAfterTheHighest)
{
    ScriptedInteraction ui;
    const QStringList names = {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
    for (const auto &n : names)
        ASSERT_TRUE(add(complete(n), ui));
    auto cats = db::Table<db::CatRow>(database()).rows();
    ASSERT_TRUE(cats);
    ASSERT_EQ(cats->size(), 3);
    // Both lists are read by position: the categories have to come back in project order, one for
    // each project, for index and code to agree.
    for (int code = 0; code < 3; ++code) {
        EXPECT_EQ(findProject(database(), code).value()->Description, names.at(code));
        EXPECT_EQ(cats->at(code).ProjCode, code);
        EXPECT_EQ(cats->at(code).Description, QStringLiteral("Miscellaneous"));
        EXPECT_EQ(cats->at(code).CatCode, 0);
    }
    // Zero is a real code, the first one given, so it must not be taken to mean that there is no
    // project.
    EXPECT_EQ(projectCodeText(0), QStringLiteral("PR000"));

    // Project 1 is taken out straight from the tables with its category, which leaves 0 and 2. The
    // next code is then 2 + 1 = 3, and the free 1 stays unused.
    ASSERT_TRUE(db::Table<db::ProjectRow>(database()).remove(db::Where().eq(QStringLiteral("Code"), 1)));
    ASSERT_TRUE(db::Table<db::CatRow>(database()).remove(db::Where().eq(QStringLiteral("ProjCode"), 1)));
    auto fourth = add(complete(QStringLiteral("Fourth")), ui);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->Code, 3) << "a freed code below the highest is not reused";
    // Four adds were logged, and the removal above went past the admin code, so it took no event
    // away.
    EXPECT_EQ(events().filter(QStringLiteral("Appended new project")).size(), 4);
}

TEST_P(AdminProjectsTest, AcceptRefusesInTheCheckOrder)
{
    // Gives the case of a name in use something to clash with, and is the one project that must
    // remain after each case.
    addProject(QStringLiteral("Existing"));
    const QString masterMissing = QDir(m_files.path()).filePath(QStringLiteral("missing"));
    const QString aFile = QDir(m_files.path()).filePath(QStringLiteral("plain-file"));
    test::writeText(aFile);
    // change spoils a row that would otherwise be accepted. kind separates a broken rule, Refused,
    // from a question answered No, Declined.
    struct Case
    {
        const char *name;
        std::function<void(db::ProjectRow &)> change;
        RK kind;
        QString field;
        QString text; // null: not compared
    };
    // Upper and lower case count as equal in project names and filters: EXISTING clashes with
    // Existing, and *.PAS in Filter3 repeats the *.pas that complete puts in Filter1. The field
    // named is that of the later filter, where the user has to make the change.
    const Case cases[] = {
        {"empty name", [](auto &p) { p.Description = QStringLiteral("  "); }, RK::Refused, QStringLiteral("dedNAME"),
         QStringLiteral("You must specifiy a name\nfor this project.")},
        {"a name in use in other case", [](auto &p) { p.Description = QStringLiteral("EXISTING"); }, RK::Refused, QStringLiteral("dedNAME"),
         QString()},
        {"empty master directory", [](auto &p) { p.MasterDir.clear(); }, RK::Refused, QStringLiteral("dedMASTERDIR"),
         QStringLiteral("You have not specified a master directory\nfor this project.\n\nThis should point to the location of all\nthe "
                        "shared files for this project.")},
        {"missing master directory", [&](auto &p) { p.MasterDir = masterMissing; }, RK::Refused, QStringLiteral("dedMASTERDIR"),
         directoryInvalidText(QStringLiteral("master"), QStringLiteral("No such file or directory"))},
        {"master directory is a file", [&](auto &p) { p.MasterDir = aFile; }, RK::Refused, QStringLiteral("dedMASTERDIR"),
         directoryInvalidText(QStringLiteral("master"), QStringLiteral("Not a directory"))},
        {"read-only master directory", [&](auto &p) { p.MasterDir = readOnlyDir(); }, RK::Refused, QStringLiteral("dedMASTERDIR"),
         QString()},
        {"no client, answered No", [](auto &p) { p.Client.clear(); }, RK::Declined, QStringLiteral("dedCLIENT"),
         QStringLiteral("You have not specified a client\nfor this project.\n\nAre you sure you want to continue?")},
        {"no head programmer, answered No", [](auto &p) { p.Originator.clear(); }, RK::Declined, QStringLiteral("cmbORIG"),
         QStringLiteral("You have not specified a head\nprogrammer for this project.\n\nAre you sure you want to continue?")},
        {"unknown head programmer", [](auto &p) { p.Originator = QStringLiteral("zz"); }, RK::Refused, QStringLiteral("cmbORIG"),
         QString()},
        {"support account as head programmer", [](auto &p) { p.Originator = QStringLiteral("KOPA"); }, RK::Refused,
         QStringLiteral("cmbORIG"), QString()},
        {"filter repeated in other case", [](auto &p) { p.Filter3 = QStringLiteral("*.PAS"); }, RK::Refused, QStringLiteral("dedFILTER3"),
         filterRepeatedText()},
        {"filter without *.", [](auto &p) { p.Filter2 = QStringLiteral("cpp"); }, RK::Refused, QStringLiteral("dedFILTER2"),
         filterFormatText()},
        {"a malformed filter stops before a later repeat",
         [](auto &p) {
             // Two filters are wrong here: Filter2 lacks the *. and Filter3 repeats Filter1. The
             // filters are checked one after another, so Filter2 is named; looking for repeats in
             // all of them first would name dedFILTER3.
             p.Filter2 = QStringLiteral("cpp");
             p.Filter3 = QStringLiteral("*.PAS");
         },
         RK::Refused, QStringLiteral("dedFILTER2"), filterFormatText()},
        {"all filters empty, answered No", [](auto &p) { p.Filter1.clear(); }, RK::Declined, QStringLiteral("dedFILTER1"),
         noFiltersQuestion()},
        {"version control with after 0",
         [](auto &p) {
             // It takes all three values to be refused: the next test stores the same purge values
             // with version control off.
             p.VControl = true;
             p.Purge = PurgeAfter;
             p.PurgeAfter = 0;
         },
         RK::Refused, QStringLiteral("dedAFTER"),
         QStringLiteral(
             "You have enabled version control and\nvariable time decay.\n\nYou must specify an after value which\nis greater than zero.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        // Built anew for each case, so that no change carries over to the next. The name New stays
        // free because no case here is accepted.
        db::ProjectRow p = complete(QStringLiteral("New"));
        c.change(p);
        auto r = add(p, ui);
        test::expectRefusal(r, c.kind, c.field, c.text);
        EXPECT_EQ(count<db::ProjectRow>(), 1);
    }
}

TEST_P(AdminProjectsTest, AcceptKeepsDirectoriesAsEnteredAndClearsWhatIsSwitchedOff)
{
    ScriptedInteraction ui;
    db::ProjectRow p = complete(QStringLiteral("Mixed"));
    const QString master = dir(QStringLiteral("Master Dir"));
    // The literal holds a single backslash at the end. Blanks around a name are cut off but the
    // backslash stays, whereas a directory would lose it as a trailing separator.
    p.Description = QStringLiteral(" Name\\ ");
    // The blank and the capitals inside Master Dir have to survive, as a file system may tell
    // cases apart; filters, by contrast, are put in lower case.
    p.MasterDir = QStringLiteral("  ") + master + QStringLiteral("/ ");
    p.Filter1 = QStringLiteral(" *.PAS ");
    p.Filter2 = QStringLiteral("*.Dfm");
    // The two comment markers belong to this switch: with it off they are stored empty, whatever
    // was entered.
    p.Comments = false;
    p.StartCom = QStringLiteral("{");
    p.EndCom = QStringLiteral("}");
    p.VControl = false; // purge values are not checked without version control
    p.Purge = PurgeAfter;
    p.PurgeAfter = 0;
    p.PurgePeriod = PurgeDays;
    auto r = add(p, ui);
    ASSERT_TRUE(r) << r.error().text.toStdString();
    const db::ProjectRow stored = *findProject(database(), r->Code).value();
    EXPECT_EQ(stored.Description, QStringLiteral("Name\\"));
    EXPECT_EQ(stored.MasterDir, master) << "trimmed, no trailing separator, case kept";
    EXPECT_EQ(stored.Filter1, QStringLiteral("*.pas"));
    EXPECT_EQ(stored.Filter2, QStringLiteral("*.dfm"));
    EXPECT_TRUE(stored.StartCom.isEmpty() && stored.EndCom.isEmpty());
    EXPECT_EQ(stored.Purge, int(PurgeAfter));

    auto edit = ProjectEdit::edit(*m_session, r->Code, ui);
    ASSERT_TRUE(edit);
    // Without purging, the number and the period mean nothing, so the 5 and PurgeDays entered here
    // are stored as zeros.
    edit->row.Purge = PurgeNever;
    edit->row.PurgeAfter = 5;
    edit->row.PurgePeriod = PurgeDays;
    ASSERT_TRUE(edit->accept(ui));
    const db::ProjectRow after = *findProject(database(), r->Code).value();
    EXPECT_EQ(std::make_tuple(after.Purge, after.PurgeAfter, after.PurgePeriod), std::make_tuple(0, 0, 0));
    EXPECT_EQ(events().last(), QStringLiteral("Amended project 'Name\\'."));
}

TEST_P(AdminProjectsTest, TwoCopiesAddingAtOnceGetDifferentCodes)
{
    // Eight adds from each copy make sixteen projects, with codes 0 to 15.
    constexpr int kEach = 8;
    const QString location = m_data->location();
    const QStringList failures = test::inTwoCopiesAtOnce(location, [&](Session &s, const QString &prefix) {
        // Refusals are gathered as texts and judged after both copies are done; an ASSERT could
        // not stand in here, as it needs a function that returns nothing.
        QStringList failed;
        ScriptedInteraction ui;
        // Client, head programmer and filters are left empty below, and accept asks about each of
        // them; confirming by default carries the adds through.
        ui.setDefaultConfirm(true);
        for (int i = 0; i < kEach; ++i) {
            ProjectEdit edit = ProjectEdit::add(s);
            // The prefix has to differ between the copies: the same name, or the same directory
            // made from it, would be refused and hide what the test is after, a clash of codes.
            edit.row.Description = prefix + QString::number(i);
            edit.row.MasterDir = QDir(m_files.path()).filePath(edit.row.Description); // a directory of its own
            QDir().mkpath(edit.row.MasterDir);
            if (auto r = edit.accept(ui); !r)
                failed << r.error().text;
        }
        return failed;
    });
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    auto projects = allProjects(database());
    ASSERT_TRUE(projects);
    ASSERT_EQ(projects->size(), 2 * kEach);
    // Sixteen projects whose code equals their position leave no room for a gap or a duplicate.
    // Two copies that both read the same highest code before either stored its project would break
    // this.
    for (int i = 0; i < projects->size(); ++i)
        EXPECT_EQ(projects->at(i).Code, i);
    // Each project has its category 0, so neither copy left an add half done.
    EXPECT_EQ(count<db::CatRow>(db::Where().eq(QStringLiteral("CatCode"), 0)), 2 * kEach);
}

TEST_P(AdminProjectsTest, DeleteIsRefusedWhileFilesAreCheckedOut)
{
    const auto p = addProject(QStringLiteral("Busy"));
    // Only held.cpp, with status 2, is checked out; free.cpp has the default status and is not
    // counted, hence the 1 in the text.
    addFile(p.Code, QStringLiteral("held.cpp"), 0, 2);
    addFile(p.Code, QStringLiteral("free.cpp"));
    ScriptedInteraction ui;
    // With every question confirmed, the refusal cannot come from an answer of No.
    ui.setDefaultConfirm(true);
    test::expectRefusal(deleteProject(*m_session, p.Code, ui), RK::Refused, QString(),
                        QStringLiteral("There are 1 file(s) currently\nchecked out in this project.\n\nThese must be checked in before "
                                       "the\nproject can be deleted."));
    // No question was put: the files are counted before the user is asked to confirm.
    EXPECT_TRUE(ui.texts(Kind::Confirm).isEmpty());
    EXPECT_EQ(count<db::ProjectRow>(), 1);
}

TEST_P(AdminProjectsTest, DeleteRemovesRowsAndArchivedFilesButLeavesMasterCopies)
{
    const auto p = addProject(QStringLiteral("Old"));
    const auto other = addProject(QStringLiteral("Other"), p.MasterDir); // shares the directory: its files stay
    addCategoryRow(p.Code, QStringLiteral("Forms"), 1);
    addFile(p.Code, QStringLiteral("main.cpp"));
    addFile(other.Code, QStringLiteral("keep.cpp"));
    // Filled in insertion order: positions 0 and 1 are versions of Old, position 2 is the one of
    // Other. The checks at the end rely on this.
    QList<qint32> archived;
    for (const auto &[code, verNo] : {std::pair {p.Code, 100}, std::pair {p.Code, 101}, std::pair {other.Code, 100}}) {
        db::VersionRow v;
        v.ProjCode = code;
        v.Filename = QStringLiteral("main.cpp");
        v.VerNo = verNo;
        auto stored = db::Table<db::VersionRow>(database()).insert(v);
        ASSERT_TRUE(stored);
        // The archived file is named after the number the insert returns, so the row has to be
        // stored before its file can be written. Both projects have a version 100 of main.cpp in
        // the same directory, and this number is what keeps their files apart.
        archived << stored->Unique;
        test::writeText(QDir(p.MasterDir).filePath(archive::archivedFileName(stored->Unique)));
    }
    const QString readOnlyVersion = QDir(p.MasterDir).filePath(archive::archivedFileName(archived.at(1)));
    // A read-only archived file has to be deleted along with the others.
    QFile::setPermissions(readOnlyVersion, QFileDevice::ReadOwner);
    test::writeText(QDir(p.MasterDir).filePath(QStringLiteral("main.cpp"))); // the master copy
    db::ActiveRow active {QStringLiteral("ADM"), p.Code, dir(QStringLiteral("work"))};
    ASSERT_TRUE(db::Table<db::ActiveRow>(database()).insert(active));

    ScriptedInteraction no;
    // The interaction has no default set, so the confirmation is answered No and both projects
    // have to be there still.
    EXPECT_FALSE(deleteProject(*m_session, p.Code, no));
    EXPECT_EQ(count<db::ProjectRow>(), 2);

    ScriptedInteraction ui;
    ui.setDefaultConfirm(true);
    ASSERT_TRUE(deleteProject(*m_session, p.Code, ui));
    EXPECT_FALSE(findProject(database(), p.Code).value());
    const auto ofOld = db::Where().eq(QStringLiteral("ProjCode"), p.Code);
    EXPECT_EQ(count<db::CatRow>(ofOld) + count<db::FileRow>(ofOld) + count<db::VersionRow>(ofOld), 0);
    // One category, one file and one version of Other: 1 + 1 + 1. Old's two categories, one file
    // and two versions are gone.
    EXPECT_EQ(count<db::CatRow>() + count<db::FileRow>() + count<db::VersionRow>(), 3) << "the other project's rows stay";
    EXPECT_FALSE(QFile::exists(QDir(p.MasterDir).filePath(archive::archivedFileName(archived.at(0)))));
    EXPECT_FALSE(QFile::exists(readOnlyVersion));
    // Other's version lies in the same directory and has the same Filename, yet stays: what is
    // deleted follows from the project's own version rows, not from what the directory holds.
    EXPECT_TRUE(QFile::exists(QDir(p.MasterDir).filePath(archive::archivedFileName(archived.at(2)))));
    EXPECT_TRUE(QFile::exists(QDir(p.MasterDir).filePath(QStringLiteral("main.cpp"))));
    EXPECT_EQ(count<db::ActiveRow>(), 1) << "users' active rows are left";
    EXPECT_TRUE(events().contains(QStringLiteral("Deleted project 'Old'.")));
    EXPECT_EQ(ui.texts(Kind::Inform),
              QStringList {QStringLiteral(
                  "Successfully deleted project.\n\nNote: development files that this\nproject controlled have been left.")});
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminProjectsTest, ::testing::ValuesIn(test::backends()), test::backendName);

} // namespace
