/*
 * Checks the account rules of the core, adding, editing and deleting users, once for each database
 * backend. A test typically opens an AccountEdit for a session, changes its AccountDetails, calls
 * accept, then compares the refusal, the stored row and the event log. Questions go to a
 * ScriptedInteraction, which answers from a script and records the boxes shown. The fixture's
 * m_session acts as the administrator ADM, and a second session for AB plays the ordinary user. A
 * refused edit keeps its row lock until cancel or a later successful accept, so loops over one
 * account must close it before the next round.
 */
#include "AdminFixture.h"

#include "admin/Logon.h"
#include "admin/Users.h"

using namespace orv;
using namespace orv::admin;
using Mode = PasswordChange::Mode;
using RK = Refusal::Kind;

namespace {

// Tests start with AB as an ordinary account with a password. They also rely on ADM and on the
// hidden account KOPA, which come from the base fixture and are not added here.
class AdminUsersTest : public test::AdminTest
{
protected:
    void SetUp() override
    {
        // The base set-up may skip the test or fail fatally. Neither leaves this function by
        // itself, so the state has to be checked before addUser touches the database.
        AdminTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        addUser(QStringLiteral("AB"), QStringLiteral("Anna Berg"), QStringLiteral("annapw"));
    }

    // Runs both stages of adding as one call: opening the edit, which can itself be refused, and
    // accepting the details. An error from either stage reaches the caller in the same form.
    // Without a session argument the administrator's session is used.
    Outcome<db::UserRow> add(const AccountDetails &d, ScriptedInteraction &ui, Session *s = nullptr)
    {
        auto edit = AccountEdit::add(s ? *s : *m_session, ui);
        if (!edit)
            return tl::unexpected(edit.error());
        return edit->accept(d, ui);
    }

    // The default name keeps the blank-name question out of tests that are about another field.
    static AccountDetails details(const QString &inits, const QString &name = QStringLiteral("New Person"))
    {
        AccountDetails d;
        d.inits = inits;
        d.fullName = name;
        return d;
    }

    std::unique_ptr<Session> asAnna() { return openSession(QStringLiteral("AB"), QStringLiteral("annapw")); }
};

// The rows follow the order of the checks, from the initials to the e-mail address. A row with two
// faults shows which one is reported: AB with an empty name is refused for its taken initials, not
// asked about the name.
TEST_P(AdminUsersTest, AddRefusesBadDetailsInTheCheckOrder)
{
    struct Case
    {
        const char *name;
        AccountDetails d;
        RK kind;
        QString field;
        QString text;
    };
    // Takes the details by value and returns them, so a row can adjust its own copy inside the
    // initialiser list.
    auto with = [](AccountDetails d, auto change) {
        change(d);
        return d;
    };
    const Case cases[] = {
        {"empty initials", details(QString()), RK::Refused, QStringLiteral("dedINITS"),
         QStringLiteral("You must specify the initials\nfor this user.")},
        {"five characters", details(QStringLiteral("ABCDE")), RK::Refused, QStringLiteral("dedINITS"), QString()},
        {"support initials", details(QStringLiteral("KOPA")), RK::Refused, QStringLiteral("dedINITS"), reservedInitsText()},
        {"support initials in lower case", details(QStringLiteral(" kopa ")), RK::Refused, QStringLiteral("dedINITS"), reservedInitsText()},
        {"taken initials name their holder", details(QStringLiteral("ab")), RK::Refused, QStringLiteral("dedINITS"),
         initialsTakenText(QStringLiteral("Anna Berg"))},
        {"taken before a blank name is asked", details(QStringLiteral("AB"), QString()), RK::Refused, QStringLiteral("dedINITS"),
         initialsTakenText(QStringLiteral("Anna Berg"))},
        {"blank name answered No", details(QStringLiteral("XY"), QStringLiteral("   ")), RK::Declined, QStringLiteral("dedFULLNAME"),
         blankNameQuestion()},
        {"passwords differ",
         with(details(QStringLiteral("XY")),
              [](AccountDetails &d) {
                  // The entries differ in the last character only and are short enough, so just
                  // the comparison of the two can refuse them.
                  d.password = {Mode::Set, {}, QStringLiteral("abc"), QStringLiteral("abd")};
              }),
         RK::Refused, QStringLiteral("dedPW1"), passwordsDifferText()},
        {"password longer than 12",
         with(details(QStringLiteral("XY")),
              [](AccountDetails &d) {
                  // Thirteen characters typed twice alike: the pair matches, so it is the limit of
                  // 12 that refuses it.
                  d.password = {Mode::Set, {}, QStringLiteral("1234567890123"), QStringLiteral("1234567890123")};
              }),
         RK::Refused, QStringLiteral("dedPW1"), QString()},
        {"e-mail contact without address", with(details(QStringLiteral("XY")), [](AccountDetails &d) { d.contact = ContactEmail; }),
         RK::Refused, QStringLiteral("dedEMAIL"), emailMissingText()},
        {"e-mail without @ answered No",
         with(details(QStringLiteral("XY")),
              [](AccountDetails &d) {
                  d.contact = ContactEmail;
                  d.email = QStringLiteral("anna.example.org");
              }),
         RK::Declined, QStringLiteral("dedEMAIL"), emailDoubtfulQuestion()},
    };
    const int before = count<db::UserRow>();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // No answers are scripted, so the questions about a blank name and a doubtful address fall
        // back to No. Those two rows therefore end as Declined, while a broken rule gives Refused.
        ScriptedInteraction ui;
        auto r = add(c.d, ui);
        test::expectRefusal(r, c.kind, c.field, c.text);
        // A failed expectation does not stop the loop, so the error may only be read once it is
        // known to exist. Its text must also have been shown to the user as a box.
        if (!r) {
            EXPECT_TRUE(ui.boxes().contains(r.error().text));
        }
        EXPECT_EQ(count<db::UserRow>(), before);
    }
    // The log is checked once after the loop, as no refused or declined attempt may write an
    // event.
    EXPECT_TRUE(events().isEmpty());
}

