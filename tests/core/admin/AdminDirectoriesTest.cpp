/*
 * Runs project edits and active-project choices against directories made on disk, and checks which
 * are refused, with what field and text, and what reaches the tables. Rows a test needs beforehand
 * mostly go straight into the tables, while the step under test goes through ProjectEdit or
 * ActiveEdit with a ScriptedInteraction that records what the user was told. Each parameterised
 * test runs once for each backend in test::backends(); the cases on the shared data directory
 * apply to SQLite alone. The last test needs no database and checks db::normaliseDirectory on its
 * own.
 */
#include "AdminFixture.h"

#include "admin/ActiveProject.h"
#include "db/Setup.h"

using namespace orv;
using namespace orv::admin;
using RK = Refusal::Kind;

namespace {

// Where the master and private directories may be: never the shared data directory, and never
// a directory that already holds files of another kind; entered relative, they are made absolute.
class AdminDirectoriesTest : public test::AdminTest
{
protected:
    // Fills in the client, the head programmer and one filter, which accept would otherwise
    // question, so that the master directory alone decides a case. ADM must be an existing user,
    // since accept refuses a new head programmer who is not one.
    db::ProjectRow complete(const QString &name, const QString &master)
    {
        db::ProjectRow p;
        p.Description = name;
        p.MasterDir = master;
        p.Client = QStringLiteral("Client");
        p.Originator = QStringLiteral("ADM");
        p.Filter1 = QStringLiteral("*.pas");
        return p;
    }
    // Callers read the code from the returned row, not from the one they passed in: accept is what
    // settles it.
    Outcome<db::ProjectRow> addNew(const db::ProjectRow &p, ScriptedInteraction &ui)
    {
        ProjectEdit edit = ProjectEdit::add(*m_session);
        edit.row = p;
        return edit.accept(ui);
    }
    // Takes both steps of choosing an active project, begin and accept. After a refusal the edit
    // is cancelled before the outcome goes back, so that cases run one after another in the same
    // session each begin afresh.
    Outcome<db::ActiveRow> choose(int code, const QString &privateDir, ScriptedInteraction &ui)
    {
        auto edit = ActiveEdit::begin(*m_session, ui);
        EXPECT_TRUE(edit);
        auto r = edit->accept(code, privateDir, ui);
        if (!r)
            edit->cancel();
        return r;
    }
    // Returns the path of the link itself, not of its target, so that what a case enters differs
    // in text from the directory it leads to.
    QString link(const QString &to, const QString &name)
    {
        const QString path = QDir(m_files.path()).filePath(name);
        EXPECT_TRUE(QFile::link(to, path));
        return path;
    }
    bool sqlite() const { return GetParam() == test::Backend::Sqlite; }
};

TEST_P(AdminDirectoriesTest, AMasterDirectoryHoldsOneProjectsFilesOnly)
{
    const auto web = addProject(QStringLiteral("Web"));
    addUser(QStringLiteral("AB"), QStringLiteral("Alice Brown"));
    const QString abPrivate = dir(QStringLiteral("ab-private"));
    // This row is what makes ab-private a private directory; the refusal takes the user's initials
    // from it.
    ASSERT_TRUE(db::Table<db::ActiveRow>(database()).insert(db::ActiveRow {QStringLiteral("AB"), web.Code, abPrivate}));
    const QString dataText = QStringLiteral("The master directory specified is the shared\ndata directory of the system.\n\n"
                                            "Please choose a directory of its own.");
    const QString privateText = QStringLiteral("The master directory specified is the\nprivate directory of user 'AB'.");
    const QString otherText = QStringLiteral("The master directory specified is already\nthe master directory of project 'Web'.");
    // One entered master directory and the expected answer. The directories and links are made
    // while the table is built, before the first case runs.
    struct Case
    {
        const char *name;
        QString master;
        QString text; // empty: accepted
        bool sqliteOnly = false;
    };
    // What counts is the directory reached, not its text: a trailing separator, a link or a ..
    // gives the same refusal as the plain path. Nesting is no clash, so Web-master/sub is accepted
    // although it lies inside Web's directory.
    const Case cases[] = {
        {"the data directory", m_data->dir(), dataText, true},
        {"the data directory with a separator", m_data->dir() + QStringLiteral("/"), dataText, true},
        {"the data directory through a link", link(m_data->dir(), QStringLiteral("to-data")), dataText, true},
        {"a user's private directory", abPrivate, privateText},
        {"a user's private directory by way of ..", abPrivate + QStringLiteral("/../ab-private"), privateText},
        {"another project's master directory", web.MasterDir, otherText},
        {"another project's master directory through a link", link(web.MasterDir, QStringLiteral("to-web")), otherText},
        {"a directory inside another project's", dir(QStringLiteral("Web-master/sub")), QString()},
        {"a directory of its own", dir(QStringLiteral("own")), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sqliteOnly && !sqlite())
            continue; // a database server has no data directory among the files
        ScriptedInteraction ui;
        // The case's index makes the name, from New 0 to New 8; a name used twice would be refused
        // for the name and not for the directory.
        auto r = addNew(complete(QStringLiteral("New %1").arg(&c - cases), c.master), ui);
        if (c.text.isEmpty()) {
            EXPECT_TRUE(r) << r.error().text.toStdString();
            continue;
        }
        test::expectRefusal(r, RK::Refused, QStringLiteral("dedMASTERDIR"), c.text);
        // The user is told once, in the same words as the outcome carries; ui is new for each
        // case, so no earlier message can be in the list.
        EXPECT_EQ(ui.texts(Kind::Error), QStringList {c.text});
    }
    // Three users: AB, added above, and two that were there before the test.
    EXPECT_EQ(count<db::UserRow>(), 3) << "the database is unharmed";

    // Changing a master directory is held to the same rule; keeping its own is fine.
    ScriptedInteraction ui;
    auto own = ProjectEdit::edit(*m_session, web.Code, ui);
    ASSERT_TRUE(own);
    // addProject leaves the client and head programmer empty; they are filled in so that no
    // question about them comes between the edit and the directory check.
    own->row.Client = QStringLiteral("Changed");
    own->row.Originator = QStringLiteral("ADM");
    own->row.MasterDir = abPrivate;
    test::expectRefusal(own->accept(ui), RK::Refused, QStringLiteral("dedMASTERDIR"), privateText);
    // The same edit goes on after the refusal, with the row corrected. The added separator shows
    // that Web's own directory is recognised even when the text differs from the stored one.
    own->row.MasterDir = web.MasterDir + QStringLiteral("/");
    EXPECT_TRUE(own->accept(ui));
}

TEST_P(AdminDirectoriesTest, APrivateDirectoryIsNeitherTheDataNorAMasterDirectory)
{
    // The choice is made for Web throughout, so App's master directory is that of another project.
    const auto web = addProject(QStringLiteral("Web"));
    const auto app = addProject(QStringLiteral("App"));
    // Clean-up deletes in a private directory and a backup packs all of it: never the whole disk or home.
    const QString rootText
        = QStringLiteral("The private directory specified is the root\nof the file system.\n\nPlease choose a directory of its own.");
    const QString homeText
        = QStringLiteral("The private directory specified is your\nhome directory itself.\n\nPlease choose a directory of its own.");
    struct Case
    {
        const char *name;
        QString dir;
        QString text;
        bool sqliteOnly = false;
    };
    // /tmp/.. leads to the root and to-home leads to the home directory, so a path has to be
    // resolved before it is compared; each way of naming a directory gives the same text.
    const Case cases[] = {
        {"the data directory", m_data->dir(),
         QStringLiteral("The private directory specified is the shared\ndata directory of the system.\n\n"
                        "Please choose a directory of its own."),
         true},
        {"another project's master directory", app.MasterDir,
         QStringLiteral("You have specified a private directory\nwhich is the master directory\nof project 'App'.")},
        {"the root of the file system", QStringLiteral("/"), rootText},
        {"the root by way of ..", QStringLiteral("/tmp/.."), rootText},
        {"the home directory", QDir::homePath(), homeText},
        {"the home directory with a separator", QDir::homePath() + QStringLiteral("/"), homeText},
        {"the home directory through a link", link(QDir::homePath(), QStringLiteral("to-home")), homeText},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sqliteOnly && !sqlite())
            continue;
        ScriptedInteraction ui;
        test::expectRefusal(choose(web.Code, c.dir, ui), RK::Refused, QStringLiteral("dedLOCALDIR"), c.text);
        // A refused choice stores no active row, so each case starts from the same tables.
        EXPECT_EQ(count<db::ActiveRow>(), 0);
    }
}

