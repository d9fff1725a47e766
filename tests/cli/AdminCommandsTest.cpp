/*
 * Runs the administration commands of the command-line program against a prepared data set and
 * checks exit codes, messages and the state left behind. Most tests hand a list of cases to
 * expectAll, which runs them in order on the same data, so an accepted command changes what the
 * later ones meet. What a command cannot set up, such as files and waiting messages, is written
 * straight into the tables through database(). Results are read back either with the program's
 * JSON output or from the tables. The whole set runs once for each storage backend.
 */
#include "CliFixture.h"

#include "db/TableAccess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <unistd.h>

using namespace orv;
using namespace orv::test;

namespace {

// Expected when a command has a question to ask but runs without a terminal. It tells a question,
// which --yes can answer, from a flat refusal, which --yes does not get past.
const QString kNotByScript = QStringLiteral("(refused: no terminal to confirm on; use --yes)");

// One command line with its expected result. A case that leaves text as {} checks the exit code
// alone, since any output contains an empty string.
struct Case
{
    const char *name;
    QStringList args;
    // In these tests 0 is success, 1 a refusal or an unanswered question, and 2 a command line
    // that is wrong in itself.
    int exit;
    QString text; // in stderr when refused, in stdout when accepted
    QString user = QStringLiteral("ADM");
    QMap<QString, QString> env = {};
};

// Starts each test with the user AB and the project Shop next to the administrator ADM. Tests rely
// on Shop being the first project and so having code 0.
class AdminCommandsTest : public CliFixture
{
protected:
    void SetUp() override
    {
        CliFixture::SetUp();
        // When the base class has stopped the test, the directories and commands below must not be
        // attempted.
        if (stopped())
            return;
        m_master = dir(QStringLiteral("Master"));
        m_private = dir(QStringLiteral("Private"));
        // The starting data is made with the commands under test, so a fault in adding users or
        // projects shows up in the setup of each test. The initials are given in lower case and
        // stored as AB, the form the tests look for.
        expectAll({
            {"a user",
             {QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("ab"), QStringLiteral("--name"), QStringLiteral("Anna Berg")},
             0,
             {}},
            {"a project",
             {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("add"), QStringLiteral("Shop"),
              QStringLiteral("--master"), m_master, QStringLiteral("--filter"), QStringLiteral("*.cpp")},
             0,
             {}},
        });
    }

    // Logs on as the administrator unless told otherwise and passes the same password argument
    // each time. Tests where the password matters call m_cli->run directly or supply it through
    // env.
    CliResult run(const QStringList &args, const QString &user = QStringLiteral("ADM"), const QMap<QString, QString> &env = {})
    {
        return m_cli->run(args, user, QStringLiteral(""), env);
    }

    // Uses EXPECT rather than ASSERT, so one wrong case does not hide the rest. As cases build on
    // each other, the first failure in a list is the one to look at, and the trace gives its name.
    void expectAll(const QList<Case> &cases)
    {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const CliResult r = run(c.args, c.user, c.env);
            EXPECT_EQ(r.exitCode, c.exit) << r.err.toStdString();
            // Refusals are looked for in stderr and confirmations in stdout, so a right message on
            // the wrong stream fails too.
            const QString shown = c.exit == 0 ? r.out : r.err;
            EXPECT_TRUE(shown.contains(c.text)) << shown.toStdString();
        }
    }

    // Rows the commands do not write themselves (files, messages), straight into the tables.
    std::unique_ptr<db::Database> database()
    {
        // Opens a connection of its own, which the caller owns. Used as *database() within one
        // statement, it closes at the end of that statement, before the next command runs. A
        // failed open is recorded as a test failure and gives null.
        auto d = db::Database::open(m_data->location());
        EXPECT_TRUE(d);
        return d ? std::move(*d) : nullptr;
    }

    // Adds a file row to Shop. Status 2 counts as checked out by holder, while status 1 does not,
    // as the deletion tests show. The ASSERT leaves only this helper, not the calling test.
    void addFile(const QString &name, int catCode, int status, const QString &holder = QStringLiteral("AB"))
    {
        db::FileRow f;
        f.ProjCode = 0;
        f.Filename = name;
        f.CatCode = catCode;
        f.Status = status;
        f.LastEdit = holder;
        ASSERT_TRUE(db::Table<db::FileRow>(*database()).insert(f));
    }

