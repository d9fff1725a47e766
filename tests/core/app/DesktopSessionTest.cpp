/*
 * Exercises logging on and off, connecting to the active project, internal errors and the event
 * viewer, on each backend and without a window. The fixture writes rows straight into the tables,
 * the app functions work on the database or a Session, and the tests read rows and events back.
 * Boxes go through a ScriptedInteraction, and comparing its whole list also shows that nothing
 * else appeared. Automatic logon depends on three things at once: the entry in a settings store,
 * the account row and a key file in the configuration directory. Its tests have to bring all three
 * into a known state.
 */
#include "TestDb.h"

#include "EventLog.h"
#include "ScriptedInteraction.h"
#include "admin/Logon.h"
#include "db/PasswordDigest.h"
#include "app/AutoLogOn.h"
#include "app/InternalError.h"
#include "app/SessionLife.h"
#include "db/TableAccess.h"
#include "messaging/EventListing.h"
#include "messaging/EventViewerData.h"

#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QSettings>
#include <QtEndian>
#include <functional>

using namespace orv;
using namespace orv::db;
using Kind = ScriptedInteraction::Kind;

namespace {

// The helpers write through Table and so bypass the account rules. That lets a test create a
// disabled account or one already flagged as logged on with a single insert.
class DesktopSessionTest : public test::DbTest
{
protected:
    UserRow addUser(const QString &inits, const QString &password, bool enabled = true, bool loggedOn = false)
    {
        UserRow u;
        u.UserInits = inits;
        u.Fullname = inits + QStringLiteral(" Person");
        u.Enabled = enabled;
        u.LoggedOn = loggedOn;
        // Changes the row in memory only, so it has to come before the insert.
        db::storePassword(u, password);
        auto r = Table<UserRow>(db()).insert(u);
        EXPECT_TRUE(r);
        return u;
    }
    // The account must exist. The lookup returns an outcome that holds an optional row, hence the
    // check on both levels and the double dereference.
    UserRow user(const QString &inits)
    {
        auto u = Table<UserRow>(db()).first(Where().eq(QStringLiteral("UserInits"), inits));
        EXPECT_TRUE(u && *u);
        return **u;
    }
    void setPassword(const QString &inits, const QString &password)
    {
        UserRow before = user(inits);
        UserRow after = before;
        db::storePassword(after, password);
        // The update takes the row as it was along with the row as it should be, which is why an
        // untouched copy is kept.
        ASSERT_TRUE(Table<UserRow>(db()).update(before, after));
    }
    ProjectRow addProject(int code, const QString &description, int logging = 2)
    {
        ProjectRow p;
        p.Code = code;
        p.Description = description;
        p.MasterDir = m_data->dir();
        p.EventLogging = logging;
        EXPECT_TRUE(Table<ProjectRow>(db()).insert(p));
        return p;
    }
    // Inserts and does not replace, so it is meant for a user without an active project.
    void setActive(const QString &inits, int code, const QString &dir)
    {
        ActiveRow a {inits, code, dir};
        ASSERT_TRUE(Table<ActiveRow>(db()).insert(a));
    }
    // Returns the texts of the whole table. Tests that compare the complete list empty the table
    // first when earlier steps may have written events.
    QStringList eventTexts()
    {
        QStringList out;
        auto rows = Table<EventRow>(db()).rows();
        EXPECT_TRUE(rows);
        for (const auto &e : *rows)
            out << e.Desc;
        return out;
    }
    QSettings settings() { return QSettings(QDir(m_config.path()).filePath(QStringLiteral("settings.ini")), QSettings::IniFormat); }
};

} // namespace