TEST_P(AdminDirectoriesTest, RelativeDirectoriesAreStoredAbsolute)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_files.path()));
    dir(QStringLiteral("rel-master"));
    dir(QStringLiteral("rel-private"));
    ScriptedInteraction ui;
    // x is not created: the entry works because x/.. is folded away in the text. Handed to the
    // system as entered, the path would fail on the missing x.
    auto project = addNew(complete(QStringLiteral("Rel"), QStringLiteral("./x/../rel-master/")), ui);
    // The choice needs the new project's code. If the project was refused, active is not looked
    // at, because the ASSERT on project ends the test first.
    auto active = project ? choose(project->Code, QStringLiteral("rel-private"), ui) : Outcome<db::ActiveRow>();
    // The working directory belongs to the whole process, so it is put back before the outcomes
    // are asserted. A failing ASSERT leaves the test at once, and later tests would then run in a
    // temporary directory that is gone.
    ASSERT_TRUE(QDir::setCurrent(before));
    ASSERT_TRUE(project) << project.error().text.toStdString();
    ASSERT_TRUE(active) << active.error().text.toStdString();
    EXPECT_EQ(findProject(database(), project->Code).value()->MasterDir, QDir(m_files.path()).filePath(QStringLiteral("rel-master")));
    EXPECT_EQ(m_session->activeRow().value()->LocalDir, QDir(m_files.path()).filePath(QStringLiteral("rel-private")));
}