    // The global option goes before the command. Output that is not a JSON array gives an empty
    // one, which is why callers check the size before they take the first element.
    QJsonArray json(const QStringList &args)
    {
        const CliResult r = run(QStringList {QStringLiteral("--json")} + args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out.toUtf8()).array();
    }

    QString m_master;
    QString m_private;
};

QStringList users(const QStringList &rest)
{
    return QStringList {QStringLiteral("users")} + rest;
}

// Walks through the checks on a new user's details. Some are refusals outright, others only
// questions: a blank name or an odd e-mail address stops without a terminal, and the same e-mail
// address is accepted with --yes.
TEST_P(AdminCommandsTest, UserDetailsAreCheckedWithTheSameRefusals)
{
    // Messages carry their own line breaks, and the comparison includes them.
    const QString invalidPhone = QStringLiteral("You have specified an invalid\ntelephone number.");
    // All telephone cases use the initials TEL. That works because the refused ones must not
    // create the account; if one did, the good number at the end would fail on taken initials.
    auto phone = [&](const char *number) {
        return users({QStringLiteral("add"), QStringLiteral("TEL"), QStringLiteral("--name"), QStringLiteral("T"),
                      QStringLiteral("--contact"), QStringLiteral("phone"), QStringLiteral("--phone"), QString::fromLatin1(number)});
    };
    // Order matters for EM: the first attempt stops at the question, and the second adds the user
    // with --yes. The lower-case "kopa" shows that reserved initials are matched whatever their
    // case.
    expectAll({
        {"empty initials", users({QStringLiteral("add"), QString()}), 1, QStringLiteral("You must specify the initials")},
        {"initials longer than 4", users({QStringLiteral("add"), QStringLiteral("ABCDE")}), 1, QStringLiteral("at most 4 characters")},
        {"support initials", users({QStringLiteral("add"), QStringLiteral("kopa")}), 1, QStringLiteral("reserved for support purposes.")},
        {"taken initials", users({QStringLiteral("add"), QStringLiteral("AB"), QStringLiteral("--name"), QStringLiteral("X")}), 1,
         QStringLiteral("already allocated to user 'Anna Berg'")},
        {"telephone 0", phone("0"), 1, invalidPhone},
        {"telephone -5", phone("-5"), 1, invalidPhone},
        {"telephone 12a", phone("12a"), 1, invalidPhone},
        {"a blank name is a question", users({QStringLiteral("add"), QStringLiteral("BL")}), 1, kNotByScript},
        {"e-mail without @ is a question",
         users({QStringLiteral("add"), QStringLiteral("EM"), QStringLiteral("--name"), QStringLiteral("E"), QStringLiteral("--contact"),
                QStringLiteral("email"), QStringLiteral("--email"), QStringLiteral("e.example")}),
         1, QStringLiteral("does not appear\nto be valid.")},
        {"--yes answers it",
         {QStringLiteral("--yes"), QStringLiteral("users"), QStringLiteral("add"), QStringLiteral("em"), QStringLiteral("--name"),
          QStringLiteral("E"), QStringLiteral("--contact"), QStringLiteral("email"), QStringLiteral("--email"),
          QStringLiteral("e.example")},
         0,
         QStringLiteral("Added user 'EM'.")},
        {"a good telephone number", phone("0123"), 0, QStringLiteral("Added user 'TEL'.")},
        {"bad contact name", users({QStringLiteral("add"), QStringLiteral("XX"), QStringLiteral("--contact"), QStringLiteral("fax")}), 2,
         QStringLiteral("--contact")},
    });
    // Reading the list back proves that the refused commands left nothing behind: only EM and TEL
    // have joined AB and ADM, and BL and XX are absent.
    const QJsonArray list = json({QStringLiteral("users"), QStringLiteral("list")});
    QStringList inits;
    for (const auto &u : list)
        inits << u.toObject().value(QStringLiteral("initials")).toString();
    EXPECT_EQ(inits, QStringList({QStringLiteral("AB"), QStringLiteral("ADM"), QStringLiteral("EM"), QStringLiteral("TEL")}));
}