// The store keeps no password and the token stops working when the password changes.
TEST_P(DesktopSessionTest, AutoLogOnTokenHidesThePasswordAndDiesWithIt)
{
    // Longer than six characters on purpose: the first six are searched for separately, and a
    // later password shares just those.
    const QString secret = QStringLiteral("s3cretPassw0");
    addUser(QStringLiteral("JOE"), secret);
    QSettings store(QDir(m_config.path()).filePath(QStringLiteral("auto.ini")), QSettings::IniFormat);
    // Enabling has to remove this value, or the search through the file below would find the
    // password.
    store.setValue(QStringLiteral("AutoLogOn/UserPW"), secret); // left by an older version

    ScriptedInteraction ui;
    // A wrong password must not produce a token, even though the caller already holds the
    // account's row.
    EXPECT_FALSE(app::enableAutoLogOn(store, user(QStringLiteral("JOE")), QStringLiteral("wrong")));
    ASSERT_TRUE(app::enableAutoLogOn(store, user(QStringLiteral("JOE")), secret));
    QFile file(store.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw bytes are searched, not single settings, so the password would be found under
    // whatever name it was kept.
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains(secret.toUtf8()));
    EXPECT_FALSE(stored.contains(secret.left(6).toUtf8()));

    auto applies = app::tryAutoLogOn(db(), app::readAutoLogOn(store), ui);
    // The outcome tells whether the check could be carried out, and the optional inside it whether
    // somebody is logged on. A void token is therefore a success without a user, not an error.
    ASSERT_TRUE(applies);
    ASSERT_TRUE(applies->has_value());
    EXPECT_EQ((*applies)->UserInits, QStringLiteral("JOE"));

    // Another password, short or sharing the first six characters, voids the token.
    for (const QString &next : QStringList {QStringLiteral("other"), secret.left(6) + QStringLiteral("XXXXXX")}) {
        SCOPED_TRACE(next.toStdString());
        // Restores the first password so that enabling succeeds in each round. The token is then
        // valid until the change that follows it.
        setPassword(QStringLiteral("JOE"), secret);
        ASSERT_TRUE(app::enableAutoLogOn(store, user(QStringLiteral("JOE")), secret));
        setPassword(QStringLiteral("JOE"), next);
        auto after = app::tryAutoLogOn(db(), app::readAutoLogOn(store), ui);
        ASSERT_TRUE(after);
        EXPECT_FALSE(after->has_value());
    }
    EXPECT_TRUE(ui.boxes().isEmpty()); // a void token falls back to the dialog silently
}

namespace {

// A token as anyone who reads the shared database can make it: keyed on a constant and the
// account's stored digests, under either version mark.
QString tokenFromSharedData(const UserRow &u, const QString &version)
{
    // The key is the constant followed by both digests as big-endian 32-bit integers, eight bytes
    // in all, so its bytes do not depend on the machine.
    QByteArray key("orvane-autologon");
    char pair[8];
    qToBigEndian<qint32>(u.Password1, pair);
    qToBigEndian<qint32>(u.Password2, pair + 4);
    key.append(pair, sizeof pair);
    // A fixed salt is enough here, because the token carries its salt along and the check can read
    // it from there.
    const QByteArray salt(16, 'S');
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, key);
    mac.addData(u.UserInits.toUtf8());
    // The length has to be given, since a zero byte alone would pass for an empty string. It
    // separates the initials from the salt.
    mac.addData("\0", 1);
    mac.addData(salt);
    // The token consists of the version mark, the salt and the MAC, joined by colons. Base64
    // contains no colon, so the parts can be split again.
    return version + QStringLiteral(":") + QString::fromLatin1(salt.toBase64()) + QStringLiteral(":")
        + QString::fromLatin1(mac.result().toBase64());
}

// Removes the old file before writing. If the path holds a link, the link goes and its target is
// not written through. It also means that a file left with other permissions cannot influence the
// new one.
void writeKey(const QString &path, const QByteArray &bytes, QFile::Permissions mode)
{
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Setting the mode explicitly makes the result independent of the process's umask.
    ASSERT_TRUE(f.setPermissions(mode));
}

} // namespace