TEST_P(AdminDirectoriesTest, AProjectWhoseHeadProgrammerWasDeletedCanStillBeAmended)
{
    addUser(QStringLiteral("AB"), QStringLiteral("Alice Brown"));
    ScriptedInteraction ui;
    db::ProjectRow p = complete(QStringLiteral("Web"), dir(QStringLiteral("web")));
    p.Originator = QStringLiteral("AB");
    auto added = addNew(p, ui);
    ASSERT_TRUE(added);
    // Removed straight from the table, past the admin code, so the project goes on naming a user
    // who no longer exists.
    ASSERT_TRUE(db::Table<db::UserRow>(database()).remove(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB"))));

    auto edit = ProjectEdit::edit(*m_session, added->Code, ui);
    ASSERT_TRUE(edit);
    // Originator stays as loaded. An unchanged head programmer is let through even when no longer
    // a user; a changed one is looked up, as the ZZ step below shows.
    edit->row.Client = QStringLiteral("Another client");
    auto amended = edit->accept(ui);
    ASSERT_TRUE(amended) << amended.error().text.toStdString();
    EXPECT_EQ(findProject(database(), added->Code).value()->Originator, QStringLiteral("AB"));
    EXPECT_EQ(findProject(database(), added->Code).value()->Client, QStringLiteral("Another client"));

    // A new choice is still one of the users.
    auto again = ProjectEdit::edit(*m_session, added->Code, ui);
    ASSERT_TRUE(again);
    again->row.Originator = QStringLiteral("ZZ");
    test::expectRefusal(again->accept(ui), RK::Refused, QStringLiteral("cmbORIG"), QString());
    again->cancel();
}

TEST_P(AdminDirectoriesTest, TheWriteTestDoesNotWriteThroughALink)
{
    const QString victim = QDir(m_files.path()).filePath(QStringLiteral("victim.txt"));
    test::writeText(victim, "keep\n");
    const QString master = dir(QStringLiteral("web"));
    // The link stands where the write test puts its trial file. Opening that name for writing in
    // the ordinary way would follow the link and empty victim.txt.
    ASSERT_TRUE(QFile::link(victim, QDir(master).filePath(QStringLiteral("orvane.$$$"))));
    ScriptedInteraction ui;
    auto r = addNew(complete(QStringLiteral("Web"), master), ui);
    test::expectRefusal(r, RK::Refused, QStringLiteral("dedMASTERDIR"), QString());
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refusal alone would not show this: a truncating open could have emptied the file before
    // the directory was refused.
    EXPECT_EQ(f.readAll(), QByteArray("keep\n"));
}

INSTANTIATE_TEST_SUITE_P(Backends, AdminDirectoriesTest, ::testing::ValuesIn(test::backends()), test::backendName);

TEST(NormaliseDirectory, EnteredDirectoriesAreTrimmedAndAbsolute)
{
    const QString cwd = QDir::currentPath();
    // In the fourth entry .. takes away a, and the closing backslash goes as a slash would. The
    // root keeps its only separator, a server location passes unchanged because it is no path, and
    // a blank entry becomes empty instead of the working directory.
    const struct
    {
        QString entry;
        QString stored;
    } cases[] = {
        {QStringLiteral("  /srv/master/ "), QStringLiteral("/srv/master")},
        {QStringLiteral("/"), QStringLiteral("/")},
        {QStringLiteral("master"), cwd + QStringLiteral("/master")},
        {QStringLiteral("./a/../master\\"), cwd + QStringLiteral("/master")},
        {QStringLiteral("."), cwd},
        {QStringLiteral("postgresql://db.example/orvane"), QStringLiteral("postgresql://db.example/orvane")},
        {QStringLiteral("   "), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(db::normaliseDirectory(c.entry), c.stored) << c.entry.toStdString();
}

} // namespace