// Runs the same kinds of command as an ordinary user and as the administrator. AB may change his
// own details but not his enabled state, nor anything on another account.
TEST_P(AdminCommandsTest, OnlyTheAdministratorMayDoWhatIsHis)
{
    // A second ordinary account is needed, so that AB has someone else's account to try to change.
    ASSERT_EQ(run(users({QStringLiteral("add"), QStringLiteral("CD"), QStringLiteral("--name"), QStringLiteral("Carl")})).exitCode, 0);
    const QString ab = QStringLiteral("AB");
    // Cases that name ab run as that user, the others as the administrator. The attempts on CD by
    // AB must fail without effect, because the administrator edits CD later in the list.
    expectAll({
        {"add an account", users({QStringLiteral("add"), QStringLiteral("EF"), QStringLiteral("--name"), QStringLiteral("E")}), 1,
         QStringLiteral("Only the administrator can add user accounts."), ab},
        {"delete an account",
         {QStringLiteral("--yes"), QStringLiteral("users"), QStringLiteral("delete"), QStringLiteral("CD")},
         1,
         QStringLiteral("Only the administrator can delete user accounts."),
         ab},
        {"edit another account", users({QStringLiteral("edit"), QStringLiteral("CD"), QStringLiteral("--name"), QStringLiteral("Mine")}), 1,
         QStringLiteral("You can only edit your own user account."), ab},
        {"log another user off", users({QStringLiteral("edit"), QStringLiteral("CD"), QStringLiteral("--logged-on"), QStringLiteral("no")}),
         1, QStringLiteral("You can only edit your own user account."), ab},
        {"disable his own account",
         users({QStringLiteral("edit"), QStringLiteral("AB"), QStringLiteral("--enabled"), QStringLiteral("no")}), 1,
         QStringLiteral("Only the administrator can change"), ab},
        {"edit his own details", users({QStringLiteral("edit"), QStringLiteral("ab"), QStringLiteral("--email"), QStringLiteral("a@b.c")}),
         0, QStringLiteral("Amended user 'AB'."), ab},
        {"the administrator disables another",
         users({QStringLiteral("edit"), QStringLiteral("CD"), QStringLiteral("--enabled"), QStringLiteral("no")}), 0,
         QStringLiteral("Amended user 'CD'.")},
        {"the administrator cannot delete himself",
         {QStringLiteral("--yes"), QStringLiteral("users"), QStringLiteral("delete"), QStringLiteral("ADM")},
         1,
         QStringLiteral("cannot be deleted")},
        {"the support account is not there", users({QStringLiteral("show"), QStringLiteral("KOPA")}), 1,
         QStringLiteral("There is no user with the initials 'KOPA'.")},
    });
    // Checks the stored flag first and then its effect, a refused logon.
    const QJsonArray cd = json(users({QStringLiteral("show"), QStringLiteral("CD")}));
    ASSERT_EQ(cd.size(), 1);
    EXPECT_FALSE(cd.at(0).toObject().value(QStringLiteral("enabled")).toBool());
    EXPECT_EQ(run({QStringLiteral("whoami")}, QStringLiteral("CD")).exitCode, 1) << "a disabled account cannot log on";
}