// Only a token made with this user's own key logs on: not one made from the shared database, nor
// one whose key is gone, replaced, readable by others or reached through a link.
TEST_P(DesktopSessionTest, AutoLogOnTokenNeedsTheUsersOwnKey)
{
    addUser(QStringLiteral("JOE"), QStringLiteral("joespassword"));
    const UserRow joe = user(QStringLiteral("JOE"));
    const QString keyPath = app::autoLogOnKeyPath();
    // The path lies inside the test's own configuration directory, so the key of whoever runs the
    // tests is not touched.
    EXPECT_EQ(keyPath, QDir(m_config.path()).filePath(QStringLiteral("orvane/autologon.key")));
    // Asking for the path creates nothing. Making the first token does, as the check after it
    // shows.
    EXPECT_FALSE(QFile::exists(keyPath));
    const QString token = app::makeAutoLogOnToken(joe).value();
    ASSERT_TRUE(QFile::exists(keyPath));
    // Qt reports the rights of the owner a second time as those of the current user when both are
    // the same, hence four flags for plain read and write by the owner. Equality also rules out
    // access for group and others.
    EXPECT_EQ(QFile::permissions(keyPath), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile keyFile(keyPath);
    ASSERT_TRUE(keyFile.open(QIODevice::ReadOnly));
    // Kept so that the cases can put the very same key back after others have damaged or removed
    // it.
    const QByteArray key = keyFile.readAll();
    keyFile.close();
    EXPECT_EQ(key.size(), 32);
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner;

    const struct
    {
        const char *name;
        QString token;
        // Brings the key file into the state for this case. It runs just before the check, so no
        // case depends on what the previous one left behind.
        std::function<void()> keyState;
        bool applies;
    } cases[] = {
        {"own token", token, [&] { writeKey(keyPath, key, own); }, true},
        {"forged from the shared database", tokenFromSharedData(joe, QStringLiteral("v1")), [&] { writeKey(keyPath, key, own); }, false},
        {"forged under the new mark", tokenFromSharedData(joe, QStringLiteral("v2")), [&] { writeKey(keyPath, key, own); }, false},
        {"key gone", token, [&] { QFile::remove(keyPath); }, false},
        {"another key", token, [&] { writeKey(keyPath, QByteArray(32, 'k'), own); }, false},
        {"key readable by others", token, [&] { writeKey(keyPath, key, own | QFile::ReadOther); }, false},
        {"key cut short", token, [&] { writeKey(keyPath, key.left(16), own); }, false},
        {"key through a link", token,
         [&] {
             // The file linked to has the right bytes and the right mode, which leaves the link
             // itself as the only thing that can void the token.
             const QString elsewhere = QDir(m_config.path()).filePath(QStringLiteral("elsewhere.key"));
             writeKey(elsewhere, key, own);
             // QFile::link does not replace an existing file, so the path has to be cleared first.
             QFile::remove(keyPath);
             ASSERT_TRUE(QFile::link(elsewhere, keyPath));
         },
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.keyState();
        ScriptedInteraction ui;
        auto r = app::tryAutoLogOn(db(), {QStringLiteral("JOE"), c.token}, ui);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->has_value(), c.applies);
        // Whatever is wrong with the key or the token, the user sees no box about it.
        EXPECT_TRUE(ui.boxes().isEmpty());
    }

    // Enabling again after the key was lost makes a new key, and its token works.
    QFile::remove(keyPath);
    QSettings store(QDir(m_config.path()).filePath(QStringLiteral("auto.ini")), QSettings::IniFormat);
    // The row read at the start is still current, because only the key file has changed since.
    ASSERT_TRUE(app::enableAutoLogOn(store, joe, QStringLiteral("joespassword")));
    ScriptedInteraction ui;
    auto again = app::tryAutoLogOn(db(), app::readAutoLogOn(store), ui);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->has_value());
}

// One row of the table for automatic logon. The list of boxes is compared as a whole, so an empty
// one means that nothing may be shown.
struct AutoCase
{
    const char *name;
    QString inits; // in the store
    QString tokenFor; // account the token is made for; empty: a forged token
    bool enabled;
    bool loggedOn;
    QList<bool> answers; // to the "already logged on" question
    bool applies;
    QStringList boxes;
};