// The number must be an integer above zero, with blanks around it tolerated. 99999999999 is all
// digits but does not fit a 32-bit integer, and it is refused. " 0123 " is accepted and stored as
// 0123: the trimmed text is kept, leading zero included, not the number read from it.
TEST_P(AdminUsersTest, TelephoneContactNeedsAWholeNumberAboveZero)
{
    const struct
    {
        const char *number;
        bool accepted;
    } cases[] = {{"0", false}, {"-5", false}, {"12a", false}, {"", false}, {"99999999999", false}, {"1", true}, {" 0123 ", true}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        // Gives each case its own initials, T0 to T6, so an account added by an accepted case
        // cannot cause a refusal for taken initials in a later one.
        AccountDetails d = details(QStringLiteral("T%1").arg(n++));
        d.contact = ContactTelephone;
        d.telephone = QString::fromLatin1(c.number);
        ScriptedInteraction ui;
        auto r = add(d, ui);
        if (c.accepted) {
            ASSERT_TRUE(r);
            EXPECT_EQ(user(d.inits)->ContactSystem, int(ContactTelephone));
            EXPECT_EQ(user(d.inits)->TelephoneNo, d.telephone.trimmed());
        } else {
            test::expectRefusal(r, RK::Refused, QStringLiteral("dedTELEPHONE"), telephoneInvalidText());
        }
    }
}