// Covers setting, using and removing a password. The new one is read from ORVANE_NEW_PASSWORD;
// given as an argument it is a usage error with exit code 2, not a refusal with 1.
TEST_P(AdminCommandsTest, PasswordsComeFromTheEnvironmentNeverFromArguments)
{
    const QMap<QString, QString> newPw {{QStringLiteral("ORVANE_NEW_PASSWORD"), QStringLiteral("s3cret")}};
    expectAll({
        {"no new password without a terminal",
         {QStringLiteral("passwd")},
         1,
         QStringLiteral("No new password given"),
         QStringLiteral("AB")},
        {"a password as an argument",
         {QStringLiteral("passwd"), QStringLiteral("s3cret")},
         2,
         QStringLiteral("usage: orvane-cli passwd"),
         QStringLiteral("AB")},
        {"set", {QStringLiteral("passwd")}, 0, QStringLiteral("Password changed."), QStringLiteral("AB"), newPw},
    });
    // The logon that the earlier commands used is now refused, and only the new password gets in.
    // Removing it needs a logon with the current password, after which the first logon works
    // again.
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("AB"), QStringLiteral("")).exitCode, 1);
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("AB"), QStringLiteral("s3cret")).exitCode, 0);
    const CliResult off = m_cli->run({QStringLiteral("passwd"), QStringLiteral("--off")}, QStringLiteral("AB"), QStringLiteral("s3cret"));
    EXPECT_EQ(off.exitCode, 0) << off.err.toStdString();
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("AB"), QStringLiteral("")).exitCode, 0);

    // Here --password is a switch without a value: it asks for a password to be set, and the value
    // again comes from the environment.
    const CliResult added = run(
        users({QStringLiteral("add"), QStringLiteral("PW"), QStringLiteral("--name"), QStringLiteral("P"), QStringLiteral("--password")}),
        QStringLiteral("ADM"), newPw);
    EXPECT_EQ(added.exitCode, 0) << added.err.toStdString();
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("PW"), QStringLiteral("s3cret")).exitCode, 0);
}

// Guards against two ways of losing characters: comparing only the first part of a password, and
// converting characters that do not fit in Latin-1.
TEST_P(AdminCommandsTest, ALongPasswordNeedsAllItsCharactersAndOnlyLatin1CanBeSet)
{
    auto withNew = [](const QString &pw) { return QMap<QString, QString> {{QStringLiteral("ORVANE_NEW_PASSWORD"), pw}}; };
    ASSERT_EQ(run({QStringLiteral("passwd")}, QStringLiteral("AB"), withNew(QStringLiteral("secret7890"))).exitCode, 0);
    // The stored password has ten characters. If only the first six were compared, "secret" would
    // get in, and with the first nine "secret789" would; both must fail, and only the full text is
    // accepted.
    struct Logon
    {
        QString password;
        int exit;
    };
    for (const Logon &l : {Logon {QStringLiteral("secret"), 1}, Logon {QStringLiteral("secret789"), 1}, Logon {QString(), 1},
                           Logon {QStringLiteral("secret7890"), 0}})
        EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("AB"), l.password).exitCode, l.exit) << l.password.toStdString();

    // AB has a password by now, and run() does not pass it, so the logon password travels in the
    // environment beside the new one.
    const QMap<QString, QString> old {{QStringLiteral("ORVANE_PASSWORD"), QStringLiteral("secret7890")}};
    // Two different six-character words outside Latin-1. A lossy conversion would turn both into
    // the same six question marks, so either would then open an account set with the other.
    for (const QString &pw :
         {QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), QStringLiteral("\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e")}) {
        QMap<QString, QString> env = withNew(pw);
        // Merges the logon password into the map that already holds the new one.
        env.insert(old);
        const CliResult r = run({QStringLiteral("passwd")}, QStringLiteral("AB"), env);
        EXPECT_EQ(r.exitCode, 1) << pw.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Latin-1"))) << r.err.toStdString();
    }
    // The refused changes must have left the earlier password in force.
    EXPECT_EQ(m_cli->run({QStringLiteral("whoami")}, QStringLiteral("AB"), QStringLiteral("secret7890")).exitCode, 0);
}