// The rows follow the order of the checks. As long as the initials or the token fail, nothing is
// shown. Only after a valid token does the user learn that the account is disabled, or get the
// question about being logged on already.
TEST_P(DesktopSessionTest, AutoLogOnChecksInOrder)
{
    const QString disabled = admin::accountDisabledText();
    const QString flagged = admin::alreadyLoggedOnText(QStringLiteral("SUE"));
    const QList<AutoCase> cases = {
        {"noInitials", QString(), QStringLiteral("SUE"), true, false, {}, false, {}},
        {"unknownInitials", QStringLiteral("NOB"), QStringLiteral("SUE"), true, false, {}, false, {}},
        {"supportAccountNeverFound", QStringLiteral("KOPA"), QStringLiteral("KOPA"), true, false, {}, false, {}},
        {"forgedToken", QStringLiteral("SUE"), QString(), true, false, {}, false, {}},
        {"tokenOfAnotherAccount", QStringLiteral("SUE"), QStringLiteral("ADM"), true, false, {}, false, {}},
        {"valid", QStringLiteral("SUE"), QStringLiteral("SUE"), true, false, {}, true, {}},
        {"disabled", QStringLiteral("SUE"), QStringLiteral("SUE"), false, false, {}, false, {disabled}},
        {"flaggedYes", QStringLiteral("SUE"), QStringLiteral("SUE"), true, true, {true}, true, {flagged}},
        {"flaggedNo", QStringLiteral("SUE"), QStringLiteral("SUE"), true, true, {false}, false, {flagged}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SUE is created anew for each row because the enabled and logged-on flags differ. In the
        // first round there is nothing to remove, and that must count as success too.
        ASSERT_TRUE(Table<UserRow>(db()).remove(Where().eq(QStringLiteral("UserInits"), QStringLiteral("SUE"))));
        addUser(QStringLiteral("SUE"), QStringLiteral("pw"), c.enabled, c.loggedOn);
        // This token remains in place only for the row that names no account in tokenFor.
        app::AutoLogOnEntry entry {c.inits, QStringLiteral("v1:AAAAAAAAAAAAAAAAAAAAAA==:AAAA")};
        // Made after SUE was recreated, since a token depends on the password stored with the
        // account. The rows with empty or unknown initials carry a valid token of SUE, so it is
        // the initials that fail there.
        if (!c.tokenFor.isEmpty())
            entry.token = app::makeAutoLogOnToken(user(c.tokenFor)).value();
        ScriptedInteraction ui;
        for (bool a : c.answers)
            ui.answer(a);
        auto r = app::tryAutoLogOn(db(), entry, ui);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->has_value(), c.applies);
        EXPECT_EQ(ui.boxes(), c.boxes);
    }
}

// One row of the table for the logon dialog. At most one box is expected, and an empty text stands
// for none.
struct DialogCase
{
    const char *name;
    QString inits;
    QString typed;
    QList<bool> answers;
    bool accepted;
    app::LogonFocus focus;
    QString box;
};