TEST_P(AdminUsersTest, AddStoresUpperCaseInitialsWithTheDefaults)
{
    ScriptedInteraction ui;
    // Answers Yes to the doubtful address below. With the default No the add would end as Declined
    // and store nothing.
    ui.setDefaultConfirm(true);
    AccountDetails d = details(QStringLiteral(" xy "), QStringLiteral("  Xavier Young "));
    d.contact = ContactEmail;
    d.email = QStringLiteral("xavier"); // doubtful, answered Yes
    auto r = add(d, ui);
    ASSERT_TRUE(r) << r.error().text.toStdString();
    // Looked up as XY although " xy " was entered: the initials are stored trimmed and in upper
    // case, and the name is trimmed too.
    auto u = user(QStringLiteral("XY"));
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Fullname, QStringLiteral("Xavier Young"));
    EXPECT_EQ(u->ContactSystem, int(ContactEmail));
    // The details set no password, and the stored digest is then 0, the same value that switching
    // a password off leaves.
    EXPECT_EQ(u->Password1, 0);
    EXPECT_TRUE(u->MsgsEnabled && u->AutoRefresh && u->MakeReadOnly && u->Enabled);
    EXPECT_FALSE(u->AutoJump || u->LoggedOn || u->Refresh);
    // Comparing the four colours as one list shows all of them when one is wrong.
    EXPECT_EQ(QStringList({u->Colour1, u->Colour2, u->Colour3, u->Colour4}),
              QStringList({QStringLiteral("008000"), QStringLiteral("00FFFF"), QStringLiteral("0000FF"), QStringLiteral("FF8000")}));
    EXPECT_EQ(u->BackupComp, 9);
    EXPECT_TRUE(ui.has(Kind::Confirm, emailDoubtfulQuestion()));
    EXPECT_EQ(events(), QStringList {QStringLiteral("Appended user 'XY'.")});
}

