/*
 * Keeps the user accounts: who may add, edit, flag or delete them, and the steps that do so. An
 * AccountEdit holds either defaults or a locked row; accept lays the typed details over a copy of
 * it, checks the copy and writes it with its event in one transaction. The stored row stays as it
 * was until then, so a refused accept can be repeated with other details. deleteAccount puts its
 * questions before it takes the lock, and so tests the account a second time once it holds it.
 */
#include "Users.h"

#include "Logon.h"
#include "db/PasswordDigest.h"
#include "db/TableAccess.h"

namespace orv::admin {

namespace {

// Names of the window's controls, returned in Refusal::field so that the window can focus the box
// at fault.
const QString kInits = QStringLiteral("dedINITS");
const QString kFullName = QStringLiteral("dedFULLNAME");
const QString kLoggedOn = QStringLiteral("chkLOGGEDON");
const QString kOld = QStringLiteral("dedOLD");
const QString kPw1 = QStringLiteral("dedPW1");
const QString kEmail = QStringLiteral("dedEMAIL");
const QString kTelephone = QStringLiteral("dedTELEPHONE");
const QString kContact = QStringLiteral("rdb1");

// Widths in characters. The one for initials is tested for new accounts alone, since an edit
// cannot change them.
constexpr int kInitsWidth = 4;
constexpr int kFullNameWidth = 70;
constexpr int kEmailWidth = 255;
constexpr int kTelephoneWidth = 30;

// LastEdit counts here just together with Status 2: files the user edited and has checked in again
// are left out.
Result<int> checkedOutBy(db::Database &db, const QString &inits)
{
    return db::Table<db::FileRow>(db).count(db::Where().eq(QStringLiteral("LastEdit"), inits).eq(QStringLiteral("Status"), 2));
}

// Shared by the count in the question and by the removal, so both mean the same messages.
db::Where messagesFor(const QString &inits)
{
    return db::Where().eq(QStringLiteral("DestUserInits"), inits);
}

// Why the account cannot go now (files checked out, logged on), or nothing.
Result<QString> undeletableReason(Session &session, const db::UserRow &user)
{
    // Checked-out files are counted afresh at each call, but LoggedOn comes from the row passed
    // in, so the caller decides how recent that is.
    auto out = checkedOutBy(session.db(), user.UserInits);
    if (!out)
        return fail(out.error());
    if (*out > 0)
        return QStringLiteral("This user currently has %1 file(s) checked out.\n\nThese must be checked in before you can\n"
                              "delete their account.")
            .arg(*out);
    if (user.LoggedOn)
        return QStringLiteral("This user is currently logged on.\n\nThey must log-off before you can\ndelete their account.");
    // An empty text means the account can go; a failed count travels apart from it, as the error
    // of the Result.
    return QString();
}

} // namespace

// UserInits is left for accept to fill. accept also compares the typed flags with LoggedOn and
// Enabled from here: details that differ count as a flag change, which is refused for a new
// account.
db::UserRow newAccountDefaults()
{
    db::UserRow u;
    u.Password1 = 0;
    u.Password2 = 0;
    u.MsgsEnabled = true;
    u.AutoJump = false;
    u.AutoRefresh = true;
    u.MakeReadOnly = true;
    u.Colour1 = QStringLiteral("008000");
    u.Colour2 = QStringLiteral("00FFFF");
    u.Colour3 = QStringLiteral("0000FF");
    u.Colour4 = QStringLiteral("FF8000");
    u.BackupComp = 9;
    u.LoggedOn = false;
    u.Refresh = false;
    u.ContactSystem = ContactMessages;
    u.Enabled = true;
    return u;
}

QString reservedInitsText()
{
    return QStringLiteral("The user initials you have specified are\nreserved for support purposes.");
}

QString initialsTakenText(const QString &holderName)
{
    return QStringLiteral("The user initials you have specified are\nalready allocated to user '%1'").arg(holderName);
}

QString blankNameQuestion()
{
    return QStringLiteral("You have specified a blank\nname for this user.\n\nAre you sure you want to continue?");
}

QString passwordsDifferText()
{
    return QStringLiteral("The two passwords you have specified\nfor this user are not the same.");
}

QString emailMissingText()
{
    return QStringLiteral("If you specify e-mail as the contact\nsystem, then you must specify an email\naddress.");
}

QString emailDoubtfulQuestion()
{
    return QStringLiteral(
        "Warning: the e-mail address you\nhave specified does not appear\nto be valid.\n\nAre you sure you want to continue?");
}

QString telephoneInvalidText()
{
    return QStringLiteral("You have specified an invalid\ntelephone number.\n\nIf you specify telephone as the\ncontact system, "
                          "then the number\nmust be specified and be greater\nthan zero.");
}

QString unknownAccountText(const QString &inits)
{
    return QStringLiteral("There is no user with the initials '%1'.").arg(inits);
}

Result<QList<db::UserRow>> visibleUsers(db::Database &db)
{
    return db::Table<db::UserRow>(db).rows(db::Where().ne(QStringLiteral("UserInits"), supportInits()));
}

bool mayAddAccounts(const QString &currentUser)
{
    return currentUser == administratorInits();
}

bool mayDeleteAccount(const QString &currentUser, const QString &target)
{
    return currentUser == administratorInits() && target != administratorInits();
}

bool mayEditAccount(const QString &currentUser, const QString &target)
{
    return currentUser == administratorInits() || currentUser == target;
}

// Excludes the administrator's own account, and also an account being added, which starts with the
// flags of newAccountDefaults.
bool mayChangeAccountFlags(const QString &currentUser, const QString &target, bool adding)
{
    return currentUser == administratorInits() && target != administratorInits() && !adding;
}

// With an edit, stored() reads the locked row and fresh goes unused; without one, fresh takes the
// part of the stored row.
AccountEdit::AccountEdit(Session &session, std::optional<db::Edit<db::UserRow>> edit, db::UserRow fresh)
    : m_session(&session)
    , m_edit(std::move(edit))
    , m_new(std::move(fresh))
{ }

Outcome<AccountEdit> AccountEdit::add(Session &session, Interaction &ui)
{
    if (!mayAddAccounts(session.currentUser()))
        return refuse(ui, QString(), QStringLiteral("Only the administrator can add user accounts."));
    return AccountEdit(session, std::nullopt, newAccountDefaults());
}

Outcome<AccountEdit> AccountEdit::edit(Session &session, const QString &inits, Interaction &ui)
{
    // The support account comes back as not found, so it cannot be opened here, not even by the
    // administrator.
    auto user = findVisibleUser(session.db(), inits);
    ORV_TRY_DB(user);
    if (!*user)
        return refuse(ui, QString(), unknownAccountText(inits.trimmed().toUpper()));
    // Compares the initials of the row found, not the text passed in, which may differ in case or
    // have blanks around it.
    if (!mayEditAccount(session.currentUser(), (*user)->UserInits))
        return refuse(ui, QString(), QStringLiteral("You can only edit your own user account."));
    // Locked after the permission check, so a refused caller takes no lock.
    auto edit = session.lockAndEdit(**user, ui);
    ORV_TRY_DB(edit);
    return AccountEdit(session, std::move(*edit), db::UserRow());
}

// The account before this edit's changes: the locked original, or the defaults when adding. The
// reference points into this object and must not outlive it.
const db::UserRow &AccountEdit::stored() const
{
    return m_edit ? m_edit->original() : m_new;
}

AccountDetails AccountEdit::details() const
{
    // The password digests are not copied, so d.password keeps its default.
    const db::UserRow &u = stored();
    AccountDetails d;
    d.inits = u.UserInits;
    d.fullName = u.Fullname;
    d.email = u.EMailAddress;
    d.telephone = u.TelephoneNo;
    d.contact = u.ContactSystem;
    d.loggedOn = u.LoggedOn;
    d.enabled = u.Enabled;
    return d;
}

bool AccountEdit::mayChangeFlags() const
{
    return mayChangeAccountFlags(m_session->currentUser(), stored().UserInits, adding());
}

// Tests against the stored digests; a new password typed in the same edit has no influence on the
// answer.
bool AccountEdit::oldPasswordMatches(const QString &typed) const
{
    return db::checkPassword(typed, stored().Password1, stored().Password2);
}

Outcome<db::UserRow> AccountEdit::accept(const AccountDetails &in, Interaction &ui)
{
    if (!m_open)
        return failed(Error {QStringLiteral("The account is no longer being edited.")});
    // Works on a copy, which a refusal further down simply drops. Fields that the details do not
    // carry, such as the colours, come over from the stored row.
    db::UserRow row = stored();
    // Initials are the key: for an edit in.inits is ignored, for a new account " ab " becomes
    // "AB".
    if (adding())
        row.UserInits = in.inits.trimmed().toUpper();
    row.Fullname = in.fullName.trimmed();
    row.EMailAddress = in.email.trimmed();
    row.TelephoneNo = in.telephone.trimmed();
    db::Table<db::UserRow> users(m_session->db());

    // Has to come before the lookup of the holder, which searches without the filter of
    // findVisibleUser and would answer with the support account's full name.
    if (row.UserInits == supportInits())
        return refuse(ui, kInits, reservedInitsText());
    if (adding()) {
        if (row.UserInits.isEmpty())
            return refuse(ui, kInits, QStringLiteral("You must specify the initials\nfor this user."));
        if (row.UserInits.size() > kInitsWidth)
            return refuse(ui, kInits, tooLongText(QStringLiteral("user initials"), kInitsWidth));
        auto holder = users.first(db::Where().eq(QStringLiteral("UserInits"), row.UserInits));
        ORV_TRY_DB(holder);
        if (*holder)
            return refuse(ui, kInits, initialsTakenText((*holder)->Fullname));
    }
    if (row.Fullname.isEmpty())
        if (auto no = ask(ui, kFullName, blankNameQuestion()))
            return *no;
    if (row.Fullname.size() > kFullNameWidth)
        return refuse(ui, kFullName, tooLongText(QStringLiteral("full name"), kFullNameWidth));

    // Sending the stored flags back unchanged needs no right; a difference in either does. Users
    // who edit their own account therefore have to pass both as details() gave them.
    if (in.loggedOn != row.LoggedOn || in.enabled != row.Enabled) {
        if (!mayChangeFlags())
            return refuse(ui, kLoggedOn,
                          row.UserInits == administratorInits() && m_session->currentUser() == administratorInits()
                              ? QStringLiteral("The administrator's own 'Logged On' and\n'Enabled' flags cannot be changed.")
                              : QStringLiteral("Only the administrator can change the\n'Logged On' and 'Enabled' flags of an account."));
        row.LoggedOn = in.loggedOn;
        row.Enabled = in.enabled;
    }

    const PasswordChange &pw = in.password;
    // Keep leaves the digests of the stored row. Setting or removing a password asks for the old
    // one if the account has one, whoever is editing.
    if (pw.mode != PasswordChange::Mode::Keep) {
        if (!adding() && hasPassword() && !oldPasswordMatches(pw.oldPassword))
            return refuse(ui, kOld, invalidPasswordText());
        if (pw.mode == PasswordChange::Mode::Set) {
            // The text is checked before it becomes digests, as row holds no readable password
            // afterwards.
            if (pw.newPassword != pw.verify)
                return refuse(ui, kPw1, passwordsDifferText());
            if (pw.newPassword.size() > kPasswordLimit)
                return refuse(ui, kPw1, tooLongText(QStringLiteral("password"), kPasswordLimit));
            if (!db::isPasswordText(pw.newPassword))
                return refuse(ui, kPw1, db::passwordCharactersText());
            db::storePassword(row, pw.newPassword);
        } else {
            db::storePasswordOff(row);
        }
    }

    // The contact system chosen decides which field is compulsory. With messages chosen, a
    // telephone of "ext. 12" is accepted; with telephone chosen it is not.
    switch (in.contact) {
    case ContactMessages:
        break;
    case ContactEmail:
        if (row.EMailAddress.isEmpty())
            return refuse(ui, kEmail, emailMissingText());
        // An address without "@" is questioned, not refused: a Yes keeps it.
        if (!row.EMailAddress.contains(QLatin1Char('@')))
            if (auto no = ask(ui, kEmail, emailDoubtfulQuestion()))
                return *no;
        break;
    case ContactTelephone: {
        bool ok = false;
        // ok is false for text that is not a whole number, and the second test turns 0 away:
        // "5551234" passes, "0" does not.
        const int number = row.TelephoneNo.toInt(&ok);
        if (!ok || number <= 0)
            return refuse(ui, kTelephone, telephoneInvalidText());
        break;
    }
    // Other values stop here, so ContactSystem below receives one of the three.
    default:
        return refuse(ui, kContact, QStringLiteral("The contact system must be the message\nsystem, e-mail or telephone."));
    }
    row.ContactSystem = in.contact;
    // These widths hold whichever contact system was chosen, as both fields are stored in each
    // case.
    if (row.EMailAddress.size() > kEmailWidth)
        return refuse(ui, kEmail, tooLongText(QStringLiteral("e-mail address"), kEmailWidth));
    if (row.TelephoneNo.size() > kTelephoneWidth)
        return refuse(ui, kTelephone, tooLongText(QStringLiteral("telephone number"), kTelephoneWidth));

    // Set inside the block and read after it, so the error box opens when the transaction is over.
    bool taken = false;
    {
        db::Transaction tx(m_session->db());
        ORV_TRY_DB(tx.started());
        // Written first, but it lasts only with the commit: a failed insert or post takes the
        // event back too.
        ORV_TRY_DB(m_session->logEvent(
            (adding() ? QStringLiteral("Appended user '%1'.") : QStringLiteral("Amended user '%1'.")).arg(row.UserInits), true));
        if (adding()) {
            auto posted = users.insert(row);
            // A duplicate key is not passed on as an engine failure but becomes a refusal for the
            // initials box; other errors return at once.
            taken = !posted && posted.error().code == db::kUniqueViolation;
            if (!taken)
                ORV_TRY_DB(posted);
        } else {
            m_edit->row = row;
            ORV_TRY_DB(m_edit->post());
        }
        if (!taken)
            ORV_TRY_DB(tx.commit());
    }
    if (taken) { // another copy added the same initials since the check
        // This lookup serves the text alone: if it fails, or the other account has gone again, the
        // name is left empty.
        auto holder = users.first(db::Where().eq(QStringLiteral("UserInits"), row.UserInits));
        return refuse(ui, kInits, initialsTakenText(holder && *holder ? (*holder)->Fullname : QString()));
    }
    // Reached after the commit alone; refusals and failures above leave the edit open.
    m_open = false;
    return row;
}

// Closes the edit without writing. A new account has no locked row, so there just m_open changes.
void AccountEdit::cancel()
{
    if (m_edit)
        m_edit->cancel();
    m_open = false;
}

Outcome<> deleteAccount(Session &session, const QString &inits, Interaction &ui)
{
    // With this test first, mayDeleteAccount below can fail just for the administrator's own
    // account, which is what its text says.
    if (session.currentUser() != administratorInits())
        return refuse(ui, QString(), QStringLiteral("Only the administrator can delete user accounts."));
    auto found = findVisibleUser(session.db(), inits);
    ORV_TRY_DB(found);
    if (!*found)
        return refuse(ui, QString(), unknownAccountText(inits.trimmed().toUpper()));
    const db::UserRow user = **found;
    if (!mayDeleteAccount(session.currentUser(), user.UserInits))
        return refuse(ui, QString(), QStringLiteral("The administrator's own account\ncannot be deleted."));

    // An early test, so that no questions are put about an account that cannot go anyway.
    auto reason = undeletableReason(session, user);
    ORV_TRY_DB(reason);
    if (!reason->isEmpty())
        return refuse(ui, QString(), *reason);
    db::Table<db::RequestRow> requests(session.db());
    auto waiting = requests.count(messagesFor(user.UserInits));
    ORV_TRY_DB(waiting);
    // Waiting messages do not prevent the deletion, they add a question; without them the user
    // answers the final one alone.
    if (*waiting > 0)
        if (auto no = ask(ui, QString(),
                          QStringLiteral("This user currently has %1 message(s)\nwaiting to be read.\n\nThese will be lost if you "
                                         "delete their account.\n\nAre you sure you want to continue?")
                              .arg(*waiting)))
            return *no;
    if (auto no = ask(ui, QString(), QStringLiteral("Are you sure you want to\ndelete this user?")))
        return *no;

    // Nobody else may be editing the account while it goes.
    auto lock = session.lockAndEdit(user, ui);
    ORV_TRY_DB(lock);
    db::Database &database = session.db();
    {
        db::Transaction tx(database);
        ORV_TRY_DB(tx.started());
        // The answers took time: the account may have been taken into use meanwhile.
        reason = undeletableReason(session, lock->row);
        // This second test is given lock->row because user dates from before the questions, and
        // its LoggedOn may be out of date.
        ORV_TRY_DB(reason);
        if (reason->isEmpty()) {
            ORV_TRY_DB(db::Table<db::ActiveRow>(database).remove(db::Where().eq(QStringLiteral("UserInits"), user.UserInits)));
            // Removes by addressee, so messages that arrived after the count go as well.
            ORV_TRY_DB(requests.remove(messagesFor(user.UserInits)));
            ORV_TRY_DB(session.logEvent(QStringLiteral("Deleted user '%1'.").arg(user.UserInits), true));
            ORV_TRY_DB(db::Table<db::UserRow>(database).remove(db::Where().eq(QStringLiteral("UserInits"), user.UserInits)));
            // Active rows, messages, event and account share this commit; a failure before it
            // leaves the account as it was.
            ORV_TRY_DB(tx.commit());
        }
    }
    // reason now holds the outcome of the second test. If it has a text, nothing was deleted and
    // the transaction ended without a commit.
    if (!reason->isEmpty())
        return refuse(ui, QString(), *reason);
    return {};
}

} // namespace orv::admin