// Checked-out files block the deletion even with --yes, while waiting messages only raise a
// question. The file is therefore removed first, so that the second check can be reached.
TEST_P(AdminCommandsTest, DeletingAnAccountInUse)
{
    // Category 0, checked out by the default holder AB, the user to be deleted.
    addFile(QStringLiteral("held.cpp"), 0, 2);
    {
        // The block closes this connection before the program is started on the same data.
        auto d = database();
        db::RequestRow r;
        r.DestUserInits = QStringLiteral("AB");
        r.FromUserInits = QStringLiteral("ADM");
        r.MsgType = 3;
        r.ReqDate = QDate::currentDate();
        r.ReqTime = QTime::currentTime();
        ASSERT_TRUE(db::Table<db::RequestRow>(*d).insert(r));
    }
    const QStringList del = {QStringLiteral("--yes"), QStringLiteral("users"), QStringLiteral("delete"), QStringLiteral("AB")};
    expectAll({{"files checked out", del, 1, QStringLiteral("This user currently has 1 file(s) checked out.")}});
    // An empty condition matches all rows, so no file is left that could block the deletion.
    ASSERT_TRUE(db::Table<db::FileRow>(*database()).remove({}));
    // The first case leaves out --yes and must stop at the question with the account intact;
    // otherwise the confirmed deletion would find no user.
    expectAll({
        {"waiting messages, not confirmed", users({QStringLiteral("delete"), QStringLiteral("AB")}), 1,
         QStringLiteral("This user currently has 1 message(s)\nwaiting to be read.")},
        {"confirmed", del, 0, QStringLiteral("Deleted user 'AB'.")},
    });
    // The user's waiting message has to go with the account, not stay behind for initials that no
    // longer exist.
    EXPECT_EQ(db::Table<db::RequestRow>(*database()).count().value(), 0);
}

// Tries project settings that must be refused, then makes Shop the active project and edits it.
// Most of the refused additions carry --yes, so the refusal comes from the check itself and not
// from an unanswered question.
TEST_P(AdminCommandsTest, ProjectChecksAndTheActiveProject)
{
    // Permission bits do not stop root from writing, so a test run as root uses /sys, where files
    // cannot be created even by root. Other users get an ordinary directory without the write bit.
    const QString readOnly = ::geteuid() == 0 ? QStringLiteral("/sys") : dir(QStringLiteral("ro"));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // Builds the command to add a project called New, with --filter repeated before each filter.
    // Callers may append further options to the returned list.
    auto add = [&](const QString &master, const QStringList &filters) {
        QStringList args = {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("add"),
                            QStringLiteral("New"),   QStringLiteral("--master"), master};
        for (const auto &f : filters)
            args << QStringLiteral("--filter") << f;
        return args;
    };
    const QString cpp = QStringLiteral("*.cpp");
    // A valid, unused directory for the cases that test something else. It can be shared because
    // none of those additions may succeed.
    const QString fresh = dir(QStringLiteral("new-master"));
    // The trailing slash on the master directory shows that paths are compared by the directory
    // they mean, not as text. The name case swaps "New" for "shop" in the arguments; the
    // replacement is case-sensitive, so the "new-master" directory name keeps its spelling.
    // Matching "shop" against Shop shows that project names ignore case.
    expectAll({
        {"missing master directory", add(QDir(m_files.path()).filePath(QStringLiteral("none")), {cpp}), 1,
         QStringLiteral("The master directory specified is invalid.\n\nThe system returned this error while\ntrying to read/write to "
                        "it:\n\n>> No such file or directory.")},
        {"read-only master directory", add(readOnly, {cpp}), 1, QStringLiteral("The master directory specified is invalid.")},
        {"another project's master directory", add(m_master + QStringLiteral("/"), {cpp}), 1,
         QStringLiteral("The master directory specified is already\nthe master directory of project 'Shop'.")},
        {"filters repeated in other case", add(fresh, {cpp, QStringLiteral("*.h"), QStringLiteral("*.CPP")}), 1,
         QStringLiteral("You have specified at least one\nfile filter more than once.")},
        {"a filter without *.", add(fresh, {QStringLiteral("cpp")}), 1, QStringLiteral("The file filters must be\nin the format '*.'.")},
        {"all filters empty, not confirmed",
         {QStringLiteral("projects"), QStringLiteral("add"), QStringLiteral("New"), QStringLiteral("--master"), fresh,
          QStringLiteral("--client"), QStringLiteral("C"), QStringLiteral("--head"), QStringLiteral("ADM")},
         1,
         QStringLiteral("You have not specified any file filters")},
        {"after 0 with version control",
         add(fresh, {cpp}) << QStringLiteral("--vcontrol") << QStringLiteral("--purge-after") << QStringLiteral("0")
                           << QStringLiteral("days"),
         1, QStringLiteral("You must specify an after value which\nis greater than zero.")},
        {"a name in use", add(fresh, {cpp}).replaceInStrings(QStringLiteral("New"), QStringLiteral("shop")), 1,
         QStringLiteral("There is already a project")},
        {"private directory equal to the master",
         {QStringLiteral("use"), QStringLiteral("Shop"), QStringLiteral("--private"), m_master + QStringLiteral("/")},
         1,
         QStringLiteral("You have specified a private directory\nwhich is the same as the master directory\nfor this project.")},
        {"the root of the file system as the private directory",
         {QStringLiteral("use"), QStringLiteral("Shop"), QStringLiteral("--private"), QStringLiteral("/")},
         1,
         QStringLiteral("The private directory specified is the root\nof the file system.")},
        {"the home directory as the private directory",
         {QStringLiteral("use"), QStringLiteral("Shop"), QStringLiteral("--private"), QDir::homePath()},
         1,
         QStringLiteral("The private directory specified is your\nhome directory itself.")},
        {"a project that does not exist",
         {QStringLiteral("use"), QStringLiteral("Nope"), QStringLiteral("--private"), m_private},
         1,
         QStringLiteral("The project specified no\nlonger exists.")},
        {"the active project",
         {QStringLiteral("use"), QStringLiteral("shop"), QStringLiteral("--private"), m_private},
         0,
         QStringLiteral("Active project 'Shop', private directory '%1'.").arg(m_private)},
        {"an edit by a user",
         {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("edit"), QStringLiteral("Shop"), QStringLiteral("--client"),
          QStringLiteral("Acme"), QStringLiteral("--logging"), QStringLiteral("comprehensive")},
         0,
         QStringLiteral("Amended project 'Shop'."),
         QStringLiteral("AB")},
    });
    // Still one project, so no refused addition left a row. The edit was made by AB, not the
    // administrator, and its two values must be stored while the master directory stays unchanged.
    const QJsonArray projects = json({QStringLiteral("projects"), QStringLiteral("list")});
    ASSERT_EQ(projects.size(), 1);
    const QJsonObject shop = projects.at(0).toObject();
    EXPECT_EQ(shop.value(QStringLiteral("id")).toString(), QStringLiteral("PR000"));
    EXPECT_EQ(shop.value(QStringLiteral("master")).toString(), m_master);
    EXPECT_EQ(shop.value(QStringLiteral("client")).toString(), QStringLiteral("Acme"));
    EXPECT_EQ(shop.value(QStringLiteral("logging")).toString(), QStringLiteral("comprehensive"));
}