// The cases build on each other and must keep their order, since a success changes the password
// that the next case has to quote. The chain runs from annapw to longer12, then to no password,
// then to short.
TEST_P(AdminUsersTest, PasswordChangesNeedTheOldPassword)
{
    auto anna = asAnna();
    ASSERT_TRUE(anna);
    // Taken once before the loop. It stays a valid reference for the refused cases because both of
    // them come before the first successful change.
    const db::UserRow stored = *user(QStringLiteral("AB"));
    struct Case
    {
        const char *name;
        PasswordChange change;
        bool accepted;
        QString logonWith; // a password that works afterwards
    };
    const Case cases[] = {
        {"keep needs nothing", {Mode::Keep, {}, {}, {}}, true, QStringLiteral("annapw")},
        {"set with a wrong old password",
         {Mode::Set, QStringLiteral("wrong"), QStringLiteral("new1"), QStringLiteral("new1")},
         false,
         QStringLiteral("annapw")},
        {"off with a wrong old password", {Mode::Off, QStringLiteral("wrong"), {}, {}}, false, QStringLiteral("annapw")},
        {"set, seven characters or more",
         {Mode::Set, QStringLiteral("annapw"), QStringLiteral("longer12"), QStringLiteral("longer12")},
         true,
         QStringLiteral("longer12")},
        {"off", {Mode::Off, QStringLiteral("longer12"), {}, {}}, true, QString()},
        {"set on an account without one", {Mode::Set, {}, QStringLiteral("short"), QStringLiteral("short")}, true, QStringLiteral("short")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        auto edit = AccountEdit::edit(*anna, QStringLiteral("AB"), ui);
        ASSERT_TRUE(edit);
        // Starting from the loaded details makes the password the only thing that differs from the
        // stored row.
        AccountDetails d = edit->details();
        d.password = c.change;
        auto r = edit->accept(d, ui);
        if (c.accepted) {
            ASSERT_TRUE(r) << r.error().text.toStdString();
        } else {
            test::expectRefusal(r, RK::Refused, QStringLiteral("dedOLD"), invalidPasswordText());
            EXPECT_EQ(user(QStringLiteral("AB"))->Password1, stored.Password1);
            // The refusal left the edit open with its lock, and the next case opens the same
            // account again.
            edit->cancel();
        }
        const auto now = *user(QStringLiteral("AB"));
        EXPECT_TRUE(db::checkPassword(c.logonWith, now.Password1, now.Password2));
        // An account without a password is stored as the digest pair 0, 0, and the empty password
        // passes the check against that pair.
        if (c.logonWith.isEmpty()) {
            EXPECT_EQ(std::make_pair(now.Password1, now.Password2), std::make_pair(0, 0));
        }
    }
}

TEST_P(AdminUsersTest, PasswordsOutsideLatin1AreRefusedWhenSet)
{
    auto anna = asAnna();
    ASSERT_TRUE(anna);
    const db::UserRow stored = *user(QStringLiteral("AB"));
    // Both collapsed to "??????" when stored, and then logged on as each other.
    for (const QString &password :
         {QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c"), QStringLiteral("\u65e5\u672c\u8a9e\u65e5\u672c\u8a9e")}) {
        ScriptedInteraction ui;
        auto edit = AccountEdit::edit(*anna, QStringLiteral("AB"), ui);
        ASSERT_TRUE(edit);
        AccountDetails d = edit->details();
        // The old password is right, the two entries match and both words have six characters,
        // within the limit of 12. That leaves the characters themselves as the only ground for
        // refusal.
        d.password = {Mode::Set, QStringLiteral("annapw"), password, password};
        test::expectRefusal(edit->accept(d, ui), RK::Refused, QStringLiteral("dedPW1"), db::passwordCharactersText());
        edit->cancel();
        const auto now = *user(QStringLiteral("AB"));
        // Both digests are compared, so a change to just one half of the pair would show as well.
        EXPECT_EQ(std::make_pair(now.Password1, now.Password2), std::make_pair(stored.Password1, stored.Password2));
        EXPECT_FALSE(checkLogon(database(), QStringLiteral("AB"), password));
    }
}

// The calls go straight to the core, so no form can be what enforces the rights. A right may be
// denied when the edit is opened or when it is accepted, and the loop treats both alike.
TEST_P(AdminUsersTest, RightsAreEnforcedInTheCore)
{
    auto anna = asAnna();
    ASSERT_TRUE(anna);
    addUser(QStringLiteral("CD"), QStringLiteral("Carl Dahl"));
    // The returned function captures the flags by copy, because the parameters no longer exist
    // when a case calls it.
    auto flags = [](bool loggedOn, bool enabled) {
        return [=](AccountDetails &d) {
            d.loggedOn = loggedOn;
            d.enabled = enabled;
        };
    };
    struct Case
    {
        const char *name;
        // Not owned. It points at anna or m_session, and both outlive the table.
        Session *who;
        QString target;
        // Empty where only the name changes. Calling an empty std::function throws, hence the test
        // before the call.
        std::function<void(AccountDetails &)> change;
        bool allowed;
    };
    const Case cases[] = {
        {"a user edits another account", anna.get(), QStringLiteral("CD"), {}, false},
        {"a user edits the administrator", anna.get(), QStringLiteral("ADM"), {}, false},
        {"a user edits his own account", anna.get(), QStringLiteral("AB"), {}, true},
        {"a user disables his own account", anna.get(), QStringLiteral("AB"), flags(false, false), false},
        {"the administrator logs himself off", m_session.get(), QStringLiteral("ADM"), flags(true, true), false},
        {"the administrator edits another account", m_session.get(), QStringLiteral("CD"), {}, true},
        {"the administrator logs another off and disables him", m_session.get(), QStringLiteral("CD"), flags(false, false), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        auto edit = AccountEdit::edit(*c.who, c.target, ui);
        // Puts a failed opening and a failed accept into one variable for the checks below. The
        // default success is only a start value, overwritten as soon as the opened edit is
        // accepted.
        Outcome<db::UserRow> r = edit ? Outcome<db::UserRow>() : tl::unexpected(edit.error());
        if (edit) {
            AccountDetails d = edit->details();
            // The case name doubles as a marker: the account carries it afterwards exactly when
            // this edit was stored.
            d.fullName = QString::fromLatin1(c.name);
            if (c.change)
                c.change(d);
            r = edit->accept(d, ui);
            // CD and AB turn up in more than one case, so a refused edit has to give its lock back
            // here.
            if (!r)
                edit->cancel();
        }
        EXPECT_EQ(bool(r), c.allowed) << (r ? "" : r.error().text.toStdString());
        EXPECT_EQ(user(c.target)->Fullname == QString::fromLatin1(c.name), c.allowed);
        if (!r) {
            EXPECT_EQ(int(r.error().kind), int(RK::Refused));
        }
    }
    // This is the result of the last case, where the administrator logged CD off and disabled the
    // account in one edit.
    EXPECT_FALSE(user(QStringLiteral("CD"))->Enabled);

    ScriptedInteraction ui;
    EXPECT_FALSE(AccountEdit::add(*anna, ui));
    EXPECT_FALSE(deleteAccount(*anna, QStringLiteral("CD"), ui));
    EXPECT_FALSE(deleteAccount(*m_session, QStringLiteral("ADM"), ui));
    EXPECT_TRUE(user(QStringLiteral("CD")) && user(QStringLiteral("ADM")));
}

// KOPA is a real row in the table, yet listing, editing and deleting all behave as if there were
// no such account.
TEST_P(AdminUsersTest, SupportAccountIsHiddenEverywhere)
{
    auto users = visibleUsers(database());
    ASSERT_TRUE(users);
    QStringList inits;
    for (const auto &u : *users)
        inits << u.UserInits;
    EXPECT_EQ(inits, QStringList({QStringLiteral("AB"), QStringLiteral("ADM")}));

    ScriptedInteraction ui;
    // With Yes as the default, a delete that fails here cannot have failed over an unanswered
    // question.
    ui.setDefaultConfirm(true);
    // The entry is in lower case while the message names KOPA, so the initials are converted
    // before the account is looked up.
    test::expectRefusal(AccountEdit::edit(*m_session, QStringLiteral("kopa"), ui), RK::Refused, QString(),
                        unknownAccountText(QStringLiteral("KOPA")));
    test::expectRefusal(deleteAccount(*m_session, QStringLiteral("KOPA"), ui), RK::Refused, QString(),
                        unknownAccountText(QStringLiteral("KOPA")));
    EXPECT_TRUE(user(QStringLiteral("KOPA")));
}

// Two sessions compete for the row of AB. The second one tries while the edit is open, after a
// refusal and after the successful accept, and only the last try may get the lock.
TEST_P(AdminUsersTest, EditHoldsTheRowLockUntilAnAcceptSucceeds)
{
    ScriptedInteraction ui;
    auto edit = AccountEdit::edit(*m_session, QStringLiteral("AB"), ui);
    ASSERT_TRUE(edit);
    auto other = openSession();
    ScriptedInteraction otherUi; // gives up at the first lock box
    EXPECT_FALSE(other->lockAndEdit(*user(QStringLiteral("AB")), otherUi));

    AccountDetails d = edit->details();
    d.contact = ContactEmail; // refused: no address
    // A refusal does not end the edit, so the same object is corrected and accepted again further
    // down.
    ASSERT_FALSE(edit->accept(d, ui));
    EXPECT_FALSE(other->lockAndEdit(*user(QStringLiteral("AB")), otherUi)) << "a refusal keeps the lock";
    d.email = QStringLiteral("anna@example.org");
    ASSERT_TRUE(edit->accept(d, ui));
    // The row is read afresh because the accept has just changed it.
    EXPECT_TRUE(other->lockAndEdit(*user(QStringLiteral("AB")), otherUi));
    // There is one event although accept ran twice: the refused attempt left nothing in the log.
    EXPECT_EQ(events(), QStringList {QStringLiteral("Amended user 'AB'.")});
}

// Both cases work on the same account in this order. The second first clears away what the first
// set up, so that the logged-on flag is the only obstacle left.
TEST_P(AdminUsersTest, DeleteIsRefusedWhileTheAccountIsInUse)
{
    const auto project = addProject(QStringLiteral("P"));
    const struct
    {
        const char *name;
        std::function<void()> setUp;
        QString text;
    } cases[] = {
        {"three files checked out",
         [&] {
             for (const char *f : {"a.cpp", "b.cpp", "c.cpp"})
                 addFile(project.Code, QString::fromLatin1(f), 0, 2, QStringLiteral("AB"));
             // A fourth row naming AB that must not be counted: the message still has to say 3.
             addFile(project.Code, QStringLiteral("d.cpp"), 0, 1, QStringLiteral("AB")); // last edited, not held
         },
         QStringLiteral(
             "This user currently has 3 file(s) checked out.\n\nThese must be checked in before you can\ndelete their account.")},
        {"logged on",
         [&] {
             // Without this the files of the first case would still be checked out and could cause
             // the refusal instead.
             ASSERT_TRUE(db::Table<db::FileRow>(database()).remove({}));
             ASSERT_TRUE(
                 db::Table<db::UserRow>(database())
                     .updateWhere(db::Where().eq(QStringLiteral("UserInits"), QStringLiteral("AB")), {{QStringLiteral("LoggedOn"), true}}));
         },
         QStringLiteral("This user is currently logged on.\n\nThey must log-off before you can\ndelete their account.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        ScriptedInteraction ui;
        ui.setDefaultConfirm(true);
        test::expectRefusal(deleteAccount(*m_session, QStringLiteral("AB"), ui), RK::Refused, QString(), c.text);
        // The refusal comes before anything is asked, so the user never confirms a delete that
        // cannot happen.
        EXPECT_TRUE(ui.texts(Kind::Confirm).isEmpty());
        EXPECT_TRUE(user(QStringLiteral("AB")));
    }
}

// Deleting AB also removes the active-project row and the messages addressed to AB. A message that
// AB sent belongs to its receiver and survives.
TEST_P(AdminUsersTest, DeleteTakesTheActiveRowAndWaitingMessagesAlong)
{
    const auto project = addProject(QStringLiteral("P"));
    db::ActiveRow active {QStringLiteral("AB"), project.Code, dir(QStringLiteral("anna"))};
    ASSERT_TRUE(db::Table<db::ActiveRow>(database()).insert(active));
    // An ASSERT in a lambda leaves only the lambda. A failed insert is reported, the test goes on,
    // and the message counts further down would then be wrong too.
    auto message = [&](const QString &to, const QString &from) {
        db::RequestRow r;
        r.DestUserInits = to;
        r.FromUserInits = from;
        r.MsgType = 3;
        r.ReqDate = QDate::currentDate();
        r.ReqTime = QTime::currentTime();
        ASSERT_TRUE(db::Table<db::RequestRow>(database()).insert(r));
    };
    message(QStringLiteral("AB"), QStringLiteral("ADM"));
    message(QStringLiteral("AB"), QStringLiteral("ADM"));
    message(QStringLiteral("ADM"), QStringLiteral("AB")); // sent by the account: stays
    const QString waiting = QStringLiteral("This user currently has 2 message(s)\nwaiting to be read.\n\nThese will be lost if you delete "
                                           "their account.\n\nAre you sure you want to continue?");
    const QString sure = QStringLiteral("Are you sure you want to\ndelete this user?");

    // The first round answers No to the question about waiting messages and must see no other. The
    // second answers Yes and then No, and must see both questions in that order. Neither round may
    // delete anything.
    for (bool firstAnswer : {false, true}) {
        ScriptedInteraction ui;
        ui.answer(firstAnswer);
        ui.answer(false);
        // Lower-case initials find the same account: the questions are asked, which needs AB's two
        // messages to have been counted.
        EXPECT_FALSE(deleteAccount(*m_session, QStringLiteral("ab"), ui));
        EXPECT_EQ(ui.texts(Kind::Confirm), firstAnswer ? QStringList({waiting, sure}) : QStringList {waiting});
        EXPECT_TRUE(user(QStringLiteral("AB")));
        EXPECT_EQ(count<db::RequestRow>(), 3);
    }

    ScriptedInteraction ui;
    ui.setDefaultConfirm(true);
    ASSERT_TRUE(deleteAccount(*m_session, QStringLiteral("AB"), ui));
    EXPECT_FALSE(user(QStringLiteral("AB")));
    EXPECT_EQ(count<db::ActiveRow>(), 0);
    // Of the three messages the two addressed to AB are gone, and the next check shows that the
    // one left is the one AB sent.
    EXPECT_EQ(count<db::RequestRow>(), 1);
    EXPECT_EQ(count<db::RequestRow>(db::Where().eq(QStringLiteral("FromUserInits"), QStringLiteral("AB"))), 1);
    EXPECT_EQ(events(), QStringList {QStringLiteral("Deleted user 'AB'.")});
}

// Runs each TEST_P above once per backend. Without an instantiation they would not run at all.
INSTANTIATE_TEST_SUITE_P(Backends, AdminUsersTest, ::testing::ValuesIn(test::backends()), test::backendName);

} // namespace
