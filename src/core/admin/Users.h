#pragma once

#include "Refusal.h"
#include "Session.h"
#include "db/Edit.h"
#include "db/Rows.h"

#include <optional>

namespace orv::admin {

// USERS.ContactSystem
enum Contact { ContactMessages = 1, ContactEmail = 2, ContactTelephone = 3 };

using db::administratorInits;
constexpr int kPasswordLimit = 12;

// The fields a new account starts with (colours, flags, contact).
db::UserRow newAccountDefaults();

// The accounts a list may show, in key order: every account but the support account.
Result<QList<db::UserRow>> visibleUsers(db::Database &db);

// Rights in account maintenance; the windows' buttons follow them and the core enforces them.
bool mayAddAccounts(const QString &currentUser);
bool mayDeleteAccount(const QString &currentUser, const QString &target);
bool mayEditAccount(const QString &currentUser, const QString &target);
// "Logged On" and "Enabled": the administrator, on an existing account other than his own.
bool mayChangeAccountFlags(const QString &currentUser, const QString &target, bool adding);

// What happens to the password on accept. Changing or removing an existing password needs the
// old one.
struct PasswordChange
{
    enum class Mode { Keep, Set, Off };
    Mode mode = Mode::Keep;
    QString oldPassword;
    QString newPassword;
    QString verify;
};

// The editable details of an account, as the maintenance window's boxes hold them.
struct AccountDetails
{
    QString inits; // used only when adding
    QString fullName;
    QString email;
    QString telephone;
    int contact = ContactMessages;
    bool loggedOn = false;
    bool enabled = true;
    PasswordChange password;
};

// One account being added or edited. Editing holds the row lock until accept or cancel; a refused
// accept keeps it, so the person can correct the details and accept again.
class AccountEdit
{
public:
    // Administrator only; the new account has the defaults.
    static Outcome<AccountEdit> add(Session &session, Interaction &ui);
    // One's own account, or any visible account for the administrator.
    static Outcome<AccountEdit> edit(Session &session, const QString &inits, Interaction &ui);

    bool adding() const { return !m_edit.has_value(); }
    bool open() const { return m_open; }
    // The account as stored (the defaults when adding).
    const db::UserRow &stored() const;
    AccountDetails details() const;
    bool mayChangeFlags() const;
    bool hasPassword() const { return stored().Password1 != 0; }
    bool oldPasswordMatches(const QString &typed) const;

    // The checks in order, then the event and the post.
    Outcome<db::UserRow> accept(const AccountDetails &details, Interaction &ui);
    void cancel();

private:
    AccountEdit(Session &session, std::optional<db::Edit<db::UserRow>> edit, db::UserRow fresh);
    Session *m_session;
    std::optional<db::Edit<db::UserRow>> m_edit;
    db::UserRow m_new;
    bool m_open = true;
};

// The delete of an account by the administrator: refused while it has files checked out or is
// logged on; its ACTIVE row and waiting messages go with it.
Outcome<> deleteAccount(Session &session, const QString &inits, Interaction &ui);

QString reservedInitsText();
QString initialsTakenText(const QString &holderName);
QString blankNameQuestion();
QString passwordsDifferText();
QString emailMissingText();
QString emailDoubtfulQuestion();
QString telephoneInvalidText();
QString unknownAccountText(const QString &inits);

} // namespace orv::admin