// The same pattern as deleting a user: a checked-out file refuses the deletion even with --yes,
// and without one the command still asks for confirmation.
TEST_P(AdminCommandsTest, DeletingAProjectWithCheckedOutFiles)
{
    addFile(QStringLiteral("held.cpp"), 0, 2);
    // A second file that is not checked out; the message must say 1, not 2.
    addFile(QStringLiteral("free.cpp"), 0, 1);
    const QStringList del = {QStringLiteral("--yes"), QStringLiteral("projects"), QStringLiteral("delete"), QStringLiteral("Shop")};
    expectAll({{"a file checked out", del, 1, QStringLiteral("There are 1 file(s) currently\nchecked out in this project.")}});
    // Sets all files to status 1, as if the held one were no longer checked out. Both rows stay,
    // so the last check can show that they go with the project.
    ASSERT_TRUE(db::Table<db::FileRow>(*database()).updateWhere({}, {{QStringLiteral("Status"), 1}}));
    expectAll({
        {"not confirmed",
         {QStringLiteral("projects"), QStringLiteral("delete"), QStringLiteral("Shop")},
         1,
         QStringLiteral("Are you sure you want to delete\nthis project?")},
        {"confirmed", del, 0, QStringLiteral("Successfully deleted project.")},
    });
    // Deleting the project must also delete its file rows, which would otherwise point to a
    // project that is gone.
    EXPECT_TRUE(json({QStringLiteral("projects"), QStringLiteral("list")}).isEmpty());
    EXPECT_EQ(db::Table<db::FileRow>(*database()).count().value(), 0);
}