// The account is looked up first, then come the password, the disabled state and the logged-on
// question. The hidden support account gets the same text as unknown initials, so the answer does
// not reveal it. In the wrong password only the twelfth and last character differs, which shows
// that the comparison covers all of them.
TEST_P(DesktopSessionTest, LogonDialogChecksInOrder)
{
    addUser(QStringLiteral("PW"), QStringLiteral("longpassword"));
    addUser(QStringLiteral("OFF"), QString(), false);
    // Used by two rows without being recreated. Answering No must leave the flag as it is, or the
    // second row would not get its question.
    addUser(QStringLiteral("ON"), QString(), true, true);
    // The focus is the field to correct next. It is None on success but also for a disabled
    // account, where no entry would help, so it cannot replace the check for a user.
    const QList<DialogCase> cases = {
        {"unknown", QStringLiteral("ZZZ"), QString(), {}, false, app::LogonFocus::Initials, admin::unknownUserText()},
        {"supportHidden",
         QStringLiteral("KOPA"),
         QStringLiteral("kopa2support"),
         {},
         false,
         app::LogonFocus::Initials,
         admin::unknownUserText()},
        {"wrongPassword",
         QStringLiteral("PW"),
         QStringLiteral("longpassworX"),
         {},
         false,
         app::LogonFocus::Password,
         admin::invalidPasswordText()},
        {"rightPassword", QStringLiteral("PW"), QStringLiteral("longpassword"), {}, true, app::LogonFocus::None, QString()},
        {"noPasswordEmpty", QStringLiteral("ADM"), QString(), {}, true, app::LogonFocus::None, QString()},
        {"noPasswordTyped", QStringLiteral("ADM"), QStringLiteral("x"), {}, false, app::LogonFocus::Password, admin::invalidPasswordText()},
        {"disabled", QStringLiteral("OFF"), QString(), {}, false, app::LogonFocus::None, admin::accountDisabledText()},
        {"flaggedNo",
         QStringLiteral("ON"),
         QString(),
         {false},
         false,
         app::LogonFocus::Initials,
         admin::alreadyLoggedOnText(QStringLiteral("ON"))},
        {"flaggedYes",
         QStringLiteral("ON"),
         QString(),
         {true},
         true,
         app::LogonFocus::None,
         admin::alreadyLoggedOnText(QStringLiteral("ON"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        for (bool a : c.answers)
            ui.answer(a);
        auto r = app::checkDialogLogon(db(), c.inits, c.typed, ui);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->user.has_value(), c.accepted);
        EXPECT_EQ(r->focus, c.focus);
        EXPECT_EQ(ui.boxes(), c.box.isEmpty() ? QStringList() : QStringList {c.box});
    }
}

// Walks through the life of a session: set the flag, write the logon event, log off. Only the text
// of the last event differs between the normal and the remote case.
TEST_P(DesktopSessionTest, LogOnAndLogOffSetTheFlagAndWriteTheEvents)
{
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "normal");
        // Clears the events of the previous round, as the complete list is compared at the end.
        ASSERT_TRUE(Table<EventRow>(db()).remove({}));
        // Each round opens its own session because logging off closes the tables of the one it is
        // given.
        auto copy = Session::open(m_data->location());
        ASSERT_TRUE(copy);
        ScriptedInteraction ui;
        ASSERT_TRUE(app::markLoggedOn(**copy, user(QStringLiteral("ADM")), ui));
        EXPECT_TRUE(user(QStringLiteral("ADM")).LoggedOn);
        EXPECT_EQ((*copy)->currentUser(), QStringLiteral("ADM"));
        ASSERT_TRUE(app::logOnEvent(**copy));
        ASSERT_TRUE(app::logOff(**copy, remote, ui));
        EXPECT_FALSE(user(QStringLiteral("ADM")).LoggedOn);
        EXPECT_FALSE((*copy)->tablesOpen());
        // After the log-off nothing more is written.
        ASSERT_TRUE((*copy)->logEvent(QStringLiteral("late"), true));
        // The late call reported success, yet its text is missing here: logging on a closed
        // session is quietly ignored.
        EXPECT_EQ(
            eventTexts(),
            (QStringList {QStringLiteral("User logged on system."),
                          remote ? QStringLiteral("User logged off system (remotely).") : QStringLiteral("User logged off system.")}));
    }
}

TEST_P(DesktopSessionTest, LogOffWaitsForTheRowLockOfAnotherCopy)
{
    auto other = openSession();
    ASSERT_TRUE(other);
    ScriptedInteraction otherUi;
    // The lock is taken before the log-off and is not handed back in this test, so retrying could
    // not help.
    auto held = other->lockAndEdit(user(QStringLiteral("ADM")), otherUi);
    ASSERT_TRUE(held);

    ScriptedInteraction ui;
    ui.setDefaultRetry(false); // gives up: the flag stays, the failure is returned, the event is written
    EXPECT_FALSE(app::logOff(*m_session, false, ui));
    // One box is enough: giving up at the first question ends the waiting.
    EXPECT_EQ(ui.texts(Kind::Retry).size(), 1);
    EXPECT_TRUE(eventTexts().contains(QStringLiteral("User logged off system.")));
}

// Goes through four states on the same database: no active project, one without its directory, one
// with it, and one whose project was deleted. Each builds on the previous state, so their order
// matters.
TEST_P(DesktopSessionTest, ConnectingTheActiveProject)
{
    addProject(5, QStringLiteral("Widget Suite"));
    ScriptedInteraction ui;
    int refreshed = 0;
    // Takes the place of a window's refresh. The count shows whether connecting called it, and how
    // often.
    auto refresh = [&](const app::ProjectConnection &) { ++refreshed; };

    // No active project: no events, the warning names the user.
    auto none = app::connectActiveProject(*m_session, refresh);
    ASSERT_TRUE(none);
    app::warnAboutConnection(*none, m_session->currentUser(), ui);
    // Without an active project there is nothing to show, so the refresh is not called at all.
    EXPECT_EQ(refreshed, 0);
    EXPECT_TRUE(eventTexts().isEmpty());
    EXPECT_EQ(ui.texts(Kind::Warn), QStringList {app::noActiveProjectText(QStringLiteral("ADM"))});

    // An active project whose private directory is gone: events around the refresh, then the warning.
    const QString gone = QDir(m_data->dir()).filePath(QStringLiteral("gone"));
    setActive(QStringLiteral("ADM"), 5, gone);
    ui.clear();
    auto connected = app::connectActiveProject(*m_session, refresh);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(connected->project);
    app::warnAboutConnection(*connected, m_session->currentUser(), ui);
    EXPECT_EQ(refreshed, 1);
    // The two events enclose the refresh, and the missing directory prevents neither of them: it
    // only leads to a warning.
    EXPECT_EQ(eventTexts(),
              (QStringList {QStringLiteral("Connected to project 'Widget Suite'."), QStringLiteral("Initialised system OK.")}));
    EXPECT_EQ(ui.texts(Kind::Warn), QStringList {app::privateDirMissingText(gone)});

    // The directory exists: no warning.
    ASSERT_TRUE(QDir().mkpath(gone));
    ui.clear();
    app::warnAboutConnection(*app::connectActiveProject(*m_session, refresh), m_session->currentUser(), ui);
    EXPECT_TRUE(ui.boxes().isEmpty());

    // The active project deleted: as without one, the warning naming what is left of it.
    ASSERT_TRUE(Table<ProjectRow>(db()).remove(db::Where().eq(QStringLiteral("Code"), 5)));
    ASSERT_TRUE(Table<EventRow>(db()).remove({}));
    ui.clear();
    // The counter stands at 2 by now, one for each of the two connections to the existing project.
    refreshed = 0;
    auto deleted = app::connectActiveProject(*m_session, refresh);
    ASSERT_TRUE(deleted);
    app::warnAboutConnection(*deleted, m_session->currentUser(), ui);
    // A deleted project differs from having none: the refresh runs once here, although no event is
    // written.
    EXPECT_EQ(refreshed, 1);
    EXPECT_TRUE(eventTexts().isEmpty());
    EXPECT_EQ(
        ui.texts(Kind::Warn),
        QStringList {QStringLiteral("User 'ADM' has no active project set:\nits active project (code 5) has been deleted.\n\n"
                                    "Before you can do anything you must define\nan active project using 'System/Set active project'.")});
}