// Follows categories from adding to deleting. The project comes from --project or, without it,
// from the active project set by the use command.
TEST_P(AdminCommandsTest, CategoriesOfTheActiveProjectOrANamedOne)
{
    // Confirms all questions in advance, so a case that fails does so on a rule and not for want
    // of a terminal.
    auto cat = [](const QStringList &rest) { return QStringList {QStringLiteral("--yes"), QStringLiteral("categories")} + rest; };
    const QStringList onShop = {QStringLiteral("--project"), QStringLiteral("Shop")};
    // The cases form one sequence. Listing fails while no project is active, the first addition
    // names Shop, and after use the rest leave the project out. The built-in category is
    // recognised by its code and not by its name: once renamed to General it still cannot be
    // deleted, and the message still says Miscellaneous. The quote in "Don't" checks that names
    // reach the database intact.
    expectAll({
        {"no active project", cat({QStringLiteral("list")}), 1, QStringLiteral("User 'ADM' has no active project set.")},
        {"a name with a quote", cat(QStringList {QStringLiteral("add"), QStringLiteral("Don't")} + onShop), 0,
         QStringLiteral("Added category 'Don't' (1) to project 'Shop'.")},
        {"the active project", {QStringLiteral("use"), QStringLiteral("Shop"), QStringLiteral("--private"), m_private}, 0, {}},
        {"a name in use", cat({QStringLiteral("add"), QStringLiteral("Don't")}), 1,
         QStringLiteral("You have specified a description\nwhich already exists")},
        {"Miscellaneous", cat({QStringLiteral("delete"), QStringLiteral("Miscellaneous")}), 1,
         QStringLiteral("You cannot delete the\n'Miscellaneous' category.")},
        {"rename Miscellaneous", cat({QStringLiteral("rename"), QStringLiteral("Miscellaneous"), QStringLiteral("General")}), 0, {}},
        {"the renamed Miscellaneous", cat({QStringLiteral("delete"), QStringLiteral("General")}), 1,
         QStringLiteral("You cannot delete the\n'Miscellaneous' category.")},
        {"rename onto another name", cat({QStringLiteral("rename"), QStringLiteral("Don't"), QStringLiteral("General")}), 1,
         QStringLiteral("which already exists in this project.")},
    });
    // Both files are in category 1, the code that "Don't" was given. One is checked out and one is
    // not, and both are expected to move.
    addFile(QStringLiteral("a.cpp"), 1, 1);
    addFile(QStringLiteral("b.cpp"), 1, 2);
    // The two refused deletions must leave the category and its files alone, or the last case
    // could not report 2 moved files.
    expectAll({
        {"files and no target", cat({QStringLiteral("delete"), QStringLiteral("Don't")}), 1,
         QStringLiteral("currently allocated to\n2 file(s) in the specified project.")},
        {"a target that is not there",
         cat({QStringLiteral("delete"), QStringLiteral("Don't"), QStringLiteral("--move-to"), QStringLiteral("Nope")}), 1,
         QStringLiteral("The category 'Nope' no longer exists")},
        {"moved first", cat({QStringLiteral("delete"), QStringLiteral("Don't"), QStringLiteral("--move-to"), QStringLiteral("General")}), 0,
         QStringLiteral("Successfully moved 2 file(s)\nto category 'General'.")},
    });
    // Only the renamed category is left. It kept code 0 through the renaming and now counts both
    // files, so the move reached the rows before their old category was deleted.
    const QJsonArray cats = json({QStringLiteral("categories"), QStringLiteral("list")});
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats.at(0).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("General"));
    EXPECT_EQ(cats.at(0).toObject().value(QStringLiteral("code")).toInt(), 0);
    EXPECT_EQ(cats.at(0).toObject().value(QStringLiteral("files")).toInt(), 2);
}

// Each test is repeated for each entry of backends(), and backendName makes the test names tell
// which one failed.
INSTANTIATE_TEST_SUITE_P(Backends, AdminCommandsTest, ::testing::ValuesIn(backends()), backendName);

} // namespace