// The start of the message decides, whatever its letter case. "cannot" means ignored, "access" is
// replaced by a general text, and anything else is shown as it is. "Canno" is one letter short and
// a leading blank moves the word from the start, so both are shown.
TEST_P(DesktopSessionTest, InternalErrorWritesTheEventAndShowsTheBox)
{
    struct Case
    {
        QString message;
        QString shown; // empty: ignored
    };
    const QList<Case> cases = {
        {QStringLiteral("Cannot open file 'x'."), QString()},
        {QStringLiteral("CANNOT focus a disabled window"), QString()},
        {QStringLiteral("cannot"), QString()},
        {QStringLiteral("Access violation at address 0040"), QStringLiteral("General protection fault.")},
        {QStringLiteral("ACCESS"), QStringLiteral("General protection fault.")},
        {QStringLiteral("Disk full"), QStringLiteral("Disk full")},
        {QStringLiteral("Canno"), QStringLiteral("Canno")},
        {QStringLiteral(" cannot (leading blank)"), QStringLiteral(" cannot (leading blank)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        ASSERT_TRUE(Table<EventRow>(db()).remove({}));
        ScriptedInteraction ui;
        app::handleInternalError(m_session.get(), ui, c.message);
        // An ignored message must leave no trace, neither a box nor an event.
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(ui.boxes().isEmpty());
            EXPECT_TRUE(eventTexts().isEmpty());
            continue;
        }
        EXPECT_EQ(ui.texts(Kind::Error),
                  QStringList {QStringLiteral("**** ORVANE INTERNAL ERROR.\n\n") + c.shown
                               + QStringLiteral("\nPlease report this error to your administrator.")});
        // The event holds the text that was shown, so for an access error the original message is
        // not in the log.
        EXPECT_EQ(eventTexts(), QStringList {QStringLiteral("Internal error; '%1'.").arg(c.shown)});
    }
}

TEST_P(DesktopSessionTest, EventViewerSelections)
{
    addProject(2, QStringLiteral("Beta"));
    addProject(1, QStringLiteral("Alpha"));
    addProject(3, QStringLiteral("Quiet"));
    auto choices = messaging::eventProjectChoices(db());
    ASSERT_TRUE(choices);
    // The projects were added as Beta, Alpha, Quiet, so this order proves that the names are
    // sorted. The entries for all projects and for none keep their places at the two ends.
    EXPECT_EQ(*choices, (QStringList {messaging::allProjectsCaption(), QStringLiteral("Alpha"), QStringLiteral("Beta"),
                                      QStringLiteral("Quiet"), messaging::noProjectCaption()}));

    for (int code : {2, 1, 2, kNoProjectCode}) {
        EventRow e;
        e.ProjCode = code;
        // The day follows the project code, and qMax keeps it at 1 or above, where the date is
        // valid.
        e.Date = QDate(2026, 1, qMax(1, code));
        e.Time = QTime(9, 0);
        e.User = QStringLiteral("ADM");
        e.Desc = QStringLiteral("event of %1").arg(code);
        ASSERT_TRUE(Table<EventRow>(db()).insert(e));
    }
    struct Case
    {
        QString choice;
        QList<int> codes;
        QStringList boxes;
    };
    // Project codes are listed in the order of the listing, not in that of the inserts. A project
    // without events gives an empty list and no error. A name that no longer exists brings a box
    // and then falls back to the events of all projects.
    const QList<Case> cases = {
        {QString(), {kNoProjectCode, 1, 2, 2}, {}},
        {messaging::allProjectsCaption(), {kNoProjectCode, 1, 2, 2}, {}},
        {QStringLiteral("Beta"), {2, 2}, {}},
        {QStringLiteral("Quiet"), {}, {}},
        {messaging::noProjectCaption(), {kNoProjectCode}, {}},
        {QStringLiteral("Deleted meanwhile"), {kNoProjectCode, 1, 2, 2}, {messaging::projectGoneText()}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        ScriptedInteraction ui;
        // Turns the chosen caption into the filter for the listing. The box about a vanished
        // project is shown here, before anything is listed.
        auto project = messaging::eventProjectOf(db(), c.choice, ui);
        ASSERT_TRUE(project);
        auto listing = messaging::EventListing::open(db(), {*project, {}, {}});
        ASSERT_TRUE(listing);
        // The listing is filled in portions. With four events in the table, 100 is more than
        // enough to get everything in one step.
        ASSERT_TRUE(listing->readMore(100));
        auto events = listing->rowsAt(0, 100);
        ASSERT_TRUE(events);
        QList<int> codes;
        for (const auto &e : *events)
            codes << e.ProjCode;
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(ui.boxes(), c.boxes);
    }
}

// Connects the tests of this fixture to the backends; a TEST_P without an instantiation never
// runs.
INSTANTIATE_TEST_SUITE_P(Backends, DesktopSessionTest, ::testing::ValuesIn(test::backends()), test::backendName);
